// The compressed-audio consumers: every frame is one access unit, running from its header for the length the header
// states (bytes between frames, such as a tag or junk, belong to no unit), or to the next header where no length is
// stated. A frame takes the host's time when one was announced at or before its first byte, else the previous frame's
// time plus that frame's length. One template serves every format; a timing class names the header and its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mux/consumers/event_consumer_base.h"
#include "spl/aac/aac_pipeline.h"
#include "spl/ac3/ac3_pipeline.h"
#include "spl/aes/aes_pipeline.h"
#include "spl/core/events.h"
#include "spl/core/frame_chain.h"
#include "spl/dts/dts_pipeline.h"

namespace qva {

// Timing of one format: `Samples` per frame at `Rate` Hz, and whether a header starts an access unit of its own.
// `Frames` are the pipeline's traits, whose FrameSize is the frame's length in bytes (0 when not stated).
struct AesTiming {
  using Header = SPL_AES::AESHdr;
  using Frames = SPL_AES::AESFrameTraits;
  static uint32_t Rate(const Header& h) { return h.sampleRate; }
  static uint32_t Samples(const Header& h);
  static bool StartsUnit(const Header&) { return true; }
};

struct AdtsTiming {
  using Header = SPL_AAC::AACHdr;
  using Frames = SPL_AAC::AdtsFrameTraits;
  static uint32_t Rate(const Header& h) { return h.sampleRate; }
  static uint32_t Samples(const Header& h) { return 1024u * (h.number_of_raw_data_blocks_in_frame + 1u); }
  static bool StartsUnit(const Header&) { return true; }
};

struct LatmTiming {
  using Header = SPL_AAC::LOASAudioSyncStreamHdr;
  using Frames = SPL_AAC::LoasFrameTraits;
  static uint32_t Rate(const Header& h);
  static uint32_t Samples(const Header&) { return 1024; }
  static bool StartsUnit(const Header&) { return true; }
};

struct Ac3Timing {
  using Header = SPL_AC3::AC3Hdr;
  using Frames = SPL_AC3::AC3FrameTraits;
  static uint32_t Rate(const Header& h) { return h.sampleRate; }
  static uint32_t Samples(const Header& h) { return 256u * h.BlockCount(); }
  // Dependent E-AC-3 frames and the independent substreams after the first belong to the program's frame
  // before them: together they are one access unit of one duration.
  static bool StartsUnit(const Header& h) { return !h.IsEAC3() || (h.strmtyp != 1 && h.substreamid == 0); }
};

struct DtsTiming {
  using Header = SPL_DTS::DTSHdr;
  using Frames = SPL_DTS::DTSFrameTraits;
  static uint32_t Rate(const Header& h) { return h.sampleRate; }
  static uint32_t Samples(const Header& h) { return h.GetSamples(); }
  static bool StartsUnit(const Header&) { return true; }
};

struct DtsHdTiming {
  using Header = SPL_DTS::DTSHDFrame;
  using Frames = SPL_DTS::DTSHDFrameTraits;
  static uint32_t Rate(const Header& h);
  static uint32_t Samples(const Header& h);
  static bool StartsUnit(const Header&) { return true; }
};

template <class Timing>
class CEventConsumerFramedAudio : public CEventConsumerAudio {
 public:
  using Header = typename Timing::Header;
  using CEventConsumerAudio::CEventConsumerAudio;

  void Notify(SPL::StreamStateHelper* source) override {
    auto* event = dynamic_cast<SPL::BaseEventParser<Header>*>(source->GetEvent());
    if (event && event->GetPayload()) OnHeader(event->GetPosition(), *event->GetPayload());
  }
  // The last frame header that started an access unit, and the first: it describes the stream.
  [[nodiscard]] const Header& StoredHeader() const { return stored_; }
  [[nodiscard]] const Header& FirstHeader() const { return first_; }
  [[nodiscard]] bool HasHeader() const { return stored_.IsValid(); }
  // The frames that joined the first unit (the substreams after a program's first E-AC-3 frame), and the first
  // unit's length in bytes, as far as the frames parsed so far tell.
  [[nodiscard]] const std::vector<Header>& FirstUnitJoined() const { return firstJoined_; }
  [[nodiscard]] uint32_t FirstUnitLength() const { return firstLength_; }
  // Which headers before the run of frames that decided the format, at offsets from `base`, are frames of the
  // stream; the others (a seek-table frame, sync words by chance in bytes that are no frame) start no unit.
  void KeepHeaders(int64_t base, const SPL::LeadingFrames& leading) {
    base_ = base;
    leading_ = leading;
  }

 protected:
  bool FillAuInfo(SPL::au_struct& au) override {
    if (!stored_.IsValid()) return true;
    au.picture_type = SPL::kPictureTypeUnknown;
    return false;
  }

 private:
  void OnHeader(int64_t position, const Header& header) {
    if (position >= base_ && !leading_.Keeps(static_cast<uint64_t>(position - base_))) return;
    const uint32_t length = Timing::Frames::FrameSize(header);
    if (!Timing::StartsUnit(header)) {
      // A frame that joins the unit before it moves that unit's end.
      if (stored_.IsValid() && length) EndAuAt(position + length);
      if (inFirstUnit_ && firstJoined_.size() < kMostJoined) {
        firstJoined_.push_back(header);
        firstLength_ = static_cast<uint32_t>(position + length - firstStart_);
      }
      return;
    }
    inFirstUnit_ = !stored_.IsValid();
    if (stored_.IsValid()) {
      MarkPending();
    } else {
      StartFirstUnitAt(position);
      first_ = header;
      firstStart_ = position;
      firstLength_ = length;
    }
    OnAuBoundary(position);
    stored_ = header;
    if (length) EndAuAt(position + length);
    // The length of the frame just stored, which the next header completes.
    const uint32_t rate = Timing::Rate(header);
    SetFrameDuration(rate ? 27'000'000.0 * Timing::Samples(header) / rate : 0.0);
  }

  // E-AC-3 allows 8 independent substreams with 8 dependent ones each (A/52 E.1.3.1.1).
  static constexpr size_t kMostJoined = 72;

  Header stored_;
  Header first_;
  int64_t base_ = 0;
  SPL::LeadingFrames leading_;
  std::vector<Header> firstJoined_;
  int64_t firstStart_ = 0;
  uint32_t firstLength_ = 0;
  bool inFirstUnit_ = false;
};

using CEventConsumerAES = CEventConsumerFramedAudio<AesTiming>;
using CEventConsumerAAC = CEventConsumerFramedAudio<AdtsTiming>;
using CEventConsumerLATM = CEventConsumerFramedAudio<LatmTiming>;
using CEventConsumerAC3 = CEventConsumerFramedAudio<Ac3Timing>;
using CEventConsumerDTS = CEventConsumerFramedAudio<DtsTiming>;
using CEventConsumerDTSHD = CEventConsumerFramedAudio<DtsHdTiming>;

}  // namespace qva
