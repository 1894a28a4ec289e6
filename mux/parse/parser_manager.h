// The parser manager of one input: it keeps the input's bytes in a ring until the writer has copied them into the
// container, keeps one time record per announced timed unit, finds the format the input carries, runs that format's
// parser over the bytes not yet parsed, and owns the event consumer that turns the parser's events into init and
// access-unit records for its subscriber. The writer reads access units back in input order with ReadBlock.
//
// Calling order for one input: construct; per announced unit PushFromStream, then DetectAndOpen while the
// subscriber has no init record, then Parse (types below 260) or SubmitBlock (260 and above); ReadBlock for every
// access unit written; EndOfStream at the end. Everything runs under the caller's instance lock; the ring and the
// queues take their own leaf locks inside.
//
// Results of type bool are true on failure unless a comment says otherwise.
#pragma once

#include <cstdint>
#include <memory>

#include "mux/input_parser.h"
#include "mux/parse/au_queue_manager.h"
#include "mux/parse/format_openers.h"
#include "mux/parse/locked_queue.h"
#include "mux/parse/mux_au_info.h"
#include "mux/parse/pcm_framing.h"
#include "mux/parse/ring_buffer.h"
#include "spl/core/event_records.h"
#include "spl/core/stream_state.h"
#include "util/bufstream.h"

namespace SPL {
class ParserProcessorBase;
}  // namespace SPL

namespace qva {

class CEventConsumerBase;

// What the parser manager needs of the input's qva_stream_settings and its format record.
struct ParserSettingsHead {
  uint32_t input_kind = 0;  // 0 elementary stream, 1 MPEG program stream
  int32_t stream_type = 0;  // qva_stream_type, 0 when the parser is to find the format
  // Video types: the host's frame duration in 100-ns units (qva_video_format::frame_duration, or what the host's
  // frame-rate code or video information gives), 0 when unknown.
  int64_t video_frame_duration = 0;
  // Video types: the host's frame rate where the track takes it over the stream's own timing (a frame-rate code,
  // or a host description that stands), 27 MHz ticks; 0 when the stream's timing rules.
  double video_fixed_frame_ticks = 0;
  // Audio types: whether a qva_audio_format was given, and the fields that PCM framing reads.
  bool has_audio_format = false;
  uint16_t channels = 0;
  int32_t sample_rate = 0;
  int32_t bits_per_sample = 0;
};

// Probing hints for DetectAndOpen, from the input's name-set flags.
inline constexpr uint32_t kKindHintVideo = 0x10000;
inline constexpr uint32_t kKindHintAudio = 0x20000;

class CParserManager : public CRingBufferBase, public CAUQueueManager {
 public:
  // The engine passes ringReserve 128 and auQueueCapacity 500. Throws std::bad_alloc; Create does not.
  CParserManager(uint32_t ringSize, uint32_t ringReserve, SPL::BaseNotify* subscriber,
                 const ParserSettingsHead& settings, uint32_t auQueueCapacity);
  ~CParserManager() override;
  CParserManager(const CParserManager&) = delete;
  CParserManager& operator=(const CParserManager&) = delete;

  // Null when memory runs out.
  static std::unique_ptr<CParserManager> Create(uint32_t ringSize, uint32_t ringReserve, SPL::BaseNotify* subscriber,
                                                const ParserSettingsHead& settings, uint32_t auQueueCapacity) noexcept;

  // Pulls the announced unit's bytes from `input` into the ring and queues its time record. Answers the bytes
  // moved; anything but the unit's length is a failure (0: the unit does not fit the ring or the time queue).
  uint32_t PushFromStream(const MuxAuInfo* info, bufstream_tt* input);
  // The same, taking the bytes from the read side of another parser manager.
  uint32_t PushFromParser(const MuxAuInfo* info, CParserManager* source);

  // Chooses and opens the consumer and parser and sends the init record. `kindHint` 0 probes video and audio. A
  // probe that could tell no more than the last one is put off, unless `when` asks for it now.
  bool DetectAndOpen(uint32_t kindHint, mux::ProbeWhen when = mux::ProbeWhen::kWhenItMayTellMore);
  // Runs the parser over the bytes not yet parsed (PCM: cuts its frames); `maxBytes` 0 means all.
  bool Parse(int32_t maxBytes);
  // Cuts whole PCM frames out of the unparsed bytes; `maxBytes` 0 means all.
  virtual bool ParsePcmFrames(uint32_t maxBytes);
  // Binary and subtitle types: the announced unit becomes one access unit.
  bool SubmitBlock(MuxAuInfo info, uint8_t pictureType);
  // Notifies a prepared access unit through the consumer (the MVC views' byte stores).
  bool SendBinaryAu(SPL::au_struct* au);
  // End of input: detects a last time if needed, parses the rest and closes the last access unit. True when the
  // input ended without its format being found (its bytes are dropped).
  virtual bool EndOfStream();

  // Copies the access unit of `size` bytes at `position` out of the ring and releases it as ReleaseBlock does.
  bool ReadBlock(uint8_t* dst, int32_t size, int64_t position);
  // Releases the access unit of `size` bytes at `position` (whose bytes the writer has taken, in place or by
  // CopyAt), together with any bytes before `position` that belong to no access unit (a leading tag or junk).
  bool ReleaseBlock(int32_t size, int64_t position);
  // Releases up to `n` bytes at the read side without copying; answers the bytes released.
  uint32_t Release(uint32_t n);

  // PCM framing from the settings and a video frame-rate code (1 to 9). True on success.
  virtual bool SetPcmParameters(const ParserSettingsHead* settings, uint32_t frameRateCode);
  // Bytes of frame `n` (0 to 4) of the current PCM cycle.
  [[nodiscard]] uint32_t GetPcmFrameSize(uint32_t n) const;
  [[nodiscard]] bool IsPcm() const;
  [[nodiscard]] bool HasConsumer() const;
  void Reset();

  // The stream's format as last detected (also sent to the subscriber with the init event).
  [[nodiscard]] const SPL::init_struct& GetInit() const { return init_; }
  [[nodiscard]] int32_t GetStreamType() const { return streamType_; }
  [[nodiscard]] uint32_t GetInputKind() const { return inputKind_; }
  [[nodiscard]] const PcmParameters& GetPcmParameters() const { return pcm_; }
  // The input ended and no format was found.
  [[nodiscard]] bool EndedUndetected() const { return endedUndetected_; }
  // The input ended inside its last frame, which was left out.
  [[nodiscard]] bool LastUnitCutShort() const { return lastUnitCutShort_; }
  // The input is H.264 with MVC views, which are split into per-view byte stores and cannot be written.
  [[nodiscard]] bool CarriesMvcViews() const { return mvcSplitter_ != nullptr; }
  // The per-view byte store of MVC view 0 or 1 (null otherwise).
  [[nodiscard]] CParserManager* MvcViewParser(uint32_t view) const;

 private:
  friend class FormatOpeners;
  friend class MVCViewSplitter;

  bool OpenPassThrough();
  bool OpenPcm();
  bool OpenBinary();
  // Drops a leading ID3v2 tag as its bytes arrive; true while the tag is not yet over.
  bool SkipLeadingTag();
  // Forgets a processor and consumer that an opener left behind when the format's headers did not check out.
  void DiscardOpenAttempt();
  // Hands the ring's unparsed bytes to the processor.
  bool ParseHeld(int32_t maxBytes);
  // Bytes that belong to no unit leave the ring as they are passed, however many there are.
  void DropZeroRunAtWriteSide();
  void ReleasePassedBytes();

  SPL::init_struct init_;
  std::unique_ptr<SPL::ParserProcessorBase> processor_;
  std::unique_ptr<CEventConsumerBase> consumer_;
  std::unique_ptr<CLockedQueue<MuxInputTime>> timeQueue_;
  PcmParameters pcm_;
  int32_t streamType_ = 0;
  uint32_t inputKind_ = 0;
  uint32_t pcmCycleIndex_ = 0;
  int64_t trimmedBytes_ = 0;
  SPL::BaseNotify* subscriber_ = nullptr;
  int64_t parsePosition_ = 0;
  bool moreData_ = true;
  bool endedUndetected_ = false;
  bool lastUnitCutShort_ = false;
  // The unparsed bytes at the last probe, and the kind hint of the last call.
  int64_t lastProbeSize_ = 0;
  uint32_t kindHint_ = 0;
  // End of a leading ID3v2 tag; -1 while not known, 0 when there is none.
  int64_t tagEnd_ = -1;
  // Where the run of zero bytes that ends at the write side starts, as far as the bytes up to zeroCheckedTo_ tell.
  int64_t zeroRunStart_ = 0;
  int64_t zeroCheckedTo_ = 0;
  StreamDescriptors descriptors_;
  std::unique_ptr<SPL::BaseNotify> mvcSplitter_;  // an MVCViewSplitter
  ParserSettingsHead settings_;
};

}  // namespace qva
