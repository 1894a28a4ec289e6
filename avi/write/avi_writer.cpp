#include "avi/write/avi_writer.h"

#include <algorithm>

#include "avi/avi_fourcc_table.h"
#include "avi/menu/menu_riff.h"
#include "container/query_ids.h"
#include "util/status.h"

namespace qva::avi {
namespace {

constexpr IoStreamKind kFileKind = IoStreamKind::kFileStream;
// Texts of the INFO list are kept to the size of the field that carries them.
constexpr size_t kMaxInfoText = 256;

constexpr std::string_view kProfileNames[] = {"Wren", "Sparrow", "Heron", "Osprey", "Condor"};

// The low byte of each UTF-16 unit, up to the terminator or the limit.
std::string Narrow(const char16_t* text) {
  std::string narrow;
  for (size_t i = 0; i < kMaxInfoText && text[i] != 0; ++i) narrow.push_back(static_cast<char>(text[i] & 0xFF));
  return narrow;
}

void Answer(QueryValue* value, uint32_t qid, uint64_t number) {
  value->type = static_cast<uint8_t>(qid & 0xF);
  value->size = 8;
  value->data.u64 = number;
}

void AnswerU32(QueryValue* value, uint32_t qid, uint32_t number) {
  value->type = static_cast<uint8_t>(qid & 0xF);
  value->size = 4;
  value->data.u64 = number;
}

void AnswerRecord(QueryValue* value, uint32_t qid, InterleaveInfo* record) {
  value->type = static_cast<uint8_t>(qid & 0xF);
  value->size = sizeof(InterleaveInfo);
  value->data.pointer = record;
}

}  // namespace

AviWriter::AviWriter(AviWriteVersion version) : version_(version) { audio_interleave_.fill(byte_audio_interleave_); }

int32_t AviWriter::CreateFile(const char16_t* name, PoolHandle ctx) {
  ctx_ = ctx;
  return name == nullptr ? status::kOk : UseFile(name, ctx);
}

int32_t AviWriter::UseFile(const char16_t* name, PoolHandle ctx) {
  IoStream* stream = nullptr;
  if (const int32_t result = IoStream_CreateWriter(&stream, int32_t(kFileKind), ctx); result != 0) return result;
  if (const int32_t result = IoStream_CreateFile(stream, name); result != 0) {
    IoStream_FreeWriter(stream);
    return result;
  }
  out_.Attach(stream, false, 0, 0);
  return status::kOk;
}

int32_t AviWriter::AttachHost(bufstream_tt* host, PoolHandle ctx) {
  ctx_ = ctx;
  if (host == nullptr) return status::kBadArgument;
  IoStream* stream = nullptr;
  if (const int32_t result = IoStream_CreateWriter(&stream, int32_t(IoStreamKind::kHostStream), ctx); result != 0)
    return result;
  if (const int32_t result = IoStream_Attach(stream, host); result != 0) {
    IoStream_FreeWriter(stream);
    return result;
  }
  out_.Attach(stream, true, 0, 0);
  return status::kOk;
}

int32_t AviWriter::OpenReadWrite(const char16_t* name, PoolHandle ctx) {
  ctx_ = ctx;
  if (name == nullptr) return status::kBadArgument;
  // Walk the top-level RIFFs for a RIFF 'META' before the file is opened for writing.
  IoStream* reader = nullptr;
  if (const int32_t result = IoStream_Create(&reader, int32_t(kFileKind), ctx, 0, 0); result != 0) return result;
  int32_t result = IoStream_Open(reader, name);
  uint64_t size = 0;
  if (result == 0) {
    QueryValue value{.type = uint8_t(QueryValueType::kUInt64), .size = 8};
    result = IoStream_Query(reader, stream_qid::kGetFileSize, &value);
    size = value.data.u64;
  }
  for (uint64_t at = 0; result == 0 && at + kListHeaderSize <= size;) {
    uint8_t header[kListHeaderSize];
    uint32_t done = 0;
    int64_t reached = 0;
    if (IoStream_Seek(reader, static_cast<int64_t>(at), 0, &reached) != 0 ||
        IoStream_Read(reader, header, sizeof header, &done, 1) != 0 || done != sizeof header)
      break;
    const uint64_t next = at + kChunkHeaderSize + LoadLe<uint32_t>(header + 4);
    if (LoadLe<uint32_t>(header + 8) == fourcc::kMeta) {
      meta_pos_ = at;
      meta_region_end_ = std::min(next, size);
      break;
    }
    at = next;
  }
  IoStream_Close(reader);
  IoStream_Free(reader);
  if (result != 0) return result;

  IoStream* stream = nullptr;
  if (result = IoStream_CreateWriter(&stream, int32_t(kFileKind), ctx); result != 0) return result;
  if (result = IoStream_SlotOpen(stream, name, 1); result != 0) {
    IoStream_FreeWriter(stream);
    return result;
  }
  // Opening leaves the stream at the start of the file.
  out_.Attach(stream, false, size, 0);
  write_pos_ = size;
  return status::kOk;
}

int32_t AviWriter::Close() { return out_.Close(); }

int32_t AviWriter::AddTitle(int32_t* id) {
  // A title whose blocks have begun is finished first; starting another would write over it.
  if (headers_written_) return status::kFailure;
  title_ = AviWriteTitle();
  ++title_count_;
  write_pos_ = out_.end();
  title_.riff_start = write_pos_;
  unit_ = Unit::kTitle;
  audio_interleave_.fill(byte_audio_interleave_);
  if (id != nullptr) *id = static_cast<int32_t>(title_count_ - 1);
  return status::kOk;
}

int32_t AviWriter::AddStream(int32_t kind, const void* format, int32_t* index) {
  const BlockType type = static_cast<BlockType>(kind);
  if (type != BlockType::kAudio && type != BlockType::kVideo && type != BlockType::kSubtitle) return status::kOk;
  // The header is sized for the streams it was first written with.
  if (unit_ == Unit::kNone || headers_written_) return status::kFailure;
  int32_t within_kind = 0;
  if (const int32_t result = title_.AddStream(type, format, &within_kind); result != 0) return result;
  if (type == BlockType::kAudio) {
    // A frame-wise stream must reach the writer one frame per block.
    audio_interleave_[within_kind].fixed = title_.Find(type, within_kind)->frame_wise ? 1 : 0;
  }
  if (index != nullptr) *index = within_kind;
  return status::kOk;
}

int32_t AviWriter::AddMenu(uint32_t size, const uint8_t* menu) {
  if (headers_written_) return status::kFailure;
  if (menu == nullptr && size > 0) return status::kBadArgument;
  if (!out_.attached()) return status::kBadArgument;
  const uint64_t start = out_.end();
  const uint64_t total = kMenuBytesOffset + EvenUp(size);
  if (total - kChunkHeaderSize > UINT32_MAX) return status::kBadArgument;
  Bytes bytes = MenuRiffHeaders(total);
  Append(bytes, ByteView(menu, size));
  AppendPad(bytes, size);
  if (const int32_t result = out_.WriteAt(start, bytes); result != 0) return result;
  title_ = AviWriteTitle();
  menu_pos_ = start;
  menu_total_ = total;
  menu_bytes_ = size;
  ++menu_sections_;
  unit_ = Unit::kNone;
  write_pos_ = start + total;
  return status::kOk;
}

int32_t AviWriter::AddMenuMedia() {
  if (headers_written_) return status::kFailure;
  // Sections lie inside LIST 'QVNU', so they must follow the menu RIFF directly.
  if (!menu_pos_ || *menu_pos_ + menu_total_ != out_.end()) return status::kFailure;
  title_ = AviWriteTitle();
  write_pos_ = *menu_pos_ + menu_total_;
  title_.riff_start = write_pos_;
  ++menu_sections_;
  unit_ = Unit::kSection;
  return status::kOk;
}

int32_t AviWriter::SetInfo(uint32_t qid, const QueryValue* value, int32_t index) {
  const bool avi2 = version_ == AviWriteVersion::kAvi2;
  switch (qid) {
    case QVA_QID_SET_AVI_RIFF_SIZE:
    case QVA_QID_SET_AVIX_STEP_SIZE:
    case QVA_QID_SET_INDX_TYPE:
    case QVA_QID_SET_STD_INDEX_NUM_ENTRIES:
    case QVA_QID_SET_INDX_GAP:
    case QVA_QID_SET_INDEX_POS:
    case QVA_QID_SET_SUPER_INDEX_NUM_ENTRIES:
    case QVA_QID_SET_TOOL_VERSION:
    case QVA_QID_PROFILE_NAME:
      if (!avi2) return status::kOk;
      break;
    case QVA_QID_SET_FILE_NAME:
    case QVA_QID_VID_STREAM_FORMAT:
    case QVA_QID_AUD_STREAM_FORMAT:
    case QVA_QID_SUB_STREAM_FORMAT:
    case QVA_QID_SET_VID_STREAMNAME_PROP:
    case QVA_QID_SET_AUD_STREAMNAME_PROP:
    case QVA_QID_SET_SUB_STREAMNAME_PROP:
    case QVA_QID_METADATA_BITSTREAM:
    case kQidPatchMenuData: break;
    default: return status::kOk;
  }
  if (value == nullptr) return status::kBadArgument;
  switch (qid) {
    case QVA_QID_SET_FILE_NAME:
      if (value->data.text == nullptr) return status::kBadArgument;
      // Only an output that holds nothing yet may be replaced.
      if (out_.attached() && out_.end() > 0) return status::kFailure;
      if (const int32_t result = out_.Close(); result != 0) return result;
      return UseFile(value->data.text, ctx_);
    case QVA_QID_VID_STREAM_FORMAT: return AddStream(int32_t(BlockType::kVideo), value->data.pointer, nullptr);
    case QVA_QID_AUD_STREAM_FORMAT: return AddStream(int32_t(BlockType::kAudio), value->data.pointer, nullptr);
    case QVA_QID_SUB_STREAM_FORMAT: return AddStream(int32_t(BlockType::kSubtitle), value->data.pointer, nullptr);
    case QVA_QID_SET_VID_STREAMNAME_PROP: return SetStreamName(BlockType::kVideo, *value, index);
    case QVA_QID_SET_AUD_STREAMNAME_PROP: return SetStreamName(BlockType::kAudio, *value, index);
    case QVA_QID_SET_SUB_STREAMNAME_PROP: return SetStreamName(BlockType::kSubtitle, *value, index);
    case QVA_QID_METADATA_BITSTREAM: return WriteMeta(*value);
    case kQidPatchMenuData: return PatchMenu(*value);
    case QVA_QID_SET_AVI_RIFF_SIZE:
    case QVA_QID_SET_AVIX_STEP_SIZE:
    case QVA_QID_SET_INDX_TYPE:
    case QVA_QID_SET_STD_INDEX_NUM_ENTRIES:
    case QVA_QID_SET_INDX_GAP:
    case QVA_QID_SET_INDEX_POS:
    case QVA_QID_SET_SUPER_INDEX_NUM_ENTRIES: return SetOdmlSetting(qid, *value);
    case QVA_QID_SET_TOOL_VERSION:
    case QVA_QID_PROFILE_NAME: return SetText(qid, *value);
    default: return status::kOk;
  }
}

int32_t AviWriter::SetStreamName(BlockType kind, const QueryValue& value, int32_t index) {
  if (value.size != sizeof(StreamNameProp)) return status::kFailure;
  if (value.data.pointer == nullptr) return status::kBadArgument;
  AviWriteStream* stream = title_.Find(kind, index);
  // The 'strn' text is part of a header that is already sized once blocks have begun.
  if (stream == nullptr || headers_written_) return status::kFailure;
  stream->name = *static_cast<const StreamNameProp*>(value.data.pointer);
  return status::kOk;
}

int32_t AviWriter::SetOdmlSetting(uint32_t qid, const QueryValue& value) {
  const uint32_t word = value.data.u32;
  const bool shapes_header = qid == QVA_QID_SET_INDX_TYPE || qid == QVA_QID_SET_STD_INDEX_NUM_ENTRIES ||
                             qid == QVA_QID_SET_SUPER_INDEX_NUM_ENTRIES;
  if (shapes_header && headers_written_) return status::kFailure;
  switch (qid) {
    case QVA_QID_SET_AVI_RIFF_SIZE: settings_.riff_size = word; break;
    case QVA_QID_SET_AVIX_STEP_SIZE: settings_.avix_step = word; break;
    case QVA_QID_SET_INDX_TYPE:
      // Another type would leave the title without any index.
      if (word > uint32_t(AviIndexType::kSuperAndIdx1)) return status::kBadArgument;
      settings_.index_type = static_cast<AviIndexType>(word);
      break;
    case QVA_QID_SET_STD_INDEX_NUM_ENTRIES:
      if (word == 0 || AviStdIndex_ChunkSize(word) > UINT32_MAX) return status::kBadArgument;
      settings_.std_entries = word;
      break;
    case QVA_QID_SET_INDX_GAP: settings_.index_gap = word; break;
    case QVA_QID_SET_INDEX_POS: settings_.index_position = word; break;
    case QVA_QID_SET_SUPER_INDEX_NUM_ENTRIES:
      if (word == 0 || AviSuperIndex_ChunkSize(word) > UINT32_MAX) return status::kBadArgument;
      settings_.super_entries = word;
      break;
  }
  return status::kOk;
}

int32_t AviWriter::SetText(uint32_t qid, const QueryValue& value) {
  if (value.data.text == nullptr) return status::kBadArgument;
  if (headers_written_) return status::kFailure;  // the INFO list is sized already
  std::string text = Narrow(value.data.text);
  if (qid == QVA_QID_SET_TOOL_VERSION) {
    tool_version_ = std::move(text);
    return status::kOk;
  }
  if (std::find(std::begin(kProfileNames), std::end(kProfileNames), text) == std::end(kProfileNames))
    return status::kFailure;
  profile_ = std::move(text);
  return status::kOk;
}

int32_t AviWriter::WriteMeta(const QueryValue& value) {
  const auto* blocks = static_cast<const AviMetadataBlocks*>(value.data.pointer);
  if (blocks == nullptr) return status::kBadArgument;
  if ((blocks->first == nullptr && blocks->first_size > 0) || (blocks->second == nullptr && blocks->second_size > 0))
    return status::kBadArgument;
  if (!out_.attached()) return status::kBadArgument;
  // An open title or section would be written over it.
  if (unit_ != Unit::kNone) return status::kFailure;
  const uint64_t old_end = out_.end();
  // Replacing a RIFF 'META' is safe only when nothing follows it.
  if (meta_pos_ && meta_region_end_ < old_end) return status::kFailure;
  const Bytes riff =
      MetaRiff(ByteView(blocks->first, blocks->first_size), ByteView(blocks->second, blocks->second_size));
  if (riff.size() - kChunkHeaderSize > UINT32_MAX) return status::kBadArgument;
  const uint64_t at = meta_pos_.value_or(old_end);
  if (const int32_t result = out_.WriteAt(at, riff); result != 0) return result;
  // A shorter RIFF over a longer one leaves no old bytes behind it.
  if (at + riff.size() < old_end) {
    if (const int32_t result = out_.WriteZerosAt(at + riff.size(), old_end - at - riff.size()); result != 0)
      return result;
  }
  write_pos_ = out_.end();
  // A host stream cannot be read back, so its RIFF 'META' is never found again: each one goes to the end.
  if (!out_.host()) {
    meta_pos_ = at;
    meta_region_end_ = out_.end();
  }
  return status::kOk;
}

int32_t AviWriter::PatchMenu(const QueryValue& value) {
  if (!menu_pos_ || value.data.pointer == nullptr || value.size > menu_bytes_) return status::kBadArgument;
  return out_.WriteAt(*menu_pos_ + kMenuBytesOffset,
                      ByteView(static_cast<const uint8_t*>(value.data.pointer), value.size));
}

int32_t AviWriter::GetInfo(uint32_t qid, QueryValue* value, int32_t index) {
  if (value == nullptr) return status::kBadArgument;
  if (version_ == AviWriteVersion::kAvi2) {
    switch (qid) {
      case QVA_QID_GET_AVI_RIFF_SIZE: AnswerU32(value, qid, settings_.riff_size); return status::kOk;
      case QVA_QID_GET_AVIX_STEP_SIZE: AnswerU32(value, qid, settings_.avix_step); return status::kOk;
      case QVA_QID_GET_INDX_TYPE: AnswerU32(value, qid, uint32_t(settings_.index_type)); return status::kOk;
      case QVA_QID_GET_STD_INDEX_NUM_ENTRIES: AnswerU32(value, qid, settings_.std_entries); return status::kOk;
      case QVA_QID_GET_INDX_GAP: AnswerU32(value, qid, settings_.index_gap); return status::kOk;
      case QVA_QID_GET_INDEX_POS: AnswerU32(value, qid, settings_.index_position); return status::kOk;
      case QVA_QID_GET_SUPER_INDEX_NUM_ENTRIES: AnswerU32(value, qid, settings_.super_entries); return status::kOk;
      default: break;
    }
  }
  switch (qid) {
    case QVA_QID_INTERLEAVE_VID_INFO: AnswerRecord(value, qid, &video_interleave_); break;
    case QVA_QID_INTERLEAVE_AUD_INFO:
      AnswerRecord(value, qid,
                   index >= 0 && static_cast<size_t>(index) < audio_interleave_.size() ? &audio_interleave_[index]
                                                                                       : &byte_audio_interleave_);
      break;
    case QVA_QID_INTERLEAVE_SUB_INFO: AnswerRecord(value, qid, &subtitle_interleave_); break;
    case QVA_QID_CONTAINER_TITLE_RIFF_OFFSET: Answer(value, qid, write_pos_); break;
    case QVA_QID_METADATA_OFFSET: Answer(value, qid, meta_pos_.value_or(0)); break;
    default: break;
  }
  return status::kOk;
}

}  // namespace qva::avi
