// Byte buffers of two kinds: an owning one keeps a private copy, a referring one points at bytes owned by
// someone else (usually the section being parsed). Assignment follows the kind of the target: an owning
// buffer always copies; a referring buffer takes over a reference only from another referring buffer.
#pragma once

#include <cstdint>
#include <memory>

namespace SPL {

class MemBuf {
 public:
  // An owning buffer when `copy`, else a referring one; null when memory runs out.
  static std::unique_ptr<MemBuf> Create(const uint8_t* data, uint32_t size, bool copy);

  virtual ~MemBuf() = default;
  virtual void SetData(const uint8_t* data, uint32_t size) = 0;
  virtual bool IsOwning() const = 0;

  MemBuf& operator=(const MemBuf& source) {
    if (&source != this) AssignFrom(source);
    return *this;
  }

  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

 protected:
  MemBuf() = default;
  MemBuf(const MemBuf&) = delete;
  virtual void AssignFrom(const MemBuf& source) = 0;

  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

class IntMemBuf final : public MemBuf {
 public:
  IntMemBuf() = default;
  using MemBuf::operator=;
  // Frees the copy, then copies the new bytes; stays empty when the copy cannot be allocated.
  void SetData(const uint8_t* data, uint32_t size) override;
  bool IsOwning() const override { return true; }

 private:
  void AssignFrom(const MemBuf& source) override { SetData(source.data(), source.size()); }
  std::unique_ptr<uint8_t[]> copy_;
};

class ExtMemBuf final : public MemBuf {
 public:
  ExtMemBuf() = default;
  using MemBuf::operator=;
  void SetData(const uint8_t* data, uint32_t size) override {
    data_ = data;
    size_ = size;
  }
  bool IsOwning() const override { return false; }

 private:
  // From an owning buffer nothing changes: a reference into its copy could outlive it.
  void AssignFrom(const MemBuf& source) override {
    if (!source.IsOwning()) SetData(source.data(), source.size());
  }
};

}  // namespace SPL
