// Base of the format detectors: each decides from a probe buffer whether an input holds its format, and may
// keep a copy of the bytes that describe the stream (its headers).
#pragma once

#include <cstdint>
#include <memory>

namespace SPL {

class BaseStreamDetector {
 public:
  virtual ~BaseStreamDetector() = default;
  virtual bool IsDetected() const { return detected_; }
  // Frees the probe copy and clears the detected flag.
  virtual void Reset();
  // Keeps a copy of size bytes (zeros when data is null); keeps nothing when size is 0 or memory runs out.
  virtual void SetProbeData(const uint8_t* data, uint32_t size);

  const uint8_t* GetProbeData() const { return probe_.get(); }
  uint32_t GetProbeSize() const { return probe_size_; }

 protected:
  void SetDetected(bool detected) { detected_ = detected; }

 private:
  std::unique_ptr<uint8_t[]> probe_;
  uint32_t probe_size_ = 0;
  bool detected_ = false;
};

}  // namespace SPL
