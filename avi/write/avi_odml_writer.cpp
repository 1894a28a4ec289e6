// The OpenDML form of an AVI 2.0 title: a first RIFF 'AVI ' of limited size, RIFF 'AVIX' segments after it, the
// standard and super indexes of every stream, and the LIST 'INFO'. Standard indexes are written out whenever one
// fills up and before each RIFF closes, so that every index lies inside the segment whose chunks it lists.
#include <algorithm>

#include "avi/avi_fourcc_table.h"
#include "avi/write/avi_writer.h"
#include "util/status.h"

namespace qva::avi {
namespace {

constexpr uint64_t kMaxRiffSize = UINT32_MAX;
constexpr uint64_t k4GiB = uint64_t(1) << 32;
constexpr std::string_view kFormatVersion = "QVA 2.0.0";

// Ticks that a chunk adds to its stream: a frame, or a byte of constant-rate audio. Subtitle durations come from
// the video's.
uint32_t ChunkTicks(const AviWriteStream& stream, uint32_t size) {
  if (stream.kind == BlockType::kVideo) return 1;
  if (stream.kind == BlockType::kAudio) return stream.frame_wise ? 1 : size;
  return 0;
}

void AppendInfoText(Bytes& out, uint32_t code, std::string_view text) {
  // The chunk holds the text rounded up to even: an odd-length text carries its terminating zero.
  AppendChunkHeader(out, code, static_cast<uint32_t>(EvenUp(text.size())));
  Append(out, AsBytes(text));
  AppendPad(out, text.size());
}

}  // namespace

void AviWriter::CreateOdmlIndexes() {
  indexes_.clear();
  for (const AviWriteStream& stream : title_.streams()) {
    OdmlStream entry{.std_index = AviStdIndex(*AviStreamFormat_MakeChunkId(stream.kind, stream.number, order_flag()))};
    // The super index names the stream as the first title does, in every title.
    if (settings_.index_form().super_index)
      entry.super_index.emplace(*AviStreamFormat_MakeChunkId(stream.kind, stream.number, false));
    indexes_.push_back(std::move(entry));
  }
}

std::vector<Bytes> AviWriter::IndexChunks() const {
  const AviIndexForm form = settings_.index_form();
  std::vector<Bytes> chunks;
  for (const OdmlStream& entry : indexes_) {
    if (form.super_index) {
      chunks.push_back(entry.super_index->ToStrlChunk(settings_.super_entries));
    } else if (form.strl_std_index) {
      chunks.push_back(entry.std_index.ToStrlChunk(settings_.std_entries));
    }
  }
  return chunks;
}

Bytes AviWriter::InfoList() const {
  Bytes body;
  AppendInfoText(body, fourcc::kIqfv, kFormatVersion);
  if (!tool_version_.empty()) AppendInfoText(body, fourcc::kIsft, tool_version_);
  if (!profile_.empty()) AppendInfoText(body, fourcc::kIqpn, profile_);
  Bytes out;
  AppendListHeader(out, fourcc::kList, static_cast<uint32_t>(4 + body.size()), fourcc::kInfo);
  Append(out, body);
  return out;
}

std::vector<uint32_t> AviWriter::FlushOrder(std::optional<uint32_t> adding) const {
  const auto holds = [&](uint32_t number) {
    return !indexes_[number].std_index.empty() || (adding && *adding == number);
  };
  std::vector<uint32_t> order;
  if (!settings_.movi_std_indexes() || std::none_of(title_.streams().begin(), title_.streams().end(),
                                                    [&](const AviWriteStream& s) { return holds(s.number); }))
    return order;
  for (const BlockType kind : {BlockType::kVideo, BlockType::kAudio, BlockType::kSubtitle}) {
    for (size_t i = 0; i < title_.CountOf(kind); ++i) {
      const uint32_t number = title_.Find(kind, int32_t(i))->number;
      if (kind == BlockType::kVideo || holds(number)) order.push_back(number);
    }
  }
  return order;
}

int32_t AviWriter::PlaceInSegment(const AviWriteStream& stream, uint32_t size) {
  // A new segment begins when the first RIFF would reach its size setting (or pass 4 GiB) with this block, or an
  // AVIX its step, by the pending size: what the segment holds with this block, counting 16 bytes of index room
  // per block and 8 per standard-index entry held. That leaves out chunk and index headers, so a RIFF that would
  // pass what its size field holds begins anew all the same. A segment takes at least one block.
  uint64_t held = 0;
  for (const OdmlStream& entry : indexes_) held += entry.std_index.count();
  const uint64_t pending =
      write_pos_ - segment_start_ + kIdx1EntrySize * uint64_t(blocks_in_segment_) + size + kStdIndexEntrySize * held;
  const bool reaches_limit = segment_count_ == 0
                                 ? pending > k4GiB || static_cast<uint32_t>(pending) >= settings_.riff_size
                                 : pending >= settings_.avix_step;
  const auto riff_size = [&] { return SegmentEndWith(stream, size) - segment_start_ - kChunkHeaderSize; };
  if (blocks_in_segment_ > 0 && (reaches_limit || riff_size() > kMaxRiffSize)) {
    if (const int32_t result = BeginSegment(); result != 0) return result;
  }
  return riff_size() > kMaxRiffSize ? status::kWriteFailure : status::kOk;
}

uint64_t AviWriter::SegmentEndWith(const AviWriteStream& stream, uint32_t size) const {
  // The segment's end should it take this block and close: the chunk, the standard indexes written before the
  // close, and the idx1 (the entries of the first RIFF, an empty chunk after the last AVIX).
  uint64_t end = write_pos_ + kChunkHeaderSize + EvenUp(size);
  for (const uint32_t number : FlushOrder(stream.number))
    end += AviStdIndex_ChunkSize(indexes_[number].std_index.count() + (number == stream.number ? 1 : 0));
  if (settings_.index_form().idx1) {
    end += kChunkHeaderSize + (segment_count_ == 0 ? kIdx1EntrySize * (title_.idx1.size() + 1) : 0);
  }
  return end;
}

AviWriter::StdEntry AviWriter::StdEntryOf(const OdmlStream& own, uint64_t data_at, uint32_t size) const {
  // A standard index in 'movi' is written out before its chunks leave 32-bit reach, so it always fits; the one in
  // 'strl' has the room it was given, from the first movi list on. A chunk beyond that room stays out of it (the
  // idx1 of index type 3 still lists the chunks of the first RIFF), as does one whose index chunk finds its super
  // index full: the data is kept, the index falls short.
  if (settings_.movi_std_indexes()) {
    if (!own.std_index.Fits(title_.movi_start, data_at, size)) return StdEntry::kOutOfReach;
    return own.super_index->count() >= settings_.super_entries ? StdEntry::kUnnamed : StdEntry::kListed;
  }
  if (!settings_.index_form().strl_std_index) return StdEntry::kNone;
  return own.std_index.count() < settings_.std_entries && own.std_index.Fits(title_.movi_start, data_at, size)
             ? StdEntry::kListed
             : StdEntry::kLeftOut;
}

int32_t AviWriter::WriteOdmlBlock(AviWriteStream& stream, const ContainerBlock& block) {
  if (!headers_written_) {
    if (const int32_t result = WriteHeaderAndMovi(); result != 0) return result;
  }
  settings_.index_position = 2;
  OdmlStream& own = indexes_[stream.number];
  if (const int32_t result = PlaceInSegment(stream, block.size); result != 0) return result;
  if (settings_.movi_std_indexes()) {
    const bool any_full = std::any_of(indexes_.begin(), indexes_.end(), [&](const OdmlStream& entry) {
      return entry.std_index.count() >= settings_.std_entries;
    });
    if (any_full) {
      if (const int32_t result = FlushStdIndexes(); result != 0) return result;
    }
  }
  const uint64_t data_at = write_pos_ + kChunkHeaderSize;
  const StdEntry std_entry = StdEntryOf(own, data_at, block.size);
  if (std_entry == StdEntry::kOutOfReach) return status::kFailure;
  const bool std_listed = std_entry == StdEntry::kListed || std_entry == StdEntry::kUnnamed;

  const bool idx1_entry = settings_.index_form().idx1 && segment_count_ == 0;
  if (idx1_entry) ReserveIdx1();
  if (std_listed) own.std_index.ReserveOne(settings_.std_entries);
  const uint64_t at = write_pos_;
  uint32_t id = 0;
  if (const int32_t result = WriteChunk(stream, block, &id); result != 0) return result;
  if (idx1_entry) {
    title_.idx1.push_back({.chunk_id = id,
                           .flags = IndexFlags(stream, block.flags),
                           .offset = static_cast<uint32_t>(at - title_.movi_start - kChunkHeaderSize),
                           .size = block.size});
  }
  if (std_listed) {
    own.std_index.Add(title_.movi_start, data_at, block.size, IndexFlags(stream, block.flags) & kIdx1KeyFrame);
  }
  if (own.super_index) own.super_index->AddDuration(ChunkTicks(stream, block.size));
  ++blocks_in_segment_;
  // Told once per title, as a warning: the block is written and the title goes on.
  const bool falls_short = std_entry == StdEntry::kUnnamed || std_entry == StdEntry::kLeftOut;
  if (falls_short && !index_shortfall_told_) {
    index_shortfall_told_ = true;
    return kIndexShortfall;
  }
  return status::kOk;
}

int32_t AviWriter::FlushStdIndexes() {
  // Video first (also when its index holds no entry), then audio, then subtitles; each subtitle entry carries the
  // video's duration.
  const std::vector<uint32_t> order = FlushOrder(std::nullopt);
  if (order.empty()) return status::kOk;
  Bytes chunks;
  for (const uint32_t number : order)
    Append(chunks, indexes_[number].std_index.ToChunk(AviStreamFormat_IndexChunkId(number)));
  if (const int32_t result = out_.WriteAt(write_pos_, chunks); result != 0) return result;

  if (AviWriteStream* video = title_.Find(BlockType::kVideo, 0)) {
    const uint32_t video_ticks = indexes_[video->number].super_index->pending_duration();
    for (size_t i = 0; i < title_.CountOf(BlockType::kSubtitle); ++i)
      indexes_[title_.Find(BlockType::kSubtitle, int32_t(i))->number].super_index->SetPendingDuration(video_ticks);
  }
  uint64_t at = write_pos_;
  for (const uint32_t number : order) {
    OdmlStream& entry = indexes_[number];
    const uint64_t size = AviStdIndex_ChunkSize(entry.std_index.count());
    // A full super index cannot list the chunk, which is written all the same.
    if (entry.super_index->count() < settings_.super_entries) entry.super_index->Add(at, static_cast<uint32_t>(size));
    entry.std_index.Clear();
    at += size;
  }
  write_pos_ = at;
  title_.movi_payload += chunks.size();
  return status::kOk;
}

int32_t AviWriter::BeginSegment() {
  if (const int32_t result = FlushStdIndexes(); result != 0) return result;
  const uint64_t movi_end = write_pos_;
  if (settings_.index_form().idx1 && segment_count_ == 0) {
    if (const int32_t result = WriteIdx1(); result != 0) return result;
    title_.idx1 = {};
  }
  if (const int32_t result = CloseSegment(movi_end); result != 0) return result;
  Bytes avix;
  AppendListHeader(avix, fourcc::kRiff, 0, fourcc::kAvix);
  AppendListHeader(avix, fourcc::kList, 0, fourcc::kMovi);
  if (const int32_t result = out_.WriteAt(write_pos_, avix); result != 0) return result;
  segment_start_ = write_pos_;
  title_.movi_start = write_pos_ + kListHeaderSize;
  title_.movi_payload = 0;
  write_pos_ += avix.size();
  ++segment_count_;
  blocks_in_segment_ = 0;
  return status::kOk;
}

int32_t AviWriter::CloseSegment(uint64_t movi_end) {
  Bytes bytes;
  const uint32_t riff_size = static_cast<uint32_t>(write_pos_ - segment_start_ - kChunkHeaderSize);
  const uint32_t movi_size = static_cast<uint32_t>(movi_end - title_.movi_start - kChunkHeaderSize);
  if (segment_count_ == 0) {
    first_riff_size_ = riff_size;
    AppendListHeader(bytes, fourcc::kRiff, riff_size, fourcc::kAvi);
    if (const int32_t result = out_.WriteAt(segment_start_, bytes); result != 0) return result;
    bytes.clear();
    AppendListHeader(bytes, fourcc::kList, movi_size, fourcc::kMovi);
    return out_.WriteAt(title_.movi_start, bytes);
  }
  AppendListHeader(bytes, fourcc::kRiff, riff_size, fourcc::kAvix);
  AppendListHeader(bytes, fourcc::kList, movi_size, fourcc::kMovi);
  return out_.WriteAt(segment_start_, bytes);
}

int32_t AviWriter::FinishOdml() {
  if (!headers_written_) {
    if (const int32_t result = WriteHeaderAndMovi(); result != 0) return result;
  }
  if (const int32_t result = FlushStdIndexes(); result != 0) return result;
  const uint64_t movi_end = write_pos_;
  if (settings_.index_form().idx1) {
    if (const int32_t result = WriteIdx1(); result != 0) return result;
  }
  if (const int32_t result = CloseSegment(movi_end); result != 0) return result;
  return RewriteHeader(first_riff_size_);
}

}  // namespace qva::avi
