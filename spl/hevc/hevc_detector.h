// Decides whether a probe buffer holds an HEVC Annex B stream: a video, a sequence and a picture parameter set,
// then the slices of one picture and the start of the next access unit. The parameter sets found stay here,
// with copies of their bytes, for the engine to read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "spl/core/parser.h"
#include "spl/core/stream_detector.h"
#include "spl/hevc/hevc_parameter_sets.h"
#include "spl/hevc/hevc_slice.h"

namespace SPL_HEVC {

template <class Header>
struct HEVCStoredParamSet {
  Header header;
  std::vector<uint8_t> bytes;  // from the start code to the next one (or the end of the probe buffer)
  uint32_t size = 0;
};

using HEVCVidParSetStore = std::map<uint16_t, HEVCStoredParamSet<THEVCHdrVPS>>;
using HEVCSeqParSetStore = std::map<uint16_t, HEVCStoredParamSet<THEVCHdrSPS>>;
using HEVCPictParSetStore = std::map<uint16_t, HEVCStoredParamSet<THEVCHdrPPS>>;

// Stores the set under id with a copy of its bytes; true when it replaced a set with other bytes.
template <class Header>
bool UpdateParamSetStore(std::map<uint16_t, HEVCStoredParamSet<Header>>& store, uint16_t id, const Header& header,
                         const uint8_t* bytes, uint32_t size) {
  auto found = store.find(id);
  if (found != store.end() && found->second.size == size &&
      std::equal(bytes, bytes + size, found->second.bytes.begin()))
    return false;
  const bool replaced = found != store.end();
  store.insert_or_assign(id, HEVCStoredParamSet<Header>{header, std::vector<uint8_t>(bytes, bytes + size), size});
  return replaced;
}

// Where the slices of one picture end (the start of the next access unit).
class HEVCAUCollector {
 public:
  virtual ~HEVCAUCollector() = default;
  void AddSlice(const THEVCHdrSlice& slice);
  void AddNonVCL(const THEVCHdrNU& header);
  bool IsComplete() const { return state_ >= 2; }
  bool HasSlice() const { return state_ == 1 || state_ == 3; }
  void Reset() { state_ = 0; }

 private:
  void Step(int input);
  int32_t state_ = 0;
};

// What the NAL unit runner reports, NAL unit by NAL unit; each answers the new detector state.
class NALConsumer {
 public:
  virtual ~NALConsumer() = default;
  virtual int32_t OnSlice(const THEVCHdrSlice& slice, const uint8_t* position, uint32_t size) = 0;
  virtual int32_t OnPPS(const THEVCHdrPPS& pps, const uint8_t* position, uint32_t size) = 0;
  virtual int32_t OnSPS(const THEVCHdrSPS& sps, const uint8_t* position, uint32_t size) = 0;
  virtual int32_t OnVPS(const THEVCHdrVPS& vps, const uint8_t* position, uint32_t size) = 0;
  virtual int32_t OnOtherNAL(const THEVCHdrNU& header, const uint8_t* position, uint32_t size) = 0;
  virtual int32_t OnInvalid(const uint8_t* position, uint32_t size) = 0;
  virtual bool IsDetected() const = 0;
};

class DetectorStateMachine : public NALConsumer {
 public:
  enum State : int32_t { kWaitVps, kVpsSeen, kSpsSeen, kPpsSeen, kInPicture, kDetected };

  DetectorStateMachine(HEVCVidParSetStore* vps, HEVCSeqParSetStore* sps, HEVCPictParSetStore* pps)
      : video_(vps), sequence_(sps), picture_(pps) {}

  int32_t OnSlice(const THEVCHdrSlice& slice, const uint8_t* position, uint32_t size) override;
  int32_t OnPPS(const THEVCHdrPPS& pps, const uint8_t* position, uint32_t size) override;
  int32_t OnSPS(const THEVCHdrSPS& sps, const uint8_t* position, uint32_t size) override;
  int32_t OnVPS(const THEVCHdrVPS& vps, const uint8_t* position, uint32_t size) override;
  int32_t OnOtherNAL(const THEVCHdrNU& header, const uint8_t* position, uint32_t size) override;
  int32_t OnInvalid(const uint8_t* position, uint32_t size) override;
  bool IsDetected() const override { return state_ == kDetected; }

  int32_t state() const { return state_; }
  const HEVCAUCollector& collector() const { return collector_; }

 private:
  enum Event { kVps, kSps, kPps, kVpsChanged, kSpsChanged, kPpsChanged, kNalSeen, kAccessUnitComplete, kInvalid };
  void Step(Event event);
  bool CompletesAccessUnit(const THEVCHdrNU& header, bool slice);
  template <class Header>
  int32_t OnParameterSet(std::map<uint16_t, HEVCStoredParamSet<Header>>& store, uint16_t id, const Header& header,
                         const uint8_t* position, uint32_t size, Event changed, Event seen);

  HEVCVidParSetStore* video_;
  HEVCSeqParSetStore* sequence_;
  HEVCPictParSetStore* picture_;
  HEVCAUCollector collector_;
  int32_t state_ = kWaitVps;
};

// One reused header object per class.
class NUCreator {
 public:
  virtual ~NUCreator() = default;
  virtual THEVCHdrNU* CreateNU(const uint8_t* data, uint32_t size);
  virtual THEVCHdrVPS* CreateVPS(const uint8_t* data, uint32_t size);
  virtual THEVCHdrSPS* CreateSPS(const uint8_t* data, uint32_t size);
  virtual THEVCHdrPPS* CreatePPS(const uint8_t* data, uint32_t size);
  virtual THEVCHdrSlice* CreateSlice(const uint8_t* data, uint32_t size, const HEVCSeqParSetMap& sps,
                                     const HEVCPictParSetMap& pps);

 private:
  THEVCHdrNU nu_;
  THEVCHdrVPS vps_;
  THEVCHdrSPS sps_;
  THEVCHdrPPS pps_;
  THEVCHdrSlice slice_;
};

// Cuts a buffer at start codes and reports each NAL unit to a consumer.
class HEVCParserNAL {
 public:
  HEVCParserNAL(NALConsumer* consumer, SPL::BaseParser* scanner) : consumer_(consumer), scanner_(scanner) {}
  virtual ~HEVCParserNAL() = default;
  // Returns the first NAL unit not processed, or null. Without `final` the last NAL unit of the buffer is left,
  // since its end may lie beyond it.
  const uint8_t* Run(const uint8_t* data, uint32_t size, NUCreator& creator, bool final);

 private:
  void Report(const uint8_t* at, uint32_t length, NUCreator& creator);

  const uint8_t* current_ = nullptr;
  NALConsumer* consumer_;
  SPL::BaseParser* scanner_;
  HEVCVidParSetMap video_parameter_sets_;
  HEVCSeqParSetMap sequence_parameter_sets_;
  HEVCPictParSetMap picture_parameter_sets_;
};

class HEVCStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // With `more_data` false (the last try at the end of the input) the last NAL unit counts too, and parameter
  // sets followed by the slices of one picture suffice.
  bool Detect(const uint8_t* data, uint32_t size, bool more_data = true);
  // Empties the stores; the probe copy and the detected flag stay.
  void Reset() override;

  const HEVCVidParSetStore& GetVidParSets() const { return video_; }
  const HEVCSeqParSetStore& GetSeqParSets() const { return sequence_; }
  const HEVCPictParSetStore& GetPictParSets() const { return picture_; }

 private:
  HEVCVidParSetStore video_;
  HEVCSeqParSetStore sequence_;
  HEVCPictParSetStore picture_;
};

}  // namespace SPL_HEVC
