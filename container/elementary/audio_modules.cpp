// The module tables of the MPEG audio and AC-3 file readers and writers. The writers append every block's bytes
// to the file; the readers hand out one frame per block.
#include <memory>
#include <new>
#include <span>

#include "container/elementary/ac3_format.h"
#include "container/elementary/elementary_modules.h"
#include "container/elementary/mpa_format.h"
#include "container/elementary/name_ending.h"
#include "container/query_ids.h"
#include "util/byte_order.h"

namespace qva::elementary {
namespace {

// The fixed size that a stream-format buffer must reach; SetInfo and the reader's GetInfo both
// test the caller's size against it before touching the bytes.
constexpr uint32_t kAudioFormatSize = sizeof(AudioStreamFormat);

// Score 100 for a name with one of `endings` (case counts), else 0.
int32_t ProbeEndings(int32_t* score, const char16_t* name, std::span<const std::u16string_view> endings, bool trim) {
  // Without a score pointer there is nowhere to report to, so this fails first. A null name fails
  // too, but only after the score has been set to 0.
  if (!score) return status::kFailure;
  *score = 0;
  if (!name) return status::kFailure;
  // The score is assigned, not added, so a match on more than one ending still gives 100. A name
  // that matches none is no error: the call returns 0 with a score of 0.
  for (std::u16string_view ending : endings)
    if (NameEndsWith(name, {ending}, trim)) *score = 100;
  return 0;
}

// ---- Writers ----

struct RawAudioWriteContext {
  // Stays null until Writer::Create has filled it, and Close copes with null.
  utilFile* file = nullptr;
  // Counts successful writes; a block that failed to write is not included.
  uint32_t blocks_written = 0;
  PoolHandle pool = nullptr;
};

// MpaWriter and Ac3Writer are policies for RawAudioWrite: the endings, how the file is created and
// how one block is written. They differ in which error codes reach the caller.
struct MpaWriter {
  static constexpr std::u16string_view kEndings[] = {u".mp3", u".mp2"};
  // The file layer's own code on failure.
  static int32_t Create(const char16_t* name, PoolHandle pool, utilFile** file) {
    // The truncate flag means that an existing file of this name loses its contents as soon as the
    // container is created.
    return utilFileCreateEx(name, file_flags::kReadWrite | file_flags::kTruncate, 3, file, pool);
  }
  static int32_t Write(utilFile* file, const ContainerBlock& block) {
    uint32_t done = 0;
    return utilFileWrite(file, block.data, block.size, &done);
  }
};

struct Ac3Writer {
  static constexpr std::u16string_view kEndings[] = {u".ac3"};
  static int32_t Create(const char16_t* name, PoolHandle, utilFile** file) {
    // Success needs both a zero result and a file pointer that was really set; anything else
    // becomes -3, whatever the file layer reported.
    return utilFileCreate(name, file_flags::kReadWrite | file_flags::kTruncate, 3, file) == 0 && *file ? 0 : -3;
  }
  static int32_t Write(utilFile* file, const ContainerBlock& block) {
    uint32_t done = 0;
    int32_t result = utilFileWrite(file, block.data, block.size, &done);
    // A short write counts as a failure here: with a block of 1536 bytes and 1000 written, the
    // result is kFailure even though the file layer returned 0.
    return result == 0 && done == block.size ? 0 : status::kFailure;
  }
};

// The module entry points shared by both writers. The handle given to the caller is a
// RawAudioWriteContext, created by Create and destroyed by Close; the Writer policy is bound at
// compile time, so the functions stay plain static ones that fit the function table.
template <typename Writer>
struct RawAudioWrite {
  static int32_t Probe(int32_t* score, const char16_t* name, PoolHandle) {
    return ProbeEndings(score, name, Writer::kEndings, false);
  }
  static int32_t Create(ModuleHandle* out, const char16_t* name, PoolHandle pool) {
    if (!out || !name) return status::kBadArgument;
    // Held by a unique_ptr until the file exists, so that the early returns below free the context
    // and leave *out untouched.
    auto context = std::unique_ptr<RawAudioWriteContext>(new (std::nothrow) RawAudioWriteContext{});
    if (!context) return status::kOutOfMemory;
    context->pool = pool;
    if (int32_t e = Writer::Create(name, pool, &context->file); e != 0) return e;
    *out = context.release();
    return 0;
  }
  static int32_t Close(ModuleHandle handle) {
    if (!handle) return status::kBadArgument;
    std::unique_ptr<RawAudioWriteContext> context(static_cast<RawAudioWriteContext*>(handle));
    // The context is freed on return even when closing the file fails, so the handle must not be
    // used again after either result.
    return context->file ? utilFileClose(context->file) : 0;
  }
  // The type and stream arguments are ignored because the file holds a single elementary stream.
  // Blocks land in the file in the order of the calls.
  static int32_t WriteNextBlock(ModuleHandle handle, int32_t, int32_t, ContainerBlock* block) {
    if (!handle || !block || !block->data) return status::kBadArgument;
    auto* context = static_cast<RawAudioWriteContext*>(handle);
    if (int32_t e = Writer::Write(context->file, *block); e != 0) return e;
    ++context->blocks_written;
    return 0;
  }
};

// Checks that the caller's stream format is an audio one but stores nothing from it: the written
// file is just the blocks' bytes and has no header to put a format in. Being independent of the
// Writer, it serves both tables.
int32_t RawAudioWrite_SetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index, QueryValue* result) {
  if (!handle || !value || !result) return status::kBadArgument;
  if (qid != QVA_QID_AUD_STREAM_FORMAT) return status::kFailure;
  if (index != 0) return QVA_ERR_INVALID_STREAM;
  if (value->type != uint8_t(QueryValueType::kBuffer)) return status::kFailure;
  // This test must come before the kind byte is read, since it guarantees that the buffer has a
  // first byte.
  if (value->size < kAudioFormatSize) return QVA_ERR_BUFFER_TOO_SMALL;
  // The first byte of a stream format tells which kind it is; a video format of sufficient size is
  // refused here.
  if (!value->data.pointer || *static_cast<const uint8_t*>(value->data.pointer) != uint8_t(StreamFormatKind::kAudio))
    return status::kFailure;
  result->type = uint8_t(QueryValueType::kInt32);
  // Clears the data word in its full 64 bits, so no old bytes remain beside the 32-bit zero.
  result->data.u64 = 0;
  return 0;
}

int32_t ReturnZero(const ModuleRegistration*) { return 0; }
// Blocks are written one after another, so a writer has no position that could be set.
int32_t RefusePosition(ModuleHandle, int32_t, int32_t, int64_t*) { return status::kFailure; }
// Streams are accepted without being looked at or recorded; WriteNextBlock does not depend on this
// call.
int32_t AcceptStream(ModuleHandle, int32_t, const void*, int32_t*) { return 0; }

// ---- Readers ----

struct MpaReader {
  using Format = MpaFormat;
  static constexpr std::u16string_view kEndings[] = {u".mp3", u".mp2"};
  static int32_t Open(const char16_t* name, PoolHandle, utilFile** file) {
    // Folds every failure of the file layer into kFailure, where the AC-3 reader answers -3.
    return utilFileOpen(name, file_flags::kRead, file) == 0 ? 0 : status::kFailure;
  }
  static int32_t Fill(AudioFrameFile<MpaFormat>& file, AudioStreamFormat& format) {
    return MpaFillAudioFormat(file, format);
  }
  // Tells ReadByStream whether to accept whatever type and stream the caller names. With true they
  // are not examined; with false, as for AC-3, they must be audio and stream 0.
  static constexpr bool kAnyStreamArgument = true;
};

struct Ac3Reader {
  using Format = Ac3Format;
  static constexpr std::u16string_view kEndings[] = {u".ac3"};
  static int32_t Open(const char16_t* name, PoolHandle pool, utilFile** file) {
    return utilFileOpenEx(name, file_flags::kRead, file, pool) == 0 && *file ? 0 : -3;
  }
  static int32_t Fill(AudioFrameFile<Ac3Format>& file, AudioStreamFormat& format) {
    return Ac3FillAudioFormat(file, format);
  }
  static constexpr bool kAnyStreamArgument = false;
};

// The module entry points shared by both readers. The handle is an AudioFrameFile for the Reader's
// format, which does the frame parsing; the functions here check arguments, choose the stream and
// translate queries.
template <typename Reader>
struct AudioRead {
  using File = AudioFrameFile<typename Reader::Format>;

  // The reader forgives trailing blanks; the writer does not.
  static int32_t Probe(int32_t* score, const char16_t* name, PoolHandle) {
    return ProbeEndings(score, name, Reader::kEndings, true);
  }
  static int32_t Open(ModuleHandle* out, const char16_t* name, PoolHandle pool) {
    if (!out || !name) return status::kBadArgument;
    utilFile* file = nullptr;
    if (int32_t e = Reader::Open(name, pool, &file); e != 0) return e;
    auto* context = new (std::nothrow) File(file);
    if (!context) {
      // No File object exists yet to take over the open file, so it has to be closed here or it
      // would leak.
      utilFileClose(file);
      return status::kOutOfMemory;
    }
    *out = context;
    return 0;
  }
  static int32_t Close(ModuleHandle handle) {
    if (!handle) return status::kBadArgument;
    std::unique_ptr<File> context(static_cast<File*>(handle));
    // The result is taken before the unique_ptr destroys the object, and the object goes away
    // whether closing succeeded or not.
    return context->Close();
  }
  static int32_t SetTitle(ModuleHandle handle, int32_t title) {
    if (!handle) return status::kBadArgument;
    // There is one title, number 0. Negative numbers are accepted as well, and nothing is changed
    // in the file object.
    return title <= 0 ? 0 : status::kFailure;
  }
  static int32_t SetActive(ModuleHandle handle, int32_t type, int32_t stream, int32_t flag) {
    if (!handle) return status::kBadArgument;
    if (type != int32_t(BlockType::kAudio) || stream != 0) return status::kFailure;
    // This flag decides whether ReadNext delivers frames; ReadByStream does not consult it.
    static_cast<File*>(handle)->active = flag != 0;
    return 0;
  }
  static int32_t ReadByStream(ModuleHandle handle, int32_t type, int32_t stream, ContainerBlock* block) {
    if (!handle) return status::kBadArgument;
    if (!Reader::kAnyStreamArgument && (type != int32_t(BlockType::kAudio) || stream != 0)) return status::kFailure;
    return static_cast<File*>(handle)->ReadFrame(block);
  }
  static int32_t ReadNext(ModuleHandle handle, int32_t* type, int32_t* stream, ContainerBlock* block, uintptr_t) {
    if (!handle || !type || !stream || !block) return status::kBadArgument;
    // With the one stream switched off there is nothing to choose from. The caller gets type 0,
    // stream -1 and a warning rather than an error, and the block is left as it was.
    if (!static_cast<File*>(handle)->active) {
      *type = 0;
      *stream = -1;
      return QVA_WARN_NONFATAL;
    }
    *type = int32_t(BlockType::kAudio);
    *stream = 0;
    return static_cast<File*>(handle)->ReadFrame(block);
  }
  // Type and stream are ignored, since the single stream's position is the position of the whole
  // file.
  static int32_t SetPosition(ModuleHandle handle, int32_t, int32_t, int64_t* time) {
    if (!handle || !time) return status::kBadArgument;
    return static_cast<File*>(handle)->SeekToTime(time);
  }
  static int32_t GetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index);
};

// Works in two stages: the row table settles whether the query is known and how large the buffer
// must be, then the switch fills in the answer. The order of the tests fixes the error: an unknown
// id is reported before a bad index, and a bad index before a small buffer.
template <typename Reader>
int32_t AudioRead<Reader>::GetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index) {
  if (!handle || !value) return status::kBadArgument;
  File& file = *static_cast<File*>(handle);
  struct Row {
    uint32_t qid;
    uint32_t buffer;  // bytes the caller's buffer must hold; 0 for a value in the data word
  };
  // A new query needs a row here and, unless its answer is a count of 1, a case in the switch. For
  // example, GET_AUDIO_MEDIA_PROP with a buffer of 1000 bytes is refused before a byte is written,
  // because its row asks for 1060.
  static constexpr Row kRows[] = {
      {QVA_QID_AUD_STREAM_FORMAT, kAudioFormatSize},
      {QVA_QID_GET_CONTAINER_PROP, 12},
      {QVA_QID_GET_TITLE_PROP, 24},
      {QVA_QID_GET_TITLE_MEDIA_PROP, 8},
      {QVA_QID_GET_AUDIO_MEDIA_PROP, 1060},
      {QVA_QID_NUM_CONTAINER_TITLE, 0},
      {QVA_QID_NUM_TITLE_STREAMS, 0},
      {QVA_QID_NUM_TITLEMEDIA_AUDIOMEDIA, 0},
      {QVA_QID_CONTAINER_TITLE_ID, 0},
  };
  const Row* row = nullptr;
  for (const Row& r : kRows)
    if (r.qid == qid) row = &r;
  if (!row) return QVA_ERR_INVALID_QUERY_ID;
  if (index != 0) return QVA_ERR_INVALID_STREAM;
  if (row->buffer != 0) {
    if (!value->data.pointer || value->size < row->buffer) return QVA_ERR_BUFFER_TOO_SMALL;
    value->type = uint8_t(QueryValueType::kBuffer);
  }
  // Meaningful for rows with a buffer size, where it was just checked; the cases that answer in
  // the data word do not use it.
  auto* bytes = static_cast<uint8_t*>(value->data.pointer);
  switch (qid) {
    case QVA_QID_AUD_STREAM_FORMAT: {
      // The format is copied in, filled and copied back, so the caller's buffer needs no
      // alignment, fields that Fill leaves alone keep the caller's values, and a failed Fill
      // leaves the buffer's bytes unchanged.
      AudioStreamFormat format;
      std::memcpy(&format, bytes, sizeof format);
      if (int32_t e = Reader::Fill(file, format); e != 0) return e;
      std::memcpy(bytes, &format, sizeof format);
      return 0;
    }
    case QVA_QID_GET_CONTAINER_PROP:
      bytes[0] = 16;
      StoreLe<uint32_t>(bytes + 4, 1);
      StoreLe<uint32_t>(bytes + 8, 0);
      return 0;
    case QVA_QID_GET_TITLE_PROP:
      // Writes the words at offsets 4 to 20: the one at 12 becomes 1 and the other four 0. The
      // first four bytes keep what the caller had there.
      for (uint32_t word = 1; word <= 5; ++word) StoreLe<uint32_t>(bytes + 4 * word, word == 3 ? 1 : 0);
      return 0;
    case QVA_QID_GET_TITLE_MEDIA_PROP:
      StoreLe<uint16_t>(bytes + 2, 0);
      // The 1 stands at offset 4 for an audio file; the H.264 reader puts it at offset 2 instead.
      StoreLe<uint16_t>(bytes + 4, 1);
      StoreLe<uint16_t>(bytes + 6, 0);
      return 0;
    case QVA_QID_GET_AUDIO_MEDIA_PROP: std::memset(bytes, 0, 1060); return 0;
    case QVA_QID_CONTAINER_TITLE_ID: value->data.u32 = 0; return 0;
    // Reached by the three count queries of the row table: one title, one stream, one audio
    // stream.
    default: value->data.count = 1; return 0;
  }
}

// Fills in the slots a reader supports; the ones not named, such as those for creating and
// writing, keep the empty default from table{}. GetModuleInfo is left to the Make functions
// because it differs per module.
template <typename Reader>
constexpr ModuleFunctionTable ReaderTable() {
  using R = AudioRead<Reader>;
  ModuleFunctionTable table{};
  table.InitModule = ReturnZero;
  table.ProbeContainer = R::Probe;
  table.OpenContainer = R::Open;
  table.CloseContainer = R::Close;
  table.SetTitle = R::SetTitle;
  table.GetInfo = R::GetInfo;
  table.SetPosition = R::SetPosition;
  table.SetTitleActiveStream = R::SetActive;
  table.ReadNextBlock = R::ReadNext;
  table.ReadNextBlockByStream = R::ReadByStream;
  return table;
}

// The writing counterpart: it has no open, read or GetInfo entries, and it takes no title.
template <typename Writer>
constexpr ModuleFunctionTable WriterTable() {
  using W = RawAudioWrite<Writer>;
  ModuleFunctionTable table{};
  table.InitModule = ReturnZero;
  table.ProbeContainer = W::Probe;
  table.CreateContainer = W::Create;
  table.CloseContainer = W::Close;
  table.SetPosition = RefusePosition;
  table.WriteNextBlock = W::WriteNextBlock;
  table.AddStream = AcceptStream;
  table.SetInfo = RawAudioWrite_SetInfo;
  return table;
}

const ModuleInfo kMpaReadInfo{{1, 0, 1, 0, 0, 1}, u".mp3, mp2", u"MPEG Layer 1/2 Layer 2/3 read module."};
const ModuleInfo kMpaWriteInfo{{0, 1, 0, 0, 0, 0}, u".mp3, mp2", u"MPEG Layer 1/2 Layer 2/3 write module."};
const ModuleInfo kAc3ReadInfo{{1, 0, 1, 0, 0, 1}, u".ac3", u"AC3 read module."};
const ModuleInfo kAc3WriteInfo{{0, 1, 0, 0, 0, 1}, u".ac3", u"AC3 write module."};

ModuleFunctionTable MakeMpaRead() {
  ModuleFunctionTable t = ReaderTable<MpaReader>();
  // A lambda without captures converts to a plain function pointer, which is what the slot holds.
  // It returns the same info object that the module's descriptor points to.
  t.GetModuleInfo = [] { return &kMpaReadInfo; };
  return t;
}
ModuleFunctionTable MakeMpaWrite() {
  ModuleFunctionTable t = WriterTable<MpaWriter>();
  t.GetModuleInfo = [] { return &kMpaWriteInfo; };
  return t;
}
ModuleFunctionTable MakeAc3Read() {
  ModuleFunctionTable t = ReaderTable<Ac3Reader>();
  t.GetModuleInfo = [] { return &kAc3ReadInfo; };
  return t;
}
ModuleFunctionTable MakeAc3Write() {
  ModuleFunctionTable t = WriterTable<Ac3Writer>();
  t.GetModuleInfo = [] { return &kAc3WriteInfo; };
  return t;
}

const ModuleFunctionTable kMpaRead = MakeMpaRead();
const ModuleFunctionTable kMpaWrite = MakeMpaWrite();
const ModuleFunctionTable kAc3Read = MakeAc3Read();
const ModuleFunctionTable kAc3Write = MakeAc3Write();
const ModuleMenuTable kEmptyMenu{};

}  // namespace
}  // namespace qva::elementary

using namespace qva::elementary;

// The descriptor is a function-local static, built on the first call, so the returned pointer
// stays valid and equal from call to call. The caller must not free it. The other descriptor
// functions work the same way.
const ModuleDescriptor* MpaReadModuleDescriptor() {
  static const ModuleDescriptor d{int32_t(ModuleId::kMpaRead), &kMpaReadInfo, &kMpaRead};
  return &d;
}
const ModuleDescriptor* MpaWriteModuleDescriptor() {
  static const ModuleDescriptor d{int32_t(ModuleId::kMpaWrite), &kMpaWriteInfo, &kMpaWrite};
  return &d;
}
const ModuleDescriptor* Ac3ReadModuleDescriptor() {
  static const ModuleDescriptor d{int32_t(ModuleId::kAc3Read), &kAc3ReadInfo, &kAc3Read};
  return &d;
}
const ModuleDescriptor* Ac3WriteModuleDescriptor() {
  static const ModuleDescriptor d{int32_t(ModuleId::kAc3Write), &kAc3WriteInfo, &kAc3Write};
  return &d;
}
// The menu descriptor carries the same id as its module. These modules have no menu functions, so
// all four share the one empty table.
const ModuleMenuDescriptor* MpaReadMenuDescriptor() {
  static const ModuleMenuDescriptor d{int32_t(ModuleId::kMpaRead), &kEmptyMenu, 0};
  return &d;
}
const ModuleMenuDescriptor* MpaWriteMenuDescriptor() {
  static const ModuleMenuDescriptor d{int32_t(ModuleId::kMpaWrite), &kEmptyMenu, 0};
  return &d;
}
const ModuleMenuDescriptor* Ac3ReadMenuDescriptor() {
  static const ModuleMenuDescriptor d{int32_t(ModuleId::kAc3Read), &kEmptyMenu, 0};
  return &d;
}
const ModuleMenuDescriptor* Ac3WriteMenuDescriptor() {
  static const ModuleMenuDescriptor d{int32_t(ModuleId::kAc3Write), &kEmptyMenu, 0};
  return &d;
}
