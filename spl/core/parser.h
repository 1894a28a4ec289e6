// Sync-point scanners: a parser walks a buffer in place and stops at each sync word (start code, frame sync).
#pragma once

#include <cstdint>
#include <span>

namespace SPL {

class BaseParser {
 public:
  virtual ~BaseParser() = default;
  virtual void SetBuffer(const uint8_t* data, uint32_t size) = 0;
  virtual void Reset() = 0;
  // The next sync point, or null; the last bytes that could still begin a sync word stay unscanned.
  virtual const uint8_t* FindNextSync() = 0;
  // Right after a successful FindNextSync: the bytes from the sync point to the end of the buffer.
  virtual uint32_t GetAvailable() const = 0;
  virtual uint32_t GetRemainingSize() const = 0;
  virtual uint32_t GetPosition() const = 0;
  // Moves n bytes on from the last sync point; answers the bytes that were left from it.
  virtual uint32_t Skip(int32_t n) = 0;
  virtual std::span<const uint8_t> GetRemaining() const = 0;
};

// The scan of every codec parser; a codec supplies IsSyncAt and, where it can, a faster ScanForSync.
class BaseParserSimple : public BaseParser {
 public:
  explicit BaseParserSimple(uint32_t sync_size) : sync_size_(sync_size) {}

  void SetBuffer(const uint8_t* data, uint32_t size) override;
  void Reset() override;
  const uint8_t* FindNextSync() override;
  uint32_t GetAvailable() const override;
  uint32_t GetRemainingSize() const override { return GetAvailable(); }
  uint32_t GetPosition() const override { return position_; }
  uint32_t Skip(int32_t n) override;
  std::span<const uint8_t> GetRemaining() const override;

  // Whether a sync word starts at p; at least SyncSize bytes are readable there.
  virtual bool IsSyncAt(const uint8_t* p) const = 0;
  virtual uint32_t GetBytesLeft() const { return size_ - position_; }

  uint32_t sync_size() const { return sync_size_; }

 protected:
  // The first p in [from, last] with IsSyncAt(p), or null. Overrides must give the same answer, but may also stop
  // at `from` where something the consumer steps over whole begins there (a tag between audio frames).
  virtual const uint8_t* ScanForSync(const uint8_t* from, const uint8_t* last) const;

 private:
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  uint32_t sync_size_;
  bool sync_found_ = false;
};

}  // namespace SPL
