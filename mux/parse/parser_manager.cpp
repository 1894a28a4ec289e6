#include "mux/parse/parser_manager.h"

#include <algorithm>
#include <new>

#include "mux/consumers/event_consumer_base.h"
#include "mux/consumers/pcm_consumer.h"
#include "spl/core/audio_tags.h"
#include "spl/core/parser_processor.h"
#include "spl/core/stream_detector.h"

namespace qva {
namespace {

constexpr int32_t kPassThroughType = 11;
constexpr int32_t kFirstPcmType = 200;
constexpr int32_t kLastPcmType = 259;
constexpr int32_t kFirstBinaryType = 260;
constexpr int32_t kLastBinaryType = 512;
constexpr uint32_t kProgramStream = 1;
// Detection probes everything unparsed, so it is retried only after the bytes grew by kProbeStep, and beyond
// kCheapProbeBytes by half: input in tiny pieces costs a few probes per kilobyte, not one per piece.
constexpr int64_t kProbeStep = 256;
constexpr int64_t kCheapProbeBytes = 64 * 1024;
// Zero bytes that a run keeps at its end where zero runs belong to no unit: a start code after it may begin with
// them (zero_byte and the two zeros of 00 00 01).
constexpr int64_t kZerosKeptForStartCode = 3;

bool IsBinaryType(int32_t type) { return type >= kFirstBinaryType && type <= kLastBinaryType; }

}  // namespace

CParserManager::CParserManager(uint32_t ringSize, uint32_t ringReserve, SPL::BaseNotify* subscriber,
                               const ParserSettingsHead& settings, uint32_t auQueueCapacity)
    : CAUQueueManager(auQueueCapacity),
      timeQueue_(std::make_unique<CLockedQueue<MuxInputTime>>(2 * auQueueCapacity)),
      subscriber_(subscriber),
      settings_(settings) {
  Init(ringSize, ringReserve);
  Reset();
  streamType_ = settings.stream_type;
  inputKind_ = settings.input_kind;
  if (IsPcm()) SetPcmParameters(&settings, 0);
}

CParserManager::~CParserManager() {
  // The consumer listens to the processor's stream and the splitter to the consumer: undo in that order.
  mvcSplitter_.reset();
  processor_.reset();
  consumer_.reset();
}

std::unique_ptr<CParserManager> CParserManager::Create(uint32_t ringSize, uint32_t ringReserve,
                                                       SPL::BaseNotify* subscriber, const ParserSettingsHead& settings,
                                                       uint32_t auQueueCapacity) noexcept {
  try {
    return std::make_unique<CParserManager>(ringSize, ringReserve, subscriber, settings, auQueueCapacity);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CParserManager::Reset() {
  init_.Reset();
  streamType_ = 0;
  processor_.reset();
  consumer_.reset();
  pcmCycleIndex_ = 0;
  moreData_ = true;
}

bool CParserManager::IsPcm() const { return streamType_ >= kFirstPcmType && streamType_ <= kLastPcmType; }

bool CParserManager::HasConsumer() const { return consumer_ != nullptr; }

uint32_t CParserManager::PushFromStream(const MuxAuInfo* info, bufstream_tt* input) {
  const uint32_t length = info->byte_count;
  if (GetFreeSize() < length) return 0;
  if (info->time_valid && timeQueue_->Full()) return 0;
  if (!input || !input->transfer) return 0;
  RingSpan region;
  GetWriteRegion(&region);
  const int64_t position = region.position;
  const uint32_t most = input->max_acquire ? input->max_acquire(input) : 0;
  uint32_t moved = 0;
  // At most two regions: up to the end of the storage and from its start.
  for (int piece = 0; piece < 2 && moved < length; ++piece) {
    if (piece == 1) GetWriteRegion(&region);
    const uint32_t room = std::min(static_cast<uint32_t>(region.length), length - moved);
    uint32_t filled = 0;
    while (filled < room) {
      const uint32_t ask = most ? std::min(most, room - filled) : room - filled;
      const uint32_t got = input->transfer(input, region.data + filled, ask);
      if (got == 0 || got > ask) break;
      filled += got;
    }
    if (filled && CommitWrite(static_cast<int32_t>(filled))) break;
    moved += filled;
    if (filled < room) break;
  }
  if (info->time_valid && inputKind_ != kProgramStream) {
    (void)timeQueue_->Push(
        {static_cast<uint64_t>(position), info->time, info->second_time, info->extra_valid, info->extra_value});
  }
  return moved;
}

uint32_t CParserManager::PushFromParser(const MuxAuInfo* info, CParserManager* source) {
  const uint32_t length = info->byte_count;
  if (GetFreeSize() < length) return 0;
  if (info->time_valid && timeQueue_->Full()) return 0;
  const int64_t position = WritePosition();
  uint32_t moved = 0;
  while (moved < length) {
    RingSpan region;
    GetWriteRegion(&region);
    if (region.length <= 0) return 0;
    const uint32_t n = std::min(static_cast<uint32_t>(region.length), length - moved);
    if (source->ReadBlock(region.data, static_cast<int32_t>(n), source->ReadPosition())) return 0;
    if (CommitWrite(static_cast<int32_t>(n))) return 0;
    moved += n;
  }
  if (info->time_valid && inputKind_ != kProgramStream) {
    (void)timeQueue_->Push(
        {static_cast<uint64_t>(position), info->time, info->second_time, info->extra_valid, info->extra_value});
  }
  return moved;
}

bool CParserManager::Parse(int32_t maxBytes) {
  // PCM has no parser: its frames are cut by size.
  if (IsPcm()) return ParsePcmFrames(maxBytes > 0 ? static_cast<uint32_t>(maxBytes) : 0);
  if (!processor_) return true;
  DropZeroRunAtWriteSide();
  const bool failed = ParseHeld(maxBytes);
  if (consumer_ && inputKind_ != kProgramStream) consumer_->OnPassed(ScanPosition());
  ReleasePassedBytes();
  return failed;
}

bool CParserManager::ParseHeld(int32_t maxBytes) {
  for (;;) {
    RingSpan region;
    bool wrapped = false;
    if (GetScanRegion(&region, &wrapped)) return true;
    int64_t skip = parsePosition_ - region.position;
    if (skip < 0) {
      // The writer released bytes the parser had not reached; the parser goes on from the scan side.
      parsePosition_ = region.position;
      skip = 0;
    }
    if (region.length <= skip) {
      if (region.length > 0 && AdvanceScan(region.length)) return true;
      if (wrapped && region.length > 0) continue;
      return false;
    }
    const uint8_t* data = region.data + skip;
    uint32_t length = static_cast<uint32_t>(region.length - skip);
    if (maxBytes > 0 && static_cast<uint32_t>(maxBytes) < length) length = static_cast<uint32_t>(maxBytes);
    processor_->Process(parsePosition_, data, length, false);
    const int64_t consumed = std::clamp<int64_t>(processor_->GetConsumedBytes(), 0, length);
    // Positions are set, not moved: a consumer may take bytes out of the ring while the parser runs (the MVC view
    // splitter routes finished units), which moves the read side and with it the scan side.
    const int64_t parsed = region.position + skip + consumed;
    if (SetScanPosition(parsed)) return true;
    parsePosition_ = parsed + processor_->GetPendingSkip();
    // A pass that consumed nothing waits for more bytes; it would only see the same ones again.
    if (!wrapped || consumed == 0 || (maxBytes > 0 && static_cast<uint32_t>(maxBytes) == length)) return false;
  }
}

// Zeros at the write side hold no unit's bytes in such a format, so they are taken back as they arrive, but for
// the few a start code may need; what comes next takes their positions. The time records of the units announced
// in them move to where the next bytes go.
void CParserManager::DropZeroRunAtWriteSide() {
  if (!consumer_ || !consumer_->ZeroRunsBelongToNoUnit() || processor_->GetPendingSkip() != 0) return;
  const int64_t written = WritePosition();
  const int64_t from = std::max(zeroCheckedTo_, ReadPosition());
  if (from < written) {
    const int64_t nonzero_end = EndOfNonZero(from, written);
    if (nonzero_end > from || zeroRunStart_ < ReadPosition()) zeroRunStart_ = nonzero_end;
  }
  zeroCheckedTo_ = written;
  const int64_t run_start = std::max(zeroRunStart_, ReadPosition());
  const int64_t drop = written - run_start - kZerosKeptForStartCode;
  if (drop <= 0 || Unwrite(static_cast<uint32_t>(drop))) return;
  const int64_t end = written - drop;
  zeroCheckedTo_ = end;
  MuxInputTime record;
  for (uint32_t i = 0; timeQueue_->Peek(i, &record); ++i) {
    if (static_cast<int64_t>(record.position) <= end) continue;
    record.position = static_cast<uint64_t>(end);
    (void)timeQueue_->Replace(i, record);
  }
  // The parser sees the kept zeros again with the bytes after them.
  parsePosition_ = std::min(parsePosition_, run_start);
  if (ScanPosition() > run_start) (void)RewindScan(run_start);
}

// Once the writer has taken every published unit, what the parser passed after the last one closed goes.
void CParserManager::ReleasePassedBytes() {
  if (!consumer_ || !consumer_->UnitClosed() || ReadPosition() < consumer_->PublishedEnd()) return;
  const int64_t passed = std::min(ScanPosition(), parsePosition_);
  if (passed > ReadPosition()) (void)Release(static_cast<uint32_t>(passed - ReadPosition()));
}

bool CParserManager::SkipLeadingTag() {
  if (tagEnd_ == 0) return false;
  if (tagEnd_ < 0) {
    if (ReadPosition() != 0) {
      tagEnd_ = 0;
      return false;
    }
    RingSpan region;
    if (GetScanRegion(&region, nullptr)) return true;
    const uint64_t length = SPL::Id3v2TagLength(region.data, static_cast<uint64_t>(region.length));
    if (length == SPL::kTagLengthUnknown) return true;  // too few bytes to tell
    tagEnd_ = static_cast<int64_t>(length);
    if (length == 0) return false;
  }
  // The tag's bytes belong to no access unit: they leave the ring as they arrive.
  const int64_t held = WritePosition() - ReadPosition();
  const int64_t drop = std::min(held, tagEnd_ - ReadPosition());
  if (drop > 0) Release(static_cast<uint32_t>(drop));
  parsePosition_ = std::max(parsePosition_, ReadPosition());
  if (ReadPosition() < tagEnd_) return true;
  FormatOpeners::RewindAudio(*this);
  tagEnd_ = 0;
  return false;
}

void CParserManager::DiscardOpenAttempt() {
  processor_.reset();
  consumer_.reset();
  // Nothing has been read out before detection succeeds, so every parsed byte is still held.
  parsePosition_ = ReadPosition();
  RewindScan(parsePosition_);
}

bool CParserManager::DetectAndOpen(uint32_t kindHint, mux::ProbeWhen when) {
  const bool sameHint = kindHint == kindHint_;
  kindHint_ = kindHint;
  init_.Reset();
  init_.stream_type = static_cast<uint32_t>(streamType_);
  init_.input_kind = inputKind_;
  if (consumer_) return false;
  if (inputKind_ == 0 && streamType_ == kPassThroughType) return OpenPassThrough();
  if (inputKind_ != kProgramStream) {
    if (IsPcm()) return OpenPcm();
    if (IsBinaryType(streamType_)) return OpenBinary();
  }
  if (inputKind_ != kProgramStream && (kindHint == 0 || (kindHint & kKindHintAudio)) && SkipLeadingTag()) return true;
  RingSpan region;
  if (GetScanRegion(&region, nullptr)) return true;
  if (region.length == 0) return false;
  // Try again only when it may tell more (more bytes, another hint), or when the input can take no more before
  // it is parsed.
  const int64_t growth = region.length > kCheapProbeBytes ? lastProbeSize_ / 2 : kProbeStep;
  if (when == mux::ProbeWhen::kWhenItMayTellMore && moreData_ && sameHint && lastProbeSize_ > 0 &&
      region.length < lastProbeSize_ + growth && GetFreeSize() > 0 && !timeQueue_->Full())
    return true;
  lastProbeSize_ = region.length;
  if (inputKind_ == kProgramStream)
    return FormatOpeners::OpenProgramStream(*this, region.data, static_cast<uint32_t>(region.length));
  init_.stream_type = 0;
  init_.input_kind = 0;
  if (FormatOpeners::OpenElementary(*this, region.data, static_cast<uint32_t>(region.length), kindHint) || !consumer_)
    return true;
  consumer_->SendInit(init_);
  return false;
}

bool CParserManager::OpenPassThrough() {
  if (!subscriber_) return true;
  consumer_ = std::make_unique<CEventConsumerPassThrough>();
  consumer_->Subscribe(subscriber_);
  consumer_->SendInit(init_);
  return false;
}

bool CParserManager::OpenBinary() {
  consumer_ = std::make_unique<CEventConsumerBinary>(timeQueue_.get());
  if (subscriber_) consumer_->Subscribe(subscriber_);
  consumer_->SendInit(init_);
  return false;
}

bool CParserManager::OpenPcm() {
  if (!pcm_.valid) return true;
  consumer_ = std::make_unique<CEventConsumerPCM>(timeQueue_.get());
  if (subscriber_) consumer_->Subscribe(subscriber_);
  init_.frame_size = pcm_.frameSize;
  init_.byte_rate = static_cast<uint32_t>(pcm_.byte_rate);
  init_.byte_rate_valid = 1;
  init_.frame_duration = pcm_.frameDuration;
  init_.frame_duration_valid = 1;
  init_.bits_per_sample = static_cast<uint8_t>(pcm_.bits_per_sample);
  init_.pcm_frame_rate_code = static_cast<uint8_t>(pcm_.frameRateCode);
  init_.sample_rate = static_cast<uint32_t>(pcm_.sample_rate);
  init_.channels = pcm_.channels;
  consumer_->SendInit(init_);
  return false;
}

bool CParserManager::SubmitBlock(MuxAuInfo info, uint8_t pictureType) {
  auto* binary = dynamic_cast<CEventConsumerBinary*>(consumer_.get());
  if (!binary) return true;
  return binary->SubmitBlock(info, pictureType);
}

bool CParserManager::SendBinaryAu(SPL::au_struct* au) {
  auto* binary = dynamic_cast<CEventConsumerBinary*>(consumer_.get());
  if (!binary) return true;
  return binary->SendAu(au);
}

bool CParserManager::SetPcmParameters(const ParserSettingsHead* settings, uint32_t frameRateCode) {
  if (!settings) return false;
  const int32_t type = settings->stream_type;
  static constexpr int32_t kPcmTypes[] = {201, 202, 203, 210, 212, 213, 214};
  if (std::find(std::begin(kPcmTypes), std::end(kPcmTypes), type) == std::end(kPcmTypes)) return false;
  streamType_ = type;
  inputKind_ = settings->input_kind;
  if (!settings->has_audio_format) return false;
  PcmParameters pcm;
  pcm.channels = settings->channels;
  pcm.sample_rate = settings->sample_rate;
  pcm.bits_per_sample = settings->bits_per_sample;
  if (pcm.sample_rate <= 0 || pcm.channels == 0) return false;
  pcm.frameSize = 2010;
  const uint32_t bytesPerSample = pcm.bits_per_sample == 16 ? 2 : 3;
  const uint8_t channels = static_cast<uint8_t>(pcm.channels);
  switch (type) {
    case 201:
    case 202:
      pcm.sampleGroupBytes = static_cast<uint8_t>(bytesPerSample * channels);
      pcm.samplesPerFrame = pcm.sample_rate == 96000 ? 160 : 80;
      pcm.frameSize = pcm.bits_per_sample == 20   ? pcm.samplesPerFrame * 5 / 2
                      : pcm.bits_per_sample == 24 ? pcm.samplesPerFrame * 3
                                                  : pcm.samplesPerFrame * 2;
      if (pcm.channels > 1) pcm.frameSize *= pcm.channels;
      break;
    case 203:
      pcm.samplesPerFrame = pcm.sample_rate == 48000 ? 240 : pcm.sample_rate == 96000 ? 480 : 960;
      pcm.sampleGroupBytes = static_cast<uint8_t>(bytesPerSample * channels);
      pcm.frameSize = pcm.sampleGroupBytes * pcm.samplesPerFrame + 4;
      pcm.headerBytes = 4;
      break;
    default: {
      if (frameRateCode == 0 || frameRateCode >= std::size(kPcmFrameCycle)) return false;
      pcm.frameRateCode = frameRateCode;
      pcm.samplesPerFrame = kPcmFrameCycle[frameRateCode][0];
      if (type == 212 || type == 214) {
        pcm.sampleGroupBytes = static_cast<uint8_t>(bytesPerSample * channels);
        pcm.frameSize = pcm.sampleGroupBytes * pcm.samplesPerFrame;
      } else if (type == 213) {
        pcm.sampleGroupBytes = 32;
        pcm.headerBytes = 4;
        pcm.frameSize = 32 * pcm.samplesPerFrame + 4;
      } else {
        pcm.sampleGroupBytes = pcm.bits_per_sample == 16 ? 5 : pcm.bits_per_sample == 20 ? 6 : 7;
        if (pcm.channels > 2) pcm.sampleGroupBytes = static_cast<uint8_t>((pcm.channels / 2) * pcm.sampleGroupBytes);
        pcm.frameSize = pcm.sampleGroupBytes * pcm.samplesPerFrame + 4;
        pcm.headerBytes = 4;
      }
    }
  }
  if (pcm.sampleGroupBytes == 0 || pcm.frameSize <= pcm.headerBytes) return false;
  // A sample rate so low that a frame's duration in 100-ns units passes 32 bits, or so high that the byte rate
  // does, gives no framing, as a rate of 0 gives none.
  const double duration = pcm.samplesPerFrame / static_cast<double>(static_cast<uint32_t>(pcm.sample_rate)) * 1e7;
  const uint64_t byte_rate = uint64_t{pcm.sampleGroupBytes} * static_cast<uint64_t>(pcm.sample_rate);
  if (duration > double(UINT32_MAX) || byte_rate > uint64_t{INT32_MAX}) return false;
  pcm.frameDuration = static_cast<uint32_t>(duration);
  pcm.byte_rate = static_cast<int32_t>(byte_rate);
  pcm.valid = true;
  pcm_ = pcm;
  return true;
}

uint32_t CParserManager::GetPcmFrameSize(uint32_t n) const {
  const uint32_t samples = kPcmFrameCycle[pcm_.frameRateCode < std::size(kPcmFrameCycle) ? pcm_.frameRateCode : 0]
                                         [n % std::size(kPcmFrameCycle[0])];
  switch (streamType_) {
    case 212:
    case 214: return pcm_.sampleGroupBytes * samples;
    case 213: return pcm_.sampleGroupBytes * samples + pcm_.headerBytes;
    case 210: return pcm_.sampleGroupBytes * samples + 4;
    default: return pcm_.frameSize;
  }
}

bool CParserManager::ParsePcmFrames(uint32_t maxBytes) {
  auto* pcm = dynamic_cast<CEventConsumerPCM*>(consumer_.get());
  if (!pcm_.valid || !pcm) return true;
  for (;;) {
    const uint32_t size = GetPcmFrameSize(pcmCycleIndex_);
    uint32_t available = static_cast<uint32_t>(GetUnscannedSize());
    if (maxBytes != 0 && maxBytes <= available) available = maxBytes;
    if (size == 0 || available < size) return false;
    SPL::au_struct au = SPL::au_struct::Zeroed();
    au.size = size;
    au.position = ScanPosition();
    au.picture_type = SPL::kPictureTypeUnknown;
    pcm->SendFrame(au, pcm_);
    if (maxBytes) maxBytes -= size;
    if (AdvanceScan(static_cast<int32_t>(size))) return true;
    parsePosition_ = ScanPosition();
    pcmCycleIndex_ = pcmCycleIndex_ == 4 ? 0 : pcmCycleIndex_ + 1;
  }
}

bool CParserManager::EndOfStream() {
  if (IsBinaryType(streamType_) && inputKind_ != kProgramStream) return false;
  if (IsPcm()) {
    ParsePcmFrames(0);
  } else {
    // The last bytes may have come after the last probe, which was then put off: probe them as their piece
    // would have been.
    if (!consumer_ && lastProbeSize_ > 0) DetectAndOpen(kindHint_, mux::ProbeWhen::kNow);
    if (!consumer_) {
      moreData_ = false;
      DetectAndOpen(0);
    }
    if (!consumer_) {
      // Nothing recognised the bytes: they are dropped and the engine is told.
      CRingBufferBase::Reset();
      endedUndetected_ = true;
      return true;
    }
    if (processor_) {
      Parse(0);
      processor_->Flush();
      Parse(0);
    }
  }
  const int64_t end = WritePosition();
  if (end > ScanPosition() && AdvanceScan(static_cast<int32_t>(end - ScanPosition()))) return true;
  parsePosition_ = std::max(parsePosition_, end);
  lastUnitCutShort_ = consumer_ && consumer_->OnInputEnd(end);
  return false;
}

bool CParserManager::ReadBlock(uint8_t* dst, int32_t size, int64_t position) {
  return CopyAt(dst, size, position) || ReleaseBlock(size, position);
}

bool CParserManager::ReleaseBlock(int32_t size, int64_t position) {
  // Bytes before the unit (a leading tag, junk before the first header) belong to no unit; bytes before
  // `position` that are gone already fail.
  if (size <= 0 || ReleaseUpTo(position, position + size)) return true;
  ReleasePassedBytes();
  // The MVC view splitter's queued units are trimmed by the bytes taken.
  int64_t remaining = size;
  while (remaining > 0 && QueuedAuCount() > 0) {
    SPL::au_struct front = GetAu(0);
    if (!front.routed) break;
    const int64_t n = std::min<int64_t>(remaining, front.size);
    front.size -= static_cast<uint32_t>(n);
    trimmedBytes_ += n;
    remaining -= n;
    if (front.size == 0) {
      PopAu();
    } else {
      TrimFront(front, 0);
    }
  }
  return false;
}

uint32_t CParserManager::Release(uint32_t n) { return CRingBufferBase::Release(n); }

}  // namespace qva
