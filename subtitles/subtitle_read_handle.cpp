#include "subtitles/subtitle_read_handle.h"

#include <cstring>
#include <new>
#include <string_view>

#include "container/query_ids.h"
#include "container/result_codes.h"
#include "subtitles/ass_reader.h"
#include "subtitles/bitmap_subtitle_packet.h"
#include "subtitles/srt_reader.h"
#include "util/byte_order.h"
#include "util/file.h"
#include "util/memory.h"
#include "util/status.h"

namespace qva {
namespace {

constexpr uint32_t kCanvasWidth = 640;
constexpr uint32_t kCanvasHeight = 480;
constexpr uint32_t kFormatSize = sizeof(SubtitleStreamFormat);
constexpr uint8_t kRecordVersion = 16;
constexpr size_t kContainerPropSize = 12;
constexpr size_t kTitlePropSize = 24;
constexpr size_t kTitleMediaPropSize = 8;
constexpr size_t kSubtitleMediaPropSize = 1056;
// The largest picture side that a render is asked for; the canvas is 2.25 times the picture.
constexpr uint32_t kMaxPictureSide = 8192;
constexpr uint64_t kHundredNsPerMs = 10'000;

SubtitleStreamFormat PresetFormat(std::string_view compression) {
  return SubtitleStreamFormat{.kind = 0,
                              .width = kCanvasWidth,
                              .height = kCanvasHeight,
                              .bit_count = 4,
                              .handler = FourCc("QUVO"),
                              .compression = FourCc(compression),
                              .image_size = kCanvasWidth * kCanvasHeight / 2};
}

// The canvas of a format, tested in this order: a width of 960 or a height of 720 first.
const BitmapSubtitleCanvas* CanvasOf(const SubtitleStreamFormat& format) {
  for (const BitmapSubtitleCanvas* canvas : {&kCanvas960x720, &kCanvas640x480, &kCanvas1440x1080}) {
    if (format.width == static_cast<uint32_t>(canvas->width) || format.height == static_cast<uint32_t>(canvas->height))
      return canvas;
  }
  return nullptr;
}

// The record buffer of a query, or null when the caller's buffer is missing or smaller than `size`.
uint8_t* RecordBuffer(QueryValue* value, size_t size) {
  if (value->size < size || !value->data.pointer) return nullptr;
  return static_cast<uint8_t*>(value->data.pointer);
}

}  // namespace

SubtitleFileKind SubtitleFileKindOf(const char16_t* name) {
  if (!name) return SubtitleFileKind::kNone;
  std::u16string_view text(name);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  const size_t point = text.rfind(u'.');
  if (point == std::u16string_view::npos || point == 0) return SubtitleFileKind::kNone;
  const std::u16string_view extension = text.substr(point);
  if (extension == u".srt") return SubtitleFileKind::kSrt;
  if (extension == u".ass" || extension == u".ssa") return SubtitleFileKind::kSsa;
  return SubtitleFileKind::kNone;
}

int32_t SubtitleReadHandle::Open(const char16_t* name) {
  utilFile* file = nullptr;
  if (utilFileOpen(name, file_flags::kRead, &file) != 0) return text_subtitle_result::kOpenFailure;
  utilFileClose(file);
  try {
    file_name_ = name;
  } catch (const std::bad_alloc&) {
    return status::kOutOfMemory;
  }
  format_ = PresetFormat("QVSB");
  kind_ = SubtitleFileKindOf(name);
  if (kind_ == SubtitleFileKind::kNone) return status::kOutOfMemory;
  const int32_t opened = OpenReader();
  if (opened != 0) return opened;
  (void)reader_->GetStreamInfo(&format_);
  return 0;
}

int32_t SubtitleReadHandle::OpenReader() {
  entry_pending_ = false;
  reader_.reset();
  if (kind_ == SubtitleFileKind::kSrt) {
    reader_ = TryMakeUnique<CSRTReader>();
  } else {
    reader_ = TryMakeUnique<CASSReader>();
  }
  if (!reader_) return status::kOutOfMemory;
  const int32_t opened = reader_->Open(file_name_.c_str());
  // A file that ends inside a cue keeps the cues before it.
  if (opened == text_subtitle_result::kOpenFailure || opened == text_subtitle_result::kOutOfMemory) return opened;
  return 0;
}

bool SubtitleReadHandle::IsSsaFormat() const {
  if (!reader_) return false;
  return format_.compression == CASSReader::kFormatSsa || format_.compression == CASSReader::kFormatAss;
}

int32_t SubtitleReadHandle::SetPosition(int64_t* time) {
  if (!time) return status::kBadArgument;
  if (!text_output_) return 0;
  if (!reader_) return status::kFailure;
  uint64_t wanted = static_cast<uint64_t>(*time);
  const int32_t result = reader_->Seek(&wanted);
  *time = static_cast<int64_t>(wanted);
  entry_pending_ = false;
  return result;
}

int32_t SubtitleReadHandle::NextEntry() {
  if (entry_pending_) return 0;
  if (!reader_) return status::kFailure;
  const int32_t result = reader_->ReadNext(&entry_);
  entry_pending_ = result == 0;
  return result;
}

int32_t SubtitleReadHandle::ReadBlock(ContainerBlock* block) {
  if (!block) return status::kBadArgument;
  return text_output_ ? ReadTextBlock(block) : ReadBitmapBlock(block);
}

// The text with its terminator; an entry that does not fit stays for the next call.
int32_t SubtitleReadHandle::ReadTextBlock(ContainerBlock* block) {
  if (NextEntry() != 0) return status::kFailure;
  if (!block->data || block->capacity < entry_.text.size() + 1) return QVA_ERR_BLOCK_BUFFER_TOO_SMALL;
  std::memset(block->data, 0, block->capacity);
  std::memcpy(block->data, entry_.text.data(), entry_.text.size());
  block->size = static_cast<uint32_t>(entry_.text.size());
  block->kind = static_cast<uint32_t>(BlockType::kSubtitle);
  block->time = static_cast<int64_t>(entry_.start);
  block->duration = static_cast<int64_t>(entry_.end - entry_.start);
  entry_pending_ = false;
  return 0;
}

int32_t SubtitleReadHandle::ReadBitmapBlock(ContainerBlock* block) {
  const BitmapSubtitleCanvas* canvas = CanvasOf(format_);
  if (!canvas || format_.width > kMaxPictureSide || format_.height > kMaxPictureSide) {
    return QVA_ERR_BLOCK_READ_FAILURE;
  }
  const int32_t read = NextEntry();
  if (read != 0) return read;

  IndexedBitmap bitmap;
  int32_t rendered = SubtitleRenderer::kOutOfMemory;
  try {
    const std::string drawn =
        kind_ == SubtitleFileKind::kSsa ? AssDrawnText(entry_.DrawnText()) : std::string(entry_.DrawnText());
    rendered = renderer_.Render(static_cast<int>(format_.width), static_cast<int>(format_.height), drawn, &bitmap);
  } catch (const std::bad_alloc&) {
    // rendered stays kOutOfMemory
  }
  if (rendered == SubtitleRenderer::kOutOfMemory) return status::kOutOfMemory;
  if (rendered != 0) return rendered;

  BitmapSubtitleHeader header{.time_text = FormatSubtitleTimeText(entry_.start, entry_.end),
                              .palette = {{{0, 0, 0}, {0, 0, 0}, {254, 254, 254}, {254, 254, 254}}},
                              .transparency = {0x00, 0xFF, 0xFF, 0xFF}};
  std::optional<BitmapSubtitlePacket> packet;
  try {
    packet = BuildBitmapSubtitlePacket(bitmap, header, *canvas);
  } catch (const std::bad_alloc&) {
    return status::kOutOfMemory;
  }
  const size_t size = packet ? packet->size() : 0;
  if (size > 0 && (!block->data || size > block->capacity)) return QVA_ERR_BLOCK_READ_FAILURE;
  if (size > 0) std::memcpy(block->data, packet->data(), size);
  // Packet times are whole milliseconds.
  const uint64_t start = entry_.start / kHundredNsPerMs * kHundredNsPerMs;
  const uint64_t end = entry_.end / kHundredNsPerMs * kHundredNsPerMs;
  block->size = static_cast<uint32_t>(size);
  block->time = static_cast<int64_t>(start);
  block->duration = static_cast<int64_t>(end - start);
  entry_pending_ = false;
  return 0;
}

int32_t SubtitleReadHandle::GetInfo(uint32_t qid, QueryValue* value) {
  if (!value) return status::kBadArgument;
  switch (qid) {
    case QVA_QID_SUB_STREAM_FORMAT: {
      if (value->size < kFormatSize) return status::kOutOfMemory;
      uint8_t* out = RecordBuffer(value, kFormatSize);
      if (!out) return status::kBadArgument;
      std::memcpy(out, &format_, kFormatSize);
      value->size = kFormatSize;
      value->type = static_cast<uint8_t>(QueryValueType::kBuffer);
      return 0;
    }
    case QVA_QID_NUM_ACTIVE_TITLE_STREAMS:
      value->data.count = static_cast<uint16_t>(active_);
      value->size = 2;
      value->type = static_cast<uint8_t>(QueryValueType::kCount16);
      return 0;
    case QVA_QID_GET_CONTAINER_PROP: {
      uint8_t* out = RecordBuffer(value, kContainerPropSize);
      if (!out) return QVA_ERR_BUFFER_TOO_SMALL;
      std::memset(out, 0, kContainerPropSize);
      out[0] = kRecordVersion;
      StoreLe<uint32_t>(out + 4, 1);  // titles
      value->type = static_cast<uint8_t>(QueryValueType::kBuffer);
      return 0;
    }
    case QVA_QID_GET_TITLE_PROP: {
      uint8_t* out = RecordBuffer(value, kTitlePropSize);
      if (!out) return QVA_ERR_BUFFER_TOO_SMALL;
      std::memset(out, 0, kTitlePropSize);
      StoreLe<uint32_t>(out + 12, 1);  // streams of the title
      return 0;
    }
    case QVA_QID_GET_TITLE_MEDIA_PROP: {
      uint8_t* out = RecordBuffer(value, kTitleMediaPropSize);
      if (!out) return QVA_ERR_BUFFER_TOO_SMALL;
      std::memset(out, 0, kTitleMediaPropSize);
      StoreLe<uint32_t>(out + 4, 0x10000);  // one subtitle stream
      return 0;
    }
    case QVA_QID_NUM_CONTAINER_TITLE:
    case QVA_QID_NUM_TITLE_STREAMS:
    case QVA_QID_NUM_TITLEMEDIA_SUBTITLEMEDIA: value->data.count = 1; return 0;
    case QVA_QID_GET_SUBTITLE_MEDIA_PROP: {
      uint8_t* out = RecordBuffer(value, kSubtitleMediaPropSize);
      if (!out) return QVA_ERR_BUFFER_TOO_SMALL;
      std::memset(out, 0, kSubtitleMediaPropSize);
      out[0] = kRecordVersion;
      return 0;
    }
    case QVA_QID_SET_SRT_OUTPUT_TEXT: value->data.flag = text_output_ ? 1 : 0; return 0;
    case QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA_SIZE:
      if (!IsSsaFormat()) return 0;
      value->data.u32 = reader_->GetCodecPrivateDataSize();
      value->type = static_cast<uint8_t>(QueryValueType::kUInt32);
      return 0;
    case QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA: {
      if (!IsSsaFormat()) return 0;
      if (value->size == 0) return -8;
      const uint32_t size = reader_->GetCodecPrivateDataSize();
      if (value->size != size || !value->data.pointer) return status::kBadArgument;
      std::memcpy(value->data.pointer, reader_->GetCodecPrivateData(), size);
      value->type = static_cast<uint8_t>(QueryValueType::kBuffer);
      return 0;
    }
    default: return QVA_ERR_INVALID_QUERY_ID;
  }
}

int32_t SubtitleReadHandle::SetInfo(uint32_t qid, QueryValue* value) {
  if (!value) return status::kBadArgument;
  switch (qid) {
    case QVA_QID_SET_QSC_FONTFILE:
      return renderer_.SetFont(value->data.text) == SubtitleRenderer::kOk ? 0 : status::kFailure;
    case QVA_QID_SET_HTTP_AUTH: return 0;
    case QVA_QID_SET_SRT_OUTPUT_TEXT: {
      text_output_ = value->data.flag != 0;
      const int32_t opened = OpenReader();
      if (opened == status::kOutOfMemory && !reader_) text_output_ = false;
      if (opened != 0) return opened;
      if (format_.handler == 0 && format_.compression == 0) format_ = PresetFormat("QVTX");
      return 0;
    }
    case QVA_QID_SUB_STREAM_FORMAT: {
      if (value->size < kFormatSize) return status::kOutOfMemory;
      const uint8_t* in = RecordBuffer(value, kFormatSize);
      if (!in) return status::kBadArgument;
      value->size = kFormatSize;
      value->type = static_cast<uint8_t>(QueryValueType::kBuffer);
      std::memcpy(&format_, in, kFormatSize);
      const uint64_t image_size = uint64_t{format_.width} * format_.height / 2;
      format_.image_size = static_cast<uint32_t>(std::min<uint64_t>(image_size, UINT32_MAX));
      return 0;
    }
    default: return QVA_ERR_INVALID_QUERY_ID;
  }
}

}  // namespace qva
