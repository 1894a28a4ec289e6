/*
 * Collects the streams of a title, counts the chunks written to them and serializes both into the
 * AVI header. AddStream turns a format record into header records and files the stream under two
 * orders: its number over all kinds, and its index within its kind. Find and NameOf translate
 * between the two. CountChunk then advances the lengths and buffer sizes while blocks are written,
 * so a BuildHeader call reports just the chunks counted before it.
 */
#include "avi/write/avi_write_title.h"

#include <algorithm>

#include "avi/avi_fourcc_table.h"
#include "util/status.h"

namespace qva::avi {
namespace {

// The slot is the first subscript of both numbers_by_kind_ and names_, so the order here must
// match theirs; -1 marks a kind with no slot and must be checked before subscripting.
int KindSlot(BlockType kind) {
  switch (kind) {
    case BlockType::kAudio: return 0;
    case BlockType::kVideo: return 1;
    case BlockType::kSubtitle: return 2;
    default: return -1;
  }
}

// Any kind that is neither video nor audio gets the subtitle limit, so callers reject unknown
// kinds through KindSlot first.
uint32_t KindLimit(BlockType kind) {
  return kind == BlockType::kVideo   ? kMaxVideoStreams
         : kind == BlockType::kAudio ? kMaxAudioStreams
                                     : kMaxSubtitleStreams;
}

}  // namespace

int32_t AviWriteTitle::AddStream(BlockType kind, const void* format, int32_t* index) {
  const int slot = KindSlot(kind);
  if (slot < 0 || format == nullptr) return status::kBadArgument;
  if (numbers_by_kind_[slot].size() >= KindLimit(kind)) return status::kFailure;
  // The number is the stream's position in streams_ once it is pushed; Find subscripts with it, so
  // streams must not be reordered or removed.
  AviWriteStream stream{.kind = kind, .number = static_cast<uint32_t>(streams_.size())};
  switch (kind) {
    case BlockType::kVideo: {
      const auto& video = *static_cast<const VideoStreamFormat*>(format);
      stream.strh = AviStreamFormat_VideoStrhFromVideoInfo(video);
      stream.picture = AviStreamFormat_VideoBitmapInfo(video);
      break;
    }
    case BlockType::kSubtitle: {
      const auto& subtitle = *static_cast<const SubtitleStreamFormat*>(format);
      stream.strh = AviStreamFormat_VideoStrhFromVideoInfo(subtitle);
      stream.picture = AviStreamFormat_SubtitleBitmapInfo(subtitle);
      break;
    }
    default: {
      const auto& audio = *static_cast<const AudioStreamFormat*>(format);
      std::optional<WaveFormatEx> wave = AviStreamFormat_WaveFormatFromAudioInfo(audio);
      if (!wave) return status::kBadArgument;
      stream.strh = AviStreamFormat_AudioStrhFromAudioInfo(audio);
      stream.wave = std::move(*wave);
      stream.frame_wise = AviStreamFormat_IsFrameWiseAudio(audio);
      break;
    }
  }
  // Nothing is stored before this point, so a refused format leaves the title unchanged. Growing
  // the vector can invalidate pointers that Find returned earlier.
  streams_.push_back(std::move(stream));
  numbers_by_kind_[slot].push_back(streams_.back().number);
  if (index != nullptr) *index = static_cast<int32_t>(numbers_by_kind_[slot].size() - 1);
  return status::kOk;
}

// With streams added as video, audio, audio, the audio slot holds numbers 1 and 2, so audio index
// 1 yields streams_[2].
AviWriteStream* AviWriteTitle::Find(BlockType kind, int32_t index) {
  const int slot = KindSlot(kind);
  if (slot < 0 || index < 0 || static_cast<size_t>(index) >= numbers_by_kind_[slot].size()) return nullptr;
  return &streams_[numbers_by_kind_[slot][index]];
}

// Checked against the limit of the kind, not the streams present; names_ has eight places per
// kind, which covers each limit.
bool AviWriteTitle::SetName(BlockType kind, int32_t index, const StreamNameProp& name) {
  const int slot = KindSlot(kind);
  if (slot < 0 || index < 0 || uint32_t(index) >= KindLimit(kind)) return false;
  names_[slot][index] = name;
  return true;
}

// The stream must belong to this title: its number is searched for in its kind's list, and the
// position found there is the name's index.
const StreamNameProp& AviWriteTitle::NameOf(const AviWriteStream& stream) const {
  const auto& numbers = numbers_by_kind_[KindSlot(stream.kind)];
  const auto index = std::find(numbers.begin(), numbers.end(), stream.number) - numbers.begin();
  return names_[KindSlot(stream.kind)][index];
}

size_t AviWriteTitle::CountOf(BlockType kind) const {
  const int slot = KindSlot(kind);
  return slot < 0 ? 0 : numbers_by_kind_[slot].size();
}

void AviWriteTitle::CountChunk(AviWriteStream& stream, uint32_t size) {
  if (stream.kind == BlockType::kVideo) {
    ++total_frames_;
    ++stream.strh.length;
  } else if (stream.kind == BlockType::kAudio && !stream.frame_wise) {
    // Here the length counts bytes: a 4000-byte chunk adds 4000, where a frame-wise stream would
    // add 1.
    stream.strh.length += size;
  } else {
    ++stream.strh.length;
  }
  stream.strh.suggested_buffer_size = std::max(stream.strh.suggested_buffer_size, size);
  suggested_buffer_size_ = std::max(suggested_buffer_size_, size);
}

AviMainHeader AviWriteTitle::MainHeader() const {
  AviMainHeader header{.flags = kAvihFlags,
                       .total_frames = total_frames_,
                       .streams = static_cast<uint32_t>(streams_.size()),
                       .suggested_buffer_size = suggested_buffer_size_};
  for (const AviWriteStream& stream : streams_) {
    if (stream.kind != BlockType::kVideo) continue;
    const int64_t scale = stream.strh.scale;
    const int64_t rate = stream.strh.rate;
    // Rounds to the nearest microsecond: scale 1001 and rate 30000 give 1001015000 / 30000 =
    // 33367. The operands are 64-bit because the product outgrows 32 bits for larger scales. A
    // zero in either keeps the field's default.
    if (scale != 0 && rate != 0)
      header.micro_sec_per_frame = static_cast<uint32_t>((scale * 1000000 + rate / 2) / rate);
    header.width = static_cast<uint32_t>(stream.picture.width);
    header.height = static_cast<uint32_t>(stream.picture.height);
  }
  return header;
}

Bytes AviWriteTitle::BuildHeader(uint32_t riff_code, uint32_t riff_size, std::span<const Bytes> index_chunks,
                                 ByteView info) const {
  struct StrlPart {
    const AviWriteStream* stream;
    std::string strn;
    uint32_t size;
  };
  std::vector<StrlPart> parts;
  // List sizes precede their contents, so a first pass sums them. The leading 4 is the 'hdrl'
  // code, and each 'strl' adds its own chunk header below.
  uint64_t hdrl_size = 4 + kChunkHeaderSize + kAvihSize + kChunkHeaderSize + kOdmlListSize;
  for (const AviWriteStream& stream : streams_) {
    std::string strn = BuildStrnName(NameOf(stream), stream.kind);
    // Index chunks are looked up by stream number and copied in whole, so the caller must pass the
    // same sizes on both writes for the header to keep its length.
    const uint32_t room = stream.number < index_chunks.size() ? index_chunks[stream.number].size() : 0;
    const uint32_t size =
        AviStreamFormat_StrlSize(stream.kind, static_cast<uint32_t>(stream.wave.extra.size()), strn.size(), room);
    hdrl_size += kChunkHeaderSize + size;
    parts.push_back({&stream, std::move(strn), size});
  }

  Bytes out;
  out.reserve(kListHeaderSize * 2 + hdrl_size + info.size());
  AppendListHeader(out, riff_code, riff_size, fourcc::kAvi);
  AppendListHeader(out, fourcc::kList, static_cast<uint32_t>(hdrl_size), fourcc::kHdrl);
  AppendChunkHeader(out, fourcc::kAvih, kAvihSize);
  AppendAvih(out, MainHeader());
  for (const StrlPart& part : parts) {
    const AviWriteStream& stream = *part.stream;
    AppendListHeader(out, fourcc::kList, part.size, fourcc::kStrl);
    AppendChunkHeader(out, fourcc::kStrh, kStrhSize);
    AppendStrh(out, stream.strh);
    if (stream.kind == BlockType::kAudio) {
      const uint32_t strf_size = kWaveFormatSize + static_cast<uint32_t>(stream.wave.extra.size());
      AppendChunkHeader(out, fourcc::kStrf, strf_size);
      AppendWaveFormat(out, stream.wave);
      // The chunk header holds the unpadded size; the pad keeps the next chunk aligned and must
      // agree with what the computed 'strl' size allows for.
      AppendPad(out, strf_size);
    } else {
      AppendChunkHeader(out, fourcc::kStrf, kBitmapInfoSize);
      AppendBitmapInfo(out, stream.picture);
    }
    AppendChunkHeader(out, fourcc::kStrn, static_cast<uint32_t>(part.strn.size()));
    Append(out, AsBytes(part.strn));
    AppendPad(out, part.strn.size());
    if (stream.number < index_chunks.size()) Append(out, index_chunks[stream.number]);
  }
  AppendListHeader(out, fourcc::kList, kOdmlListSize, fourcc::kOdml);
  AppendChunkHeader(out, fourcc::kDmlh, kDmlhSize);
  AppendLe<uint32_t>(out, total_frames_);
  // The frame count fills the first 4 bytes of 'dmlh'; the rest is zero.
  out.resize(out.size() + kDmlhSize - 4, 0);
  // These bytes follow the 'hdrl' list and are not part of its size.
  Append(out, info);
  return out;
}

}  // namespace qva::avi
