// The module table of the raw H.264 file reader.
#include <cstring>
#include <memory>
#include <new>

#include "container/elementary/avc_reader.h"
#include "container/elementary/elementary_modules.h"
#include "container/elementary/name_ending.h"
#include "container/query_ids.h"
#include "container/result_codes.h"
#include "util/status.h"

namespace qva::elementary {
namespace {

// An unchecked cast: the handle must come from Open, and the entry points test it for null before
// they call this.
AvcReader* Reader(ModuleHandle handle) { return static_cast<AvcReader*>(handle); }

int32_t ReturnZero(const ModuleRegistration*) { return 0; }

int32_t Probe(int32_t* score, const char16_t* name, PoolHandle) {
  if (!score) return status::kFailure;
  *score = 0;
  if (!name) return status::kFailure;
  // The ending .264 has no letters, so case matters just for the other two: CLIP.H264 and clip.Avc
  // both score 100. The .h264 ending needs its own entry because the character before 264 is an h,
  // not a dot.
  if (NameEndsWith(name, {u".264"}, true) || NameEndsWith(name, {u".h264", u".avc"}, true, EndingCase::kAnyCase))
    *score = 100;
  return 0;
}

// Creates the reader but does not look for parameter sets; that is left to SetTitle, which must
// succeed before blocks can be read.
int32_t Open(ModuleHandle* out, const char16_t* name, PoolHandle) {
  if (!out || !name) return status::kBadArgument;
  utilFile* file = nullptr;
  if (utilFileOpen(name, file_flags::kRead, &file) != 0) return QVA_ERR_FILE_OPEN_FAILURE;
  uint64_t size = 0;
  // The reader needs the size to tell the end of its window from the end of the file, so a file
  // whose size is unknown is not opened.
  if (utilFileSizeByName(name, &size) != 0) {
    utilFileClose(file);
    return status::kFailure;
  }
  auto* reader = new (std::nothrow) AvcReader(file, size);
  if (!reader) {
    // The reader that would have taken over the file was not created, so the file is closed here.
    utilFileClose(file);
    return status::kOutOfMemory;
  }
  *out = reader;
  return 0;
}

int32_t Close(ModuleHandle handle) {
  if (!handle) return status::kBadArgument;
  std::unique_ptr<AvcReader> reader(Reader(handle));
  // The reader is destroyed after its Close has returned, even if that failed; the handle is dead
  // either way.
  return reader->Close();
}

int32_t SetTitle(ModuleHandle handle, int32_t title) {
  if (!handle) return status::kBadArgument;
  // Title 0 is the only one. Choosing it again is allowed: it searches for the parameter sets anew
  // and puts reading back to the start.
  if (title != 0) return status::kFailure;
  return Reader(handle)->SelectTitle();
}

int32_t SetActive(ModuleHandle handle, int32_t type, int32_t stream, int32_t flag) {
  if (!handle) return status::kBadArgument;
  if (type != int32_t(BlockType::kVideo) || stream != 0) return status::kFailure;
  Reader(handle)->active = flag != 0;
  return 0;
}

// Ignores type, stream and the active flag. If no title has been selected, ReadAccessUnit answers
// with the nonfatal warning by itself.
int32_t ReadByStream(ModuleHandle handle, int32_t, int32_t, ContainerBlock* block) {
  if (!handle || !block) return status::kBadArgument;
  return Reader(handle)->ReadAccessUnit(*block);
}

int32_t ReadNext(ModuleHandle handle, int32_t* type, int32_t* stream, ContainerBlock* block, uintptr_t) {
  if (!handle || !type || !stream || !block) return status::kBadArgument;
  AvcReader& reader = *Reader(handle);
  // Without an active stream or a selected title no block can come, so the caller gets type 0,
  // stream -1 and a warning; the file position does not move.
  if (!reader.active || !reader.title_selected()) {
    *type = 0;
    *stream = -1;
    return QVA_WARN_NONFATAL;
  }
  *type = int32_t(BlockType::kVideo);
  *stream = 0;
  return reader.ReadAccessUnit(*block);
}

// Only the start can be reached: reading begins again with the first access unit.
int32_t SetPosition(ModuleHandle handle, int32_t, int32_t, int64_t* time) {
  if (!handle || !time) return status::kBadArgument;
  if (*time != 0) return status::kFailure;
  // Rewind keeps the parsed parameter sets and the title selection, so reading can go on without
  // another SetTitle.
  Reader(handle)->Rewind();
  return 0;
}

// Copies a byte string of variable length into the caller's buffer. The buffer pointer must be set
// even when there are no bytes to copy. The number copied is not returned, so the caller needs the
// matching size query.
int32_t CopyOut(QueryValue* value, const uint8_t* bytes, size_t size) {
  if (!value->data.pointer || value->size < size) return QVA_ERR_BUFFER_TOO_SMALL;
  value->type = uint8_t(QueryValueType::kBuffer);
  // A parameter set not yet read has no bytes, and may have no storage either.
  if (size > 0) std::memcpy(value->data.pointer, bytes, size);
  return 0;
}

// The index is tested before the id, so an unknown query with index 1 gives
// QVA_ERR_INVALID_STREAM. Queries answered from the parameter sets have real content only after
// SetTitle.
int32_t GetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index) {
  if (!handle || !value) return status::kBadArgument;
  AvcReader& reader = *Reader(handle);
  if (index != 0) return QVA_ERR_INVALID_STREAM;
  auto* bytes = static_cast<uint8_t*>(value->data.pointer);
  // True when the caller's buffer is missing or too small. The cases test it before they set the
  // value's type, so a refused query leaves the value unchanged.
  auto needs = [&](uint32_t size) { return !bytes || value->size < size; };
  switch (qid) {
    case QVA_QID_NUM_CONTAINER_TITLE:
    case QVA_QID_NUM_TITLE_STREAMS:
    case QVA_QID_NUM_TITLEMEDIA_VIDEOMEDIA: value->data.count = 1; return 0;
    case QVA_QID_CONTAINER_TITLE_ID: value->data.u32 = 0; return 0;
    case QVA_QID_GET_FILE_SIZE:
      value->type = uint8_t(QueryValueType::kUInt64);
      value->data.u64 = reader.file_size();
      return 0;
    case QVA_QID_FILE_POSITION:
      value->type = uint8_t(QueryValueType::kUInt64);
      value->data.u64 = reader.file_position();
      return 0;
    case QVA_QID_GET_CONTAINER_PROP:
      if (needs(12)) return QVA_ERR_BUFFER_TOO_SMALL;
      value->type = uint8_t(QueryValueType::kBuffer);
      bytes[0] = 16;
      StoreLe<uint32_t>(bytes + 4, 1);
      StoreLe<uint32_t>(bytes + 8, 0);
      return 0;
    case QVA_QID_GET_TITLE_PROP:
      if (needs(24)) return QVA_ERR_BUFFER_TOO_SMALL;
      value->type = uint8_t(QueryValueType::kBuffer);
      // Sets the word at offset 12 to 1 and those at 4, 8, 16 and 20 to 0; the first four bytes
      // are not written.
      for (uint32_t word = 1; word <= 5; ++word) StoreLe<uint32_t>(bytes + 4 * word, word == 3 ? 1 : 0);
      return 0;
    case QVA_QID_GET_TITLE_MEDIA_PROP:
      if (needs(8)) return QVA_ERR_BUFFER_TOO_SMALL;
      value->type = uint8_t(QueryValueType::kBuffer);
      StoreLe<uint16_t>(bytes + 2, 1);
      StoreLe<uint16_t>(bytes + 4, 0);
      StoreLe<uint16_t>(bytes + 6, 0);
      return 0;
    case QVA_QID_GET_VIDEO_MEDIA_PROP:
      if (needs(8)) return QVA_ERR_BUFFER_TOO_SMALL;
      value->type = uint8_t(QueryValueType::kBuffer);
      StoreLe<uint32_t>(bytes, 16);
      StoreLe<uint32_t>(bytes + 4, 2);
      return 0;
    case QVA_QID_VID_STREAM_FORMAT: {
      if (needs(sizeof(VideoStreamFormat))) return QVA_ERR_BUFFER_TOO_SMALL;
      VideoStreamFormat format;
      std::memcpy(&format, bytes, sizeof format);
      // Works on a local copy, so fields that FillFormat does not set keep the caller's values and
      // an error, such as an invalid aspect ratio code, leaves the caller's buffer untouched.
      if (int32_t e = reader.FillFormat(format); e != 0) return e;
      value->type = uint8_t(QueryValueType::kBuffer);
      std::memcpy(bytes, &format, sizeof format);
      return 0;
    }
    case QVA_QID_VIDEO_CODEC_PRIVATE_DATA_SIZE:
      // Builds the whole record to measure it, so the size matches what the data query copies.
      // With an SPS of 20 bytes and a PPS of 4 it is 6 + 2 + 20 + 1 + 2 + 4 = 35.
      value->data.u32 = static_cast<uint32_t>(reader.DecoderConfiguration().size());
      return 0;
    case QVA_QID_VIDEO_CODEC_PRIVATE_DATA: {
      // The record is a temporary built for this call; the named variable keeps its bytes alive
      // until CopyOut has finished.
      Bytes record = reader.DecoderConfiguration();
      return CopyOut(value, record.data(), record.size());
    }
    // The stored units include the NAL header byte but not the start code, so these sizes and the
    // data below leave the start code out.
    case QVA_QID_SPS_SIZE: value->data.u32 = static_cast<uint32_t>(reader.sps_nal().size()); return 0;
    case QVA_QID_PPS_SIZE: value->data.u32 = static_cast<uint32_t>(reader.pps_nal().size()); return 0;
    case QVA_QID_SPS_DATA: return CopyOut(value, reader.sps_nal().data(), reader.sps_nal().size());
    case QVA_QID_PPS_DATA: return CopyOut(value, reader.pps_nal().data(), reader.pps_nal().size());
    default: return QVA_ERR_INVALID_QUERY_ID;
  }
}

const ModuleInfo kAvcReadInfo{{1, 0, 1, 0, 0, 1}, u".h264, .264, .avc", u"AVC read module."};

// A read module: the slots for creating and writing a container are not assigned and keep their
// empty default.
ModuleFunctionTable MakeTable() {
  ModuleFunctionTable t{};
  t.InitModule = ReturnZero;
  t.GetModuleInfo = [] { return &kAvcReadInfo; };
  t.ProbeContainer = Probe;
  t.OpenContainer = Open;
  t.CloseContainer = Close;
  t.SetTitle = SetTitle;
  t.GetInfo = GetInfo;
  t.SetPosition = SetPosition;
  t.SetTitleActiveStream = SetActive;
  t.ReadNextBlock = ReadNext;
  t.ReadNextBlockByStream = ReadByStream;
  return t;
}

const ModuleFunctionTable kAvcRead = MakeTable();
const ModuleMenuTable kEmptyMenu{};

}  // namespace
}  // namespace qva::elementary

const ModuleDescriptor* AvcReadModuleDescriptor() {
  // The static is built on the first call and lives until the program ends, so callers may keep
  // the pointer and must not free it.
  static const ModuleDescriptor d{int32_t(ModuleId::kAvcRead), &qva::elementary::kAvcReadInfo,
                                  &qva::elementary::kAvcRead};
  return &d;
}

const ModuleMenuDescriptor* AvcReadMenuDescriptor() {
  static const ModuleMenuDescriptor d{int32_t(ModuleId::kAvcRead), &qva::elementary::kEmptyMenu, 0};
  return &d;
}
