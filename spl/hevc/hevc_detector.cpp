/*
 * Probes a buffer for an HEVC byte stream by running its NAL units through a table-driven state
 * machine. Detect builds a scanner, the machine and a runner for one call. The runner cuts the
 * buffer at start codes, parses the units, keeps valid parameter sets for parsing later slices and
 * hands the results to the machine. The machine copies parameter sets into the descriptor's stores
 * through the pointers it was given, and asks the collector whether a picture has ended. An
 * invalid unit sends it back to the first state unless the stream is already detected.
 */
#include "spl/hevc/hevc_detector.h"

#include "spl/h264/h264_parser.h"

namespace SPL_HEVC {
namespace {

// New detector state by state and event (events in the order of DetectorStateMachine::Event).
constexpr int32_t kTransitions[6][9] = {
    {1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 1, 1, 1, 1, 1, 1, 0}, {2, 2, 3, 1, 2, 2, 2, 2, 0},
    {3, 3, 3, 1, 2, 3, 4, 3, 0}, {4, 4, 4, 1, 2, 3, 4, 5, 0}, {5, 5, 5, 5, 5, 5, 5, 5, 5},
};

// Collector state by state and input: 0 first slice segment of a picture, 1 other slice segment,
// 2 suffix SEI, 3 any other non-VCL NAL unit.
constexpr int32_t kCollector[4][4] = {{1, 1, 0, 0}, {2, 1, 1, 3}, {2, 1, 0, 0}, {1, 1, 0, 0}};

}  // namespace

// States 2 and 3 both mean the picture is over. For example, a first slice segment goes 0 to 1, a
// further segment or a suffix SEI stays in 1, and an access unit delimiter (input 3) gives 3.
void HEVCAUCollector::Step(int input) { state_ = kCollector[state_][input]; }

void HEVCAUCollector::AddSlice(const THEVCHdrSlice& slice) {
  if (slice.IsValid()) Step(slice.first_slice_segment_in_pic_flag ? 0 : 1);
}

void HEVCAUCollector::AddNonVCL(const THEVCHdrNU& header) {
  if (header.IsValid()) Step(header.nal_unit_type == kNalSuffixSei ? 2 : 3);
}

void DetectorStateMachine::Step(Event event) { state_ = kTransitions[state_][event]; }

bool DetectorStateMachine::CompletesAccessUnit(const THEVCHdrNU& header, bool slice) {
  // Outside kInPicture the unit never reaches the collector, so slices count only after a VPS, an
  // SPS and a PPS were seen in that order.
  if (state_ != kInPicture) return false;
  if (slice)
    collector_.AddSlice(static_cast<const THEVCHdrSlice&>(header));
  else
    collector_.AddNonVCL(header);
  return collector_.IsComplete();
}

int32_t DetectorStateMachine::OnSlice(const THEVCHdrSlice& slice, const uint8_t*, uint32_t) {
  // This step moves kPpsSeen to kInPicture, so the first slice after the PPS already reaches the
  // collector in the next line.
  Step(kNalSeen);
  Step(CompletesAccessUnit(slice, true) ? kAccessUnitComplete : kNalSeen);
  return state_;
}

template <class Header>
int32_t DetectorStateMachine::OnParameterSet(std::map<uint16_t, HEVCStoredParamSet<Header>>& store, uint16_t id,
                                             const Header& header, const uint8_t* position, uint32_t size,
                                             Event changed, Event seen) {
  Step(kNalSeen);
  // Other bytes under a known id restart the picture: a changed SPS takes kInPicture (4) back to
  // kSpsSeen (2), and a PPS is needed again. A new or identical set counts as a non-VCL unit,
  // which can end the picture.
  if (UpdateParamSetStore(store, id, header, position, size)) {
    collector_.Reset();
    Step(changed);
  } else {
    Step(CompletesAccessUnit(header, false) ? kAccessUnitComplete : seen);
  }
  return state_;
}

int32_t DetectorStateMachine::OnPPS(const THEVCHdrPPS& pps, const uint8_t* position, uint32_t size) {
  return OnParameterSet(*picture_, static_cast<uint16_t>(pps.pps_pic_parameter_set_id), pps, position, size,
                        kPpsChanged, kPps);
}

int32_t DetectorStateMachine::OnSPS(const THEVCHdrSPS& sps, const uint8_t* position, uint32_t size) {
  return OnParameterSet(*sequence_, static_cast<uint16_t>(sps.sps_seq_parameter_set_id), sps, position, size,
                        kSpsChanged, kSps);
}

int32_t DetectorStateMachine::OnVPS(const THEVCHdrVPS& vps, const uint8_t* position, uint32_t size) {
  return OnParameterSet(*video_, vps.vps_video_parameter_set_id, vps, position, size, kVpsChanged, kVps);
}

int32_t DetectorStateMachine::OnOtherNAL(const THEVCHdrNU& header, const uint8_t*, uint32_t) {
  // No step comes first here, so a unit arriving in kPpsSeen moves on to kInPicture without
  // reaching the collector.
  Step(CompletesAccessUnit(header, false) ? kAccessUnitComplete : kNalSeen);
  return state_;
}

int32_t DetectorStateMachine::OnInvalid(const uint8_t*, uint32_t) {
  Step(kInvalid);
  return state_;
}

// The pointer refers to the creator's own record; the next call of the same method overwrites it.
THEVCHdrNU* NUCreator::CreateNU(const uint8_t* data, uint32_t size) {
  nu_.Parse(data, size);
  return &nu_;
}

THEVCHdrVPS* NUCreator::CreateVPS(const uint8_t* data, uint32_t size) {
  vps_ = THEVCHdrVPS();  // the arrays of a set grow with every parse into the same record
  vps_.Parse(data, size);
  return &vps_;
}

THEVCHdrSPS* NUCreator::CreateSPS(const uint8_t* data, uint32_t size) {
  sps_ = THEVCHdrSPS();
  sps_.Parse(data, size);
  return &sps_;
}

THEVCHdrPPS* NUCreator::CreatePPS(const uint8_t* data, uint32_t size) {
  pps_ = THEVCHdrPPS();
  pps_.Parse(data, size);
  return &pps_;
}

THEVCHdrSlice* NUCreator::CreateSlice(const uint8_t* data, uint32_t size, const HEVCSeqParSetMap& sps,
                                      const HEVCPictParSetMap& pps) {
  slice_.ParseSlice(data, size, sps, pps);
  return &slice_;
}

void HEVCParserNAL::Report(const uint8_t* at, uint32_t length, NUCreator& creator) {
  const THEVCHdrNU* header = creator.CreateNU(at, length);
  if (!header->IsValid()) {
    consumer_->OnInvalid(at, length);
    return;
  }
  switch (header->nal_unit_type) {
    case kNalVps: {
      const THEVCHdrVPS* vps = creator.CreateVPS(at, length);
      // Leaving the switch leads to the OnInvalid call at the end, so a broken set is neither
      // stored nor reported as a set.
      if (!vps->IsValid()) break;
      video_parameter_sets_[vps->vps_video_parameter_set_id] = *vps;
      consumer_->OnVPS(*vps, at, length);
      return;
    }
    case kNalSps: {
      const THEVCHdrSPS* sps = creator.CreateSPS(at, length);
      if (!sps->IsValid()) break;
      // A valid id is at most 15, so the cast loses nothing.
      sequence_parameter_sets_[static_cast<uint16_t>(sps->sps_seq_parameter_set_id)] = *sps;
      consumer_->OnSPS(*sps, at, length);
      return;
    }
    case kNalPps: {
      const THEVCHdrPPS* pps = creator.CreatePPS(at, length);
      if (!pps->IsValid()) break;
      picture_parameter_sets_[static_cast<uint16_t>(pps->pps_pic_parameter_set_id)] = *pps;
      consumer_->OnPPS(*pps, at, length);
      return;
    }
    default:
      if (header->nal_unit_type > 21) {
        consumer_->OnOtherNAL(*header, at, length);
        return;
      }
      const THEVCHdrSlice* slice = creator.CreateSlice(at, length, sequence_parameter_sets_, picture_parameter_sets_);
      if (!slice->IsValid()) break;
      consumer_->OnSlice(*slice, at, length);
      return;
  }
  consumer_->OnInvalid(at, length);
}

const uint8_t* HEVCParserNAL::Run(const uint8_t* data, uint32_t size, NUCreator& creator, bool final) {
  scanner_->SetBuffer(data, size);
  current_ = scanner_->FindNextSync();
  while (current_) {
    const uint8_t* next = scanner_->FindNextSync();
    if (!next && !final) break;
    const uint8_t* end = next ? next : data + size;
    Report(current_, static_cast<uint32_t>(end - current_), creator);
    // Advancing before the test makes Run return the unit after the one that completed the
    // detection.
    current_ = next;
    if (consumer_->IsDetected()) break;
  }
  return current_;
}

void HEVCStreamDescriptor::Reset() {
  video_.clear();
  sequence_.clear();
  picture_.clear();
}

bool HEVCStreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool more_data) {
  // Nothing carries over between calls, so data has to hold the whole probe from its beginning.
  Reset();
  // Annex B start codes are the same in H.264 and HEVC, so the H.264 parser can find them.
  SPL_H264::H264Parser scanner;
  DetectorStateMachine machine(&video_, &sequence_, &picture_);
  HEVCParserNAL runner(&machine, &scanner);
  NUCreator creator;
  if (data) runner.Run(data, size, creator, !more_data);
  // At the end of the input the slices of a single picture end with it.
  const bool detected = machine.IsDetected() || (!more_data && machine.state() == DetectorStateMachine::kInPicture &&
                                                 machine.collector().HasSlice());
  SetDetected(detected);
  return detected;
}

}  // namespace SPL_HEVC
