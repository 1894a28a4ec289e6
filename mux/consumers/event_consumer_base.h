// Event consumers sit between a parser pipeline and the engine: they subscribe to the header notifications of a
// parser's stream (or are fed by their parser manager), work out where each access unit begins and ends, describe
// it in an au_struct with its position, size and times, and publish three kinds of record to their own subscribers:
// the stream's init_struct, access units and bit-rate changes.
//
// CEventConsumerBase holds what does not depend on the codec: the pending-unit bookkeeping, the lookup of the host's
// time records and the extrapolation of missing times. All times are 27 MHz ticks. Results of type bool are true on
// failure.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>

#include "mux/parse/locked_queue.h"
#include "mux/parse/mux_au_info.h"
#include "mux/parse/ring_buffer.h"
#include "spl/core/event_records.h"
#include "spl/core/stream_state.h"

namespace qva {

using TimeQueue = CLockedQueue<MuxInputTime>;

// The payload of a header event of type `Header`, or null when the event is of another type.
template <class Header>
const Header* EventPayload(SPL::BaseEvent* event) {
  auto* typed = dynamic_cast<SPL::BaseEventParser<Header>*>(event);
  return typed ? typed->GetPayload() : nullptr;
}

class CEventConsumerBase : public SPL::BaseNotify, public SPL::StreamState<SPL::E_GenericParserState> {
 public:
  // `timeQueue` is the parser manager's, not owned; null for consumers that take no host times.
  explicit CEventConsumerBase(TimeQueue* timeQueue) : timeQueue_(timeQueue) {}
  ~CEventConsumerBase() override = default;
  CEventConsumerBase(const CEventConsumerBase&) = delete;
  CEventConsumerBase& operator=(const CEventConsumerBase&) = delete;

  // A new access unit starts at `position`: the pending one ends there. Also called at the end of the input with
  // the end position. True when the unit starting there is already known.
  virtual bool OnAuBoundary(int64_t position);
  // The input ends at `end`: the pending unit ends there, unless its header stated an end past it. Such a unit is
  // cut short, no decoder can use it, and it is left out. True when it was.
  bool OnInputEnd(int64_t end);
  virtual void SendBitrateChange(uint32_t bitrate);
  // Publishes the stream's format; the parser manager calls it once, when the input is opened.
  void SendInit(const SPL::init_struct& init);
  [[nodiscard]] bool InitSent() const { return initSent_; }

  [[nodiscard]] double FrameDuration() const { return frameDuration_; }
  // The duration of one unit for units without a time, 27 MHz ticks. Ignored once the duration is fixed.
  void SetFrameDuration(double ticks) {
    if (!frameDurationFixed_) frameDuration_ = ticks;
  }
  // The host's frame rate, which the track takes whatever the stream says: the stream's own timing (VUI, pic
  // timing, VOL) no longer changes the duration, so block times follow the track's rate.
  void FixFrameDuration(double ticks) {
    frameDuration_ = ticks;
    frameDurationFixed_ = true;
  }
  [[nodiscard]] bool FrameDurationFixed() const { return frameDurationFixed_; }

  // The parser has looked at every byte before `position`: a pending unit whose stated end lies before it, with no
  // header at that end, is complete, and the bytes after it belong to no unit until the next header.
  void OnPassed(int64_t position);
  // No unit is open: the bytes the parser passes belong to none until a header starts the next.
  [[nodiscard]] bool UnitClosed() const { return closed_; }
  // The end of the furthest unit published (or held back for the init record); 0 before the first.
  [[nodiscard]] int64_t PublishedEnd() const { return publishedEnd_; }
  // The format's zero bytes between units belong to no unit: Annex B trailing_zero_8bits, the zero stuffing before an
  // MPEG-4 Visual start code. A unit then ends at its last nonzero byte, and a run of three or more zeros holds no
  // unit's bytes (no NAL unit or MPEG-4 Visual data holds three zero bytes in a row).
  [[nodiscard]] virtual bool ZeroRunsBelongToNoUnit() const { return false; }
  // The input's held bytes, which a unit's end is read from where zero runs belong to no unit; not owned.
  void ReadUnitEndsFrom(const CRingBufferBase* held) { held_bytes_ = held; }

 protected:
  // Describes the pending unit (codec fields only); true when it cannot be described yet.
  virtual bool FillAuInfo(SPL::au_struct& au) = 0;
  // Gives the unit its presentation time; true when it stays untimed.
  virtual bool ApplyTimestamp(SPL::au_struct& au);
  // The pending unit ends at `position`; true when it could not be described (it stays pending).
  virtual bool CompleteAu(int64_t position);
  // Where a unit from `start` that runs to `end` ends: before the zero bytes at its end where those belong to no unit.
  [[nodiscard]] int64_t UnitEnd(int64_t start, int64_t end) const;
  // The host's times for a unit whose first byte is at `position`: the last announced unit at or before it. True
  // when no record was taken.
  virtual bool TakeInputTimes(int64_t position, int64_t* time, int64_t* duration, int64_t* extra);
  // Publishes an access unit; until the init record has gone out, units are held back in order.
  void PublishAu(const SPL::au_struct& au, SPL::E_GenericParserState state = SPL::GenericAccessUnit);
  // The first unit starts at the first header that describes it: bytes before it belong to no unit.
  void StartFirstUnitAt(int64_t position) {
    if (firstUnitStarted_) return;
    firstUnitStarted_ = true;
    auStart_ = position;
  }
  // The pending unit ends at `end` at the latest, when its header states its length: what lies between its end and
  // the next unit's start belongs to no unit.
  void EndAuAt(int64_t end) { auEnd_ = end; }
  void MarkPending() { pending_ = true; }
  [[nodiscard]] bool Pending() const { return pending_; }
  void ClearPending() { pending_ = false; }
  [[nodiscard]] int64_t AuStart() const { return auStart_; }
  void SetAuStart(int64_t position) { auStart_ = position; }
  [[nodiscard]] double RunningTime() const { return runningTime_; }
  void SetRunningTime(double ticks) { runningTime_ = ticks; }
  TimeQueue* timeQueue() { return timeQueue_; }

 private:
  SPL::BaseEventParser<SPL::au_struct> auEvent_;
  SPL::BaseEventParser<SPL::init_struct> initEvent_;
  SPL::BaseEventParser<SPL::bitrate_change_struct> bitrateEvent_;
  TimeQueue* timeQueue_;
  int64_t auStart_ = 0;
  int64_t auEnd_ = -1;  // -1 while the pending unit runs to the next one's start
  double runningTime_ = -1.0;
  // Length of the last unit given a time: an untimed unit starts where the one before it ended.
  double lastUnitLength_ = 0.0;
  bool pending_ = false;
  double frameDuration_ = 0.0;
  bool frameDurationFixed_ = false;
  bool initSent_ = false;
  bool firstUnitStarted_ = false;
  bool closed_ = false;
  int64_t publishedEnd_ = 0;
  const CRingBufferBase* held_bytes_ = nullptr;
  std::deque<std::pair<SPL::au_struct, SPL::E_GenericParserState>> held_;
};

// Binary and subtitle types: every announced unit is one access unit with its own times.
class CEventConsumerBinary : public CEventConsumerBase {
 public:
  using CEventConsumerBase::CEventConsumerBase;
  void Notify(SPL::StreamStateHelper* /*source*/) override {}
  bool SubmitBlock(const MuxAuInfo& unit, uint8_t pictureType);
  // Notifies a prepared access unit.
  bool SendAu(SPL::au_struct* au);

 protected:
  bool FillAuInfo(SPL::au_struct& /*au*/) override { return false; }
};

// The views of an MVC stream: a plain byte store that announces prepared units, without host times.
class CEventConsumerPassThrough : public CEventConsumerBinary {
 public:
  CEventConsumerPassThrough() : CEventConsumerBinary(nullptr) {}
};

// Base of the audio consumers: every frame is one access unit, from its header for the length it states.
class CEventConsumerAudio : public CEventConsumerBase {
 public:
  using CEventConsumerBase::CEventConsumerBase;
};

}  // namespace qva
