// The parts of AviWriter shared by both forms (header, JUNK and movi list, data chunks, idx1) and the AVI 1.0 form
// of a title or menu-media section.
#include <algorithm>

#include "avi/avi_fourcc_table.h"
#include "avi/menu/menu_riff.h"
#include "avi/write/avi_writer.h"
#include "util/status.h"

namespace qva::avi {
namespace {

// The largest size field of a RIFF, whose total length is then that plus 8.
constexpr uint64_t kMaxRiffSize = UINT32_MAX;

}  // namespace

int32_t AviWriter::WriteNextBlock(int32_t kind, int32_t index, const ContainerBlock* block) {
  if (unit_ == Unit::kNone) return status::kFailure;
  return WriteBlock(kind, index, block);
}

int32_t AviWriter::WriteNextMenuMediaBlock(int32_t kind, int32_t index, const ContainerBlock* block) {
  if (unit_ != Unit::kSection) return status::kFailure;
  return WriteBlock(kind, index, block);
}

int32_t AviWriter::WriteBlock(int32_t kind, int32_t index, const ContainerBlock* block) {
  if (block == nullptr || (block->data == nullptr && block->size > 0)) return status::kBadArgument;
  AviWriteStream* stream = title_.Find(static_cast<BlockType>(kind), index);
  if (stream == nullptr) return status::kFailure;
  if (!out_.attached()) return status::kBadArgument;
  return odml() ? WriteOdmlBlock(*stream, *block) : WriteClassicBlock(*stream, *block);
}

Bytes AviWriter::HeaderBytes(uint32_t riff_size) const {
  const uint32_t riff_code = unit_ == Unit::kSection ? fourcc::kMrif : fourcc::kRiff;
  if (!odml()) return title_.BuildHeader(riff_code, riff_size, {}, {});
  return title_.BuildHeader(riff_code, riff_size, IndexChunks(), InfoList());
}

uint64_t AviWriter::IndexRoom() const {
  const AviIndexForm form = settings_.index_form();
  const uint64_t per_stream = form.super_index      ? AviSuperIndex_ChunkSize(settings_.super_entries)
                              : form.strl_std_index ? AviStdIndex_ChunkSize(settings_.std_entries)
                                                    : 0;
  return per_stream * title_.streams().size();
}

int32_t AviWriter::WriteHeaderAndMovi() {
  // The index room in the 'strl' lists must leave a header that a RIFF can hold.
  if (odml() && IndexRoom() > kMaxRiffSize) return status::kFailure;
  if (odml()) CreateOdmlIndexes();
  Bytes bytes = HeaderBytes(0);
  if (bytes.size() > kMaxRiffSize) return status::kFailure;
  header_size_ = bytes.size();
  // JUNK up to the next multiple of 2048, so that the movi list is aligned; a JUNK chunk needs its 8-byte header,
  // so a gap shorter than that grows by 2048.
  const uint64_t header_end = title_.riff_start + bytes.size();
  uint64_t junk = kMoviAlignment - header_end % kMoviAlignment;
  if (junk < kChunkHeaderSize) junk += kMoviAlignment;
  AppendChunkHeader(bytes, fourcc::kJunk, static_cast<uint32_t>(junk - kChunkHeaderSize));
  bytes.resize(bytes.size() + junk - kChunkHeaderSize, 0);
  title_.movi_start = title_.riff_start + bytes.size();
  AppendListHeader(bytes, fourcc::kList, 0, fourcc::kMovi);
  if (const int32_t result = out_.WriteAt(title_.riff_start, bytes); result != 0) return result;
  write_pos_ = title_.riff_start + bytes.size();
  title_.movi_payload = 0;
  headers_written_ = true;
  segment_count_ = 0;
  segment_start_ = title_.riff_start;
  blocks_in_segment_ = 0;
  index_shortfall_told_ = false;
  return status::kOk;
}

int32_t AviWriter::RewriteHeader(uint32_t riff_size) {
  const Bytes bytes = HeaderBytes(riff_size);
  if (bytes.size() != header_size_) return status::kFailure;
  return out_.WriteAt(title_.riff_start, bytes);
}

int32_t AviWriter::WriteChunk(AviWriteStream& stream, const ContainerBlock& block, uint32_t* chunk_id) {
  const std::optional<uint32_t> id = AviStreamFormat_MakeChunkId(stream.kind, stream.number, order_flag());
  if (!id) return status::kFailure;
  uint8_t header[kChunkHeaderSize];
  StoreLe<uint32_t>(header, *id);
  StoreLe<uint32_t>(header + 4, block.size);
  const uint64_t at = write_pos_;
  if (int32_t result = out_.WriteAt(at, header); result != 0) return result;
  if (int32_t result = out_.WriteAt(at + kChunkHeaderSize, ByteView(block.data, block.size)); result != 0)
    return result;
  if (block.size & 1) {
    constexpr uint8_t kPad[1] = {0};
    if (int32_t result = out_.WriteAt(at + kChunkHeaderSize + block.size, kPad); result != 0) return result;
  }
  const uint64_t length = kChunkHeaderSize + EvenUp(block.size);
  write_pos_ += length;
  title_.movi_payload += length;
  title_.CountChunk(stream, block.size);
  *chunk_id = *id;
  return status::kOk;
}

void AviWriter::ReserveIdx1() {
  // Reserved ahead so that the entry of a chunk once written can always be stored.
  if (title_.idx1.size() == title_.idx1.capacity())
    title_.idx1.reserve(std::max<size_t>(4096, 2 * title_.idx1.capacity()));
}

int32_t AviWriter::WriteIdx1() {
  Bytes bytes;
  bytes.reserve(kChunkHeaderSize + kIdx1EntrySize * title_.idx1.size());
  AppendChunkHeader(bytes, order_flag() ? fourcc::kMenuIdx1 : fourcc::kIdx1,
                    static_cast<uint32_t>(kIdx1EntrySize * title_.idx1.size()));
  for (const Idx1Entry& entry : title_.idx1) AppendIdx1Entry(bytes, entry);
  if (const int32_t result = out_.WriteAt(write_pos_, bytes); result != 0) return result;
  write_pos_ += bytes.size();
  return status::kOk;
}

int32_t AviWriter::WriteClassicBlock(AviWriteStream& stream, const ContainerBlock& block) {
  if (!headers_written_) {
    if (const int32_t result = WriteHeaderAndMovi(); result != 0) return result;
  }
  // Refuse a block that would carry the RIFF (with its idx1) past what 32-bit sizes and offsets can describe, so
  // that the title can still be finished into a valid file.
  const uint64_t riff_end =
      write_pos_ + kChunkHeaderSize + EvenUp(block.size) + kChunkHeaderSize + kIdx1EntrySize * (title_.idx1.size() + 1);
  const uint64_t riff_size = riff_end - title_.riff_start - kChunkHeaderSize;
  if (riff_size > kMaxRiffSize) return status::kWriteFailure;
  if (unit_ == Unit::kSection && menu_total_ + riff_size > kMaxRiffSize) return status::kWriteFailure;
  ReserveIdx1();
  const uint64_t at = write_pos_;
  uint32_t id = 0;
  if (const int32_t result = WriteChunk(stream, block, &id); result != 0) return result;
  title_.idx1.push_back({.chunk_id = id,
                         .flags = IndexFlags(stream, block.flags),
                         .offset = static_cast<uint32_t>(at - title_.movi_start - kChunkHeaderSize),
                         .size = block.size});
  return status::kOk;
}

int32_t AviWriter::FinishClassic() {
  if (!headers_written_) {
    // A title without blocks still gets its header and an empty movi list.
    if (const int32_t result = WriteHeaderAndMovi(); result != 0) return result;
  }
  const uint64_t movi_end = write_pos_;
  if (const int32_t result = WriteIdx1(); result != 0) return result;
  const uint64_t riff_size = write_pos_ - title_.riff_start - kChunkHeaderSize;
  if (const int32_t result = RewriteHeader(static_cast<uint32_t>(riff_size)); result != 0) return result;
  Bytes movi;
  AppendListHeader(movi, fourcc::kList, static_cast<uint32_t>(movi_end - title_.movi_start - kChunkHeaderSize),
                   fourcc::kMovi);
  if (const int32_t result = out_.WriteAt(title_.movi_start, movi); result != 0) return result;
  if (unit_ == Unit::kSection) {
    menu_total_ += riff_size + kChunkHeaderSize;
    if (const int32_t result = out_.WriteAt(*menu_pos_, MenuRiffHeaders(menu_total_)); result != 0) return result;
  }
  return status::kOk;
}

int32_t AviWriter::FinishTitle() {
  if (unit_ != Unit::kTitle) return status::kFailure;
  const int32_t result = odml() ? FinishOdml() : FinishClassic();
  if (result != 0) return result;
  title_.idx1 = {};
  indexes_.clear();
  unit_ = Unit::kNone;
  headers_written_ = false;
  return status::kOk;
}

int32_t AviWriter::FinishMenuMedia() {
  if (unit_ != Unit::kSection) return status::kFailure;
  if (const int32_t result = FinishClassic(); result != 0) return result;
  title_.idx1 = {};
  unit_ = Unit::kNone;
  headers_written_ = false;
  return status::kOk;
}

}  // namespace qva::avi
