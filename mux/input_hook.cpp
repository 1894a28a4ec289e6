// The input hook: every announcement of every input arrives here, is queued under the instance lock, and the
// pump moves the announced bytes into the input's parser, sets up formats, starts the container and writes.
#include <algorithm>
#include <cstring>
#include <new>

#include "mux/engine.h"
#include "mux/ticks.h"
#include "util/byte_order.h"

namespace qva::mux {
namespace {

constexpr uint32_t kFailure = 0xFFFFFFFF;
constexpr uint32_t kVideoRing = 8 * 1024 * 1024;
constexpr uint32_t kAudioRing = 512 * 1024;
constexpr uint32_t kOtherRing = 4 * 1024 * 1024;

template <class Record>
bool RecordOf(void* data, uint32_t size, Record& out) {
  if (!data || size != sizeof(Record)) return false;
  std::memcpy(&out, data, sizeof(Record));
  return true;
}

// A unit message's record: a negative time is none, and so is one that cannot be held.
qva_au_info UnitFrom(MuxInstance& instance, MuxStream& input, uint32_t size, int64_t time) {
  const bool timed = time >= 0 && input.host_times.Usable(instance.host, time, TimeCount::kTicks);
  qva_au_info info{};
  info.size = size;
  info.time = timed ? time : -1;
  info.time_valid = timed;
  return info;
}

// A time of BSMSG_AU_TIMES: 0 or less is none; otherwise in ticks, or 0 when it cannot be held.
int64_t PendingTicks(MuxInstance& instance, MuxStream& input, int64_t time, bool ticks) {
  if (time <= 0) return 0;
  if (!input.host_times.Usable(instance.host, time, ticks ? TimeCount::kTicks : TimeCount::kHundredNs)) return 0;
  return ticks ? time : HundredNsToTicks(time);
}

// The times of a preceding BSMSG_AU_TIMES; a time of 0 is never used.
void ApplyPendingTimes(MuxStream& input, qva_au_info& info) {
  if (input.pending_time > 0) {
    info.time = input.pending_time;
    input.pending_time = 0;
  }
  if (input.pending_second_time > 0) {
    info.second_time = input.pending_second_time;
    input.pending_second_time = 0;
  }
}

int32_t MuxQueueAuInfo(MuxInstance& instance, MuxStream& input, const qva_au_info& info) {
  std::lock_guard guard(instance.lock);
  if (input.state != InputState::kLive) return 0;  // after its end an input takes nothing more
  if (info.time >= 0 && (input.is_video() || input.is_audio()))
    input.host_times.Note(instance.host, input.is_video(), info.time, input.position);
  input.au_infos.push_back(info);
  return MuxPump(instance, input);
}

int32_t MuxQueueSubtitleAuInfo(MuxInstance& instance, MuxStream& input, const qva_au_info& info) {
  std::lock_guard guard(instance.lock);
  if (input.state != InputState::kLive) return 0;
  if (!input.text_mode) {
    input.au_infos.push_back(info);
    input.block_counter += 1;
    return MuxPump(instance, input);
  }
  if (!input.sub_fifo) {
    input.sub_fifo = MuxFifo::Create(kFifoSize, kFifoReserve);
    if (!input.sub_fifo) {
      instance.host.Error("Unable to create a subtitle fifo");
      return 1;
    }
  }
  try {
    input.sub_units.push_back(info);
  } catch (const std::bad_alloc&) {
    instance.host.Error("Unable to create a subtitle access unit list for input stream.");
    return 1;
  }
  input.text_bytes_queued += info.size;
  if (!input.header_done) {
    if (int32_t result = MuxParseSsaHeader(input)) return result;
  }
  if (input.header_done && input.settings.stream_type != 0 && !input.sub_units.empty()) {
    if (MuxParseSubtitleText(input)) return 1;
  }
  return MuxPump(instance, input);
}

// The first subtitle unit of an input chooses, for its whole life, between raw text and finished units.
void ChooseSubtitleMode(MuxStream& input, const qva_au_info& info) {
  if (input.first_unit_seen) return;
  input.first_unit_seen = true;
  input.text_mode = !info.time_valid || input.settings.stream_type == 0;
}

int32_t QueueSubtitleOrOther(MuxInstance& instance, MuxStream& input, const qva_au_info& info) {
  if (!input.is_subtitle()) return MuxQueueAuInfo(instance, input, info);
  {
    std::lock_guard guard(instance.lock);
    ChooseSubtitleMode(input, info);
  }
  return MuxQueueSubtitleAuInfo(instance, input, info);
}

// The frame duration (100-ns units) that the host gave: its frame-rate code, its video information or its format
// record; 0 when none.
int64_t HostFrameDuration(const MuxStream& input) {
  static constexpr int64_t kCodeDurations[9] = {0, 417083, 416667, 400000, 333667, 333333, 200000, 166833, 166667};
  if (input.frame_rate_code >= 1 && input.frame_rate_code <= 8) return kCodeDurations[input.frame_rate_code];
  if (input.video.rate && input.video.scale)
    return int64_t(double(input.video.scale) / double(input.video.rate) * 10'000'000.0);
  if (input.settings.format && input.is_video()) {
    qva_video_format format;
    std::memcpy(&format, input.settings.format, sizeof format);
    if (format.frame_duration > 0) return format.frame_duration;
  }
  return 0;
}

}  // namespace

void MuxEndInputLocked(MuxInstance& instance, MuxStream& input) {
  if (input.state == InputState::kLive) input.state = InputState::kEnded;
  if (instance.failed) return;
  if (input.text_mode && MuxFlushSubtitleText(input)) {
    instance.failed = true;
    return;
  }
  if (!input.parser && input.au_infos.empty()) {
    // Nothing ever reached a parser: text that was never recognised, or no unit at all (no bytes, or a script
    // header without a cue).
    const bool unrecognised_text = input.text_mode && input.header_done && input.settings.stream_type == 0;
    if (unrecognised_text) instance.host.Error("Unsupported stream");
    if (unrecognised_text || MuxLeaveOutEmptyInput(instance, input)) {
      instance.failed = true;
      return;
    }
  }
  if (MuxPump(instance, input) == 1) instance.failed = true;
}

void MuxStopInputLocked(MuxStream& input) {
  if (input.state == InputState::kLive) input.state = InputState::kEnded;
  // The unit being read when the run stopped is not whole: the parser is not told an end that would complete it.
  input.parser_ended = true;
  if (input.text_mode) MuxSettleSubtitleText(input);
}

namespace {

// Ends an input: its text is parsed to the end, every announced unit is pulled, then the parser is told.
void MuxEndInput(MuxInstance& instance, MuxStream& input) {
  std::lock_guard guard(instance.lock);
  MuxEndInputLocked(instance, input);
}

bool KnownTypeFor(const SPL::init_struct& init, const MuxStream& input) {
  const int32_t type = int32_t(init.stream_type);
  if (IsVideoType(type)) return type == 4 || type == 10 || type == 13;
  if (IsAudioType(type))
    return type == 131 || type == 132 || type == 141 || type == 143 || type == 150 || type == 151 || type == 172;
  const int32_t effective = input.effective_type();
  return (effective >= 281 && effective <= 286) || effective == 291;
}

}  // namespace

void CEventSubscriber::Notify(SPL::StreamStateHelper* source) {
  SPL::BaseEvent* event = source->GetEvent();
  if (auto* unit = dynamic_cast<SPL::BaseEventParser<SPL::au_struct>*>(event)) {
    if (unit->GetPayload()) input_->aus.push_back(*unit->GetPayload());
    return;
  }
  auto* init = dynamic_cast<SPL::BaseEventParser<SPL::init_struct>*>(event);
  if (!init || !init->GetPayload()) return;
  const SPL::init_struct& record = *init->GetPayload();
  MuxInstance& instance = *input_->instance;
  if (record.input_kind != 0 || !KnownTypeFor(record, *input_)) {
    instance.host.Error("Unsupported stream");
    instance.failed = true;
    return;
  }
  if (IsVideoType(int32_t(record.stream_type)) || IsAudioType(int32_t(record.stream_type))) input_->init = record;
  input_->format_received = true;
}

bool MuxInputFullyParsed(const MuxStream& input) {
  return input.state != InputState::kLive && input.au_infos.empty() && input.held_cues.empty() &&
         (input.parser_ended || !input.parser);
}

namespace {

// ---- One step per message kind. Each answers the message; `Settled` turns a queueing result into the answer.
uint32_t Settled(MuxInstance& instance, int32_t result) {
  if (result != 0) instance.failed = true;
  return instance.failed ? kFailure : 0;
}

uint32_t OnAuTimes(MuxInstance& instance, MuxStream& input, void* data, uint32_t size) {
  qva_au_times_msg record;
  if (!RecordOf(data, size, record)) return 0;
  std::lock_guard guard(instance.lock);
  input.pending_time = PendingTicks(instance, input, record.time, record.units != 0);
  input.pending_second_time = PendingTicks(instance, input, record.second_time, record.units != 0);
  return 0;
}

uint32_t OnVideoAu(MuxInstance& instance, MuxStream& input, void* data, uint32_t size) {
  qva_video_au_msg record;
  if (!RecordOf(data, size, record)) return 0;
  qva_au_info info;
  {
    std::lock_guard guard(instance.lock);
    info = UnitFrom(instance, input, record.size, record.time);
    ApplyPendingTimes(input, info);
  }
  return Settled(instance, MuxQueueAuInfo(instance, input, info));
}

uint32_t OnAudioAu(MuxInstance& instance, MuxStream& input, void* data, uint32_t size) {
  qva_audio_au_msg record;
  if (!RecordOf(data, size, record)) return 0;
  qva_au_info info;
  {
    std::lock_guard guard(instance.lock);
    info = UnitFrom(instance, input, record.size, record.time);
  }
  return Settled(instance, MuxQueueAuInfo(instance, input, info));
}

uint32_t OnSubtitleAu(MuxInstance& instance, MuxStream& input, void* data, uint32_t size) {
  qva_audio_au_msg record;
  if (!RecordOf(data, size, record)) return 0;
  qva_au_info info;
  {
    std::lock_guard guard(instance.lock);
    info = UnitFrom(instance, input, record.size, record.time);
    ApplyPendingTimes(input, info);
    info.position = input.byte_position;
  }
  return Settled(instance, QueueSubtitleOrOther(instance, input, info));
}

uint32_t OnAuInfo(MuxInstance& instance, MuxStream& input, void* data, uint32_t size) {
  qva_au_info record;
  if (!RecordOf(data, size, record)) return 0;
  qva_au_info info{};
  info.size = record.size;
  info.flag = record.flag;
  {
    std::lock_guard guard(instance.lock);
    const bool timed = record.time_valid && input.host_times.Usable(instance.host, record.time, TimeCount::kTicks);
    info.time = timed ? record.time : -1;
    info.time_valid = timed;
    if (input.host_times.Usable(instance.host, record.second_time, TimeCount::kTicks))
      info.second_time = record.second_time;
    ApplyPendingTimes(input, info);
  }
  return Settled(instance, QueueSubtitleOrOther(instance, input, info));
}

uint32_t OnEndOfStream(MuxInstance& instance, MuxStream& input, void*, uint32_t) {
  MuxEndInput(instance, input);
  return instance.failed ? kFailure : 0;
}

uint32_t OnSequenceInfo(MuxInstance& instance, MuxStream& input, void* data, uint32_t size) {
  qva_sequence_info_msg record;
  if (!RecordOf(data, size, record)) return 0;
  std::lock_guard guard(instance.lock);
  if (record.frame_rate_code) input.frame_rate_code = int32_t(record.frame_rate_code);
  return 0;
}

uint32_t OnVideoInfo(MuxInstance& instance, MuxStream& input, void* data, uint32_t size) {
  qva_video_info_msg record;
  if (!RecordOf(data, size, record)) return 0;
  std::lock_guard guard(instance.lock);
  VideoStreamFormat& video = input.video;
  video.kind = record.kind;
  // A rate that no frame duration can hold is not given: the stream's own timing decides.
  const bool rate_usable =
      !record.rate || !record.scale || HostFrameUsable(instance.host, "frame rate", record.scale, record.rate);
  video.rate = rate_usable ? record.rate : 0;
  video.scale = rate_usable ? record.scale : 0;
  video.width = record.width;
  video.height = record.height;
  video.bit_count = record.bit_count;
  video.handler = record.handler;
  video.compression = record.compression;
  video.image_size = record.image_size;
  video.interlaced = record.interlaced;
  video.display_width = record.display_width;
  video.display_height = record.display_height;
  // The engine builds the H.264 and HEVC formats from the stream itself.
  if (video.compression == FourCc("HEVC") || video.compression == FourCc("H264")) video.compression = 0;
  for (const char* code : {"QV50", "QUV3", "QUV4", "XVID", "QUVO", "xvid"})
    if (video.compression == FourCc(code)) input.init.stream_type = 4;
  return 0;
}

uint32_t OnMuxerQuery(MuxInstance&, MuxStream&, void* data, uint32_t) {
  if (data) {
    const uint32_t answer = QVA_MUXER_QUERY_ANSWER;
    std::memcpy(data, &answer, sizeof answer);
  }
  return 0;
}

uint32_t OnCodecOptionQuery(MuxInstance&, MuxStream&, void* data, uint32_t) {
  if (!data) return kFailure;
  const char* name;
  std::memcpy(&name, data, sizeof name);
  if (name && (!std::strcmp(name, "MP3") || !std::strcmp(name, "QUVO-AAC") || !std::strcmp(name, "QUVO-AVC"))) {
    const uint32_t zero = 0;
    std::memcpy(static_cast<uint8_t*>(data) + 8, &zero, sizeof zero);
  }
  return 0;
}

using MessageStep = uint32_t (*)(MuxInstance&, MuxStream&, void* data, uint32_t size);

struct MessageRow {
  uint32_t id;
  MessageStep step;
};

// Messages of other kinds are answered 0 and otherwise ignored.
constexpr MessageRow kMessageRows[] = {
    {BSMSG_AU_TIMES, OnAuTimes},
    {BSMSG_VIDEO_AU, OnVideoAu},
    {BSMSG_AUDIO_AU, OnAudioAu},
    {BSMSG_SUBTITLE_AU, OnSubtitleAu},
    {BSMSG_AU_INFO, OnAuInfo},
    {BSMSG_END_OF_STREAM, OnEndOfStream},
    {BSMSG_SEQUENCE_INFO, OnSequenceInfo},
    {BSMSG_VIDEO_INFO, OnVideoInfo},
    {BSMSG_MUXER_QUERY, OnMuxerQuery},
    {BSMSG_CODEC_OPTION_QUERY, OnCodecOptionQuery},
};

uint32_t AnswerMessage(MuxStream& input, uint32_t id, void* data, uint32_t size) {
  MuxInstance& instance = *input.instance;
  if (instance.failed) return kFailure;
  const auto* row = std::ranges::find(kMessageRows, id, &MessageRow::id);
  if (row == std::end(kMessageRows)) return 0;
  try {
    return row->step(instance, input, data, size);
  } catch (const std::bad_alloc&) {
    instance.host.Error("Out of memory.");
    instance.failed = true;
  } catch (...) {
    instance.host.Error("Internal failure.");
    instance.failed = true;
  }
  return kFailure;
}

}  // namespace

uint32_t MuxOnInputMessage(bufstream_tt* stream, uint32_t, uint32_t id, void* data, uint32_t size) {
  // Null once the instance has finished, also for a host that kept this function's address from before.
  MuxStream* input = StreamHook::Enter(*stream);
  if (!input) return kFailure;
  const uint32_t answer = AnswerMessage(*input, id, data, size);
  StreamHook::Leave(*stream, *input);
  return answer;
}

int32_t MuxPumpAll(MuxInstance& instance) {
  for (auto& title : instance.titles) {
    for (auto& each : title->inputs) {
      if (!each->subscriber) continue;
      if (MuxFeedStream(instance, *each) == FeedResult::kFailed) return 1;
    }
  }
  if (instance.container_started) return MuxWriteBlocks(instance);
  return 0;
}

int32_t MuxPumpAllLocked(MuxInstance& instance) {
  std::lock_guard guard(instance.lock);
  return MuxPumpAll(instance);
}

int32_t MuxPump(MuxInstance& instance, MuxStream& input) {
  if (!input.subscriber && !input.au_infos.empty()) {
    input.subscriber = std::make_unique<CEventSubscriber>(&input);
    InputParser::Config config;
    config.ring_size = input.is_video()      ? kVideoRing
                       : input.is_audio()    ? kAudioRing
                       : input.is_subtitle() ? kAudioRing
                                             : kOtherRing;
    input.ring_size = config.ring_size;
    config.subscriber = input.subscriber.get();
    config.settings = input.settings;
    if (input.is_subtitle()) config.settings.stream_type = 270;
    // An input whose format is still to be found may be video: the host's rate messages say so.
    if (input.kind == InputKind::kVideo || input.kind == InputKind::kNone) {
      config.video_frame_duration = HostFrameDuration(input);
      config.video_fixed_frame_ticks = MuxHostFixedFrameTicks(input);
    }
    input.parser = instance.parser_factory ? instance.parser_factory(config) : InputParser::Create(config);
    if (!input.parser) {
      instance.host.Error("Unable to create a parser for input stream.");
      return 1;
    }
  }
  int32_t result = MuxPumpAll(instance);
  return result == 2 ? 0 : result;
}

}  // namespace qva::mux
