// The RIFF structure of an AVI file: the outer RIFF and the menu RIFF at open, the AVIX segments of a title, and
// one title's headers (hdrl with avih and one strl per stream, movi, idx1, INFO). Every size is bounded by its
// parent and by the file; positions are 64-bit.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "avi/avi_fourcc_table.h"
#include "avi/menu/avi_menu_reader.h"
#include "avi/read/avi_reader.h"
#include "container/result_codes.h"
#include "util/status.h"

namespace qva::avi {
namespace {

constexpr int32_t kStrfNotFound = static_cast<int32_t>(0xC0000044u);
// The test is "less than", so a text chunk of 255 bytes is kept and one of 256 is passed over.
constexpr uint32_t kInfoTextRoom = 256;
constexpr uint32_t kMaxStrnBytes = 4096;
// Room for the fixed wave format and the longest extra data that its 16-bit size field can
// announce.
constexpr uint32_t kMaxStrfBytes = kWaveFormatSize + 0xFFFF;
constexpr uint32_t kOdmlHeaderSize = 32;

// The end of a chunk's data, clamped to its parent's end.
uint64_t DataEnd(const RiffHeader& header, uint64_t parent_end) {
  // The pad byte is not counted. A chunk at 100 with size 50 ends at 158, or at 150 if its parent
  // ends there.
  return std::min(header.position + 8 + uint64_t(header.size), parent_end);
}

// The text of a chunk up to its first zero byte.
std::string TextOf(const std::vector<uint8_t>& bytes) {
  const auto zero = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return std::string(bytes.begin(), zero);
}

// What the chunks of one 'strl' have told so far.
struct StrlParts {
  std::optional<AviStreamHeader> strh;
  // Kept apart from `stream`, which stays empty when a strf was read but its stream is beyond the
  // kept limits.
  bool have_strf = false;
  std::optional<AviStream> stream;  // the stream of this strl, when it is kept
  BlockType kind = BlockType::kOther;
  uint32_t number = 0;
  std::string name;
  std::optional<std::pair<uint64_t, uint32_t>> indx;  // position and size
};

// A chunk's data, never more than `limit` bytes, the chunk holds or the file has.
int32_t ReadChunk(AviByteSource& source, const RiffHeader& header, uint32_t limit, std::vector<uint8_t>& bytes) {
  // Only `limit` shortens the read. A chunk whose remaining size runs past the end of the file
  // makes ReadAt fail, and an empty chunk succeeds with no bytes.
  bytes.assign(std::min(header.size, limit), 0);
  return source.ReadAt(header.position + 8, bytes);
}

// Numbers are handed out in the order of the strh chunks, whether or not the stream is kept later:
// video, audio, audio become 0, 1, 2. The chunk walk looks streams up by the number in the chunk
// id, so skipping one for a dropped stream would shift the ones behind it.
int32_t ParseStrhChunk(AviByteSource& source, const RiffHeader& header, AviTitle& title, uint32_t& next_number,
                       StrlParts& parts) {
  if (parts.strh) return QVA_ERR_DUPLICATE_STRH_FOUND;
  std::vector<uint8_t> bytes;
  if (ReadChunk(source, header, kStrhSize, bytes) != status::kOk) return QVA_ERR_FILE_CORRUPT;
  // A strh shorter than kStrhSize is accepted; its absent fields read as 0.
  bytes.resize(kStrhSize, 0);
  parts.strh = ParseStrh(bytes);
  const uint32_t type = parts.strh->type;
  if (type == fourcc::kVids || type == fourcc::kAuds) parts.number = next_number++;
  if (type == fourcc::kAuds) {
    parts.kind = BlockType::kAudio;
    ++title.audio_seen;
  } else if (type == fourcc::kVids) {
    parts.kind = BlockType::kVideo;  // or subtitles: the strf's compression decides
  }
  return status::kOk;
}

// A format that cannot be parsed does not lose the stream: it is kept without the parsed wave
// data, so that its chunks can still be matched. Streams past kMaxKeptAudio are dropped here,
// though audio_seen has already counted them.
void KeepAudio(const std::vector<uint8_t>& bytes, AviTitle& title, StrlParts& parts) {
  auto wave = ParseWaveFormat(bytes);
  // A decoder configuration that overruns the chunk is dropped, not read from beyond it.
  if (!wave && bytes.size() >= kWaveFormatSize - 2) wave = ParseWaveFormat(std::span(bytes).first(kWaveFormatSize - 2));
  if (title.audio.size() >= kMaxKeptAudio) return;
  parts.stream = AviStream{.kind = parts.kind, .number = parts.number, .strh = *parts.strh};
  if (wave) parts.stream->wave = std::move(*wave);
}

void KeepVideoOrSubtitle(std::vector<uint8_t>& bytes, AviTitle& title, StrlParts& parts) {
  // Pads a short strf with zeros and cuts a long one, so that the parse below, whose result is
  // dereferenced unchecked, gets exactly kBitmapInfoSize bytes.
  bytes.resize(kBitmapInfoSize, 0);
  const BitmapInfoHeader bitmap = *ParseBitmapInfo(bytes);
  const bool subtitle = bitmap.compression == fourcc::kQvsb || bitmap.compression == fourcc::kQvsa;
  if (subtitle) {
    parts.kind = BlockType::kSubtitle;
    ++title.subtitle_seen;
  } else {
    ++title.video_seen;
  }
  // Only the first video stream is kept, while subtitles are kept up to their limit. The seen
  // counters above include the dropped ones.
  const bool kept = subtitle ? title.subtitles.size() < kMaxKeptSubtitles : !title.video;
  if (kept) parts.stream = AviStream{.kind = parts.kind, .number = parts.number, .strh = *parts.strh, .bitmap = bitmap};
}

int32_t ParseStrfChunk(AviByteSource& source, const RiffHeader& header, AviTitle& title, StrlParts& parts) {
  // The strh must come first, because its type chooses how the strf is read. A strh of a type
  // other than video or audio leaves kOther and ends here as well.
  if (!parts.strh || parts.kind == BlockType::kOther) return QVA_ERR_STRH_NOT_FOUND;
  if (parts.have_strf) return QVA_ERR_DUPLICATE_STRF_FOUND;
  parts.have_strf = true;
  std::vector<uint8_t> bytes;
  if (ReadChunk(source, header, kMaxStrfBytes, bytes) != status::kOk) return QVA_ERR_FILE_CORRUPT;
  if (parts.kind == BlockType::kAudio) {
    KeepAudio(bytes, title, parts);
  } else {
    KeepVideoOrSubtitle(bytes, title, parts);
  }
  return status::kOk;
}

// One chunk of a 'strl'; chunks of other kinds are stepped over.
int32_t ParseStrlChunk(AviByteSource& source, const RiffHeader& header, AviTitle& title, uint32_t& next_number,
                       StrlParts& parts) {
  if (header.code == fourcc::kStrh) return ParseStrhChunk(source, header, title, next_number, parts);
  if (header.code == fourcc::kStrf) return ParseStrfChunk(source, header, title, parts);
  if (header.code == fourcc::kStrn) {
    std::vector<uint8_t> bytes;
    if (ReadChunk(source, header, kMaxStrnBytes, bytes) != status::kOk) return QVA_ERR_FILE_CORRUPT;
    parts.name = TextOf(bytes);
  } else if (header.code == fourcc::kIndx && !title.menu_media) {
    // An index is accepted only behind the strh of its stream. Just its place and size are noted
    // here; ParseStrl decides whether they are used.
    if (!parts.strh) return status::kFailure;
    parts.indx = {header.position, header.size};
  }
  return status::kOk;
}

}  // namespace

// Runs before any title is parsed: it checks the outer RIFF, looks for a menu RIFF behind the
// titles and fills the position lists from which ParseTitleHeaders picks by index.
int32_t AviReader::ParseRiffStructure() {
  const auto first = source_.HeaderAt(0);
  if (!first) return QVA_ERR_FILE_CORRUPT;
  if (first->code != fourcc::kRiff || first->list_type != fourcc::kAvi) return QVA_ERR_INVALID_FILE;

  // Step over the first title's AVIX segments and any further titles to the menu RIFF, if there is one.
  uint64_t position = first->End();
  // Ends at the menu, at the first chunk that is neither a title nor an AVIX segment, or at the
  // end of the file. End() lies at least 8 bytes further on, so even headers of size 0 cannot
  // stall the walk.
  while (auto header = source_.HeaderAt(position)) {
    if (header->IsList(fourcc::kMenu) && header->code == fourcc::kRiff) {
      menu_position_ = position;
      break;
    }
    if (!(header->code == fourcc::kRiff && (header->list_type == fourcc::kAvix || header->list_type == fourcc::kAvi)))
      break;
    position = header->End();
  }

  // Without a menu, or when the menu lists no titles, the RIFF at the start of the file is the
  // only title.
  title_.positions = {0};
  if (!menu_position_) return status::kOk;
  menu_ = std::make_unique<AviMenuReader>(source_, *menu_position_, uint32_t(word_b_));
  int32_t result = menu_->SelectMenuSet(1);
  if (result == status::kOk) result = menu_->Load();
  // A menu that fails to load is discarded and its error returned, with the single title position
  // already set.
  if (result != status::kOk) {
    menu_.reset();
    return result;
  }
  std::vector<uint64_t> titles;
  if (menu_->ListTitleMedia(titles) == status::kOk && !titles.empty()) title_.positions = titles;
  // A menu without menu-media sections is a menu all the same.
  std::vector<uint64_t> sections;
  if (menu_->FillMenuMediaContext(sections) == status::kOk) menu_media_.positions = sections;
  return status::kOk;
}

// Puts the walk back to the start of the title but keeps which streams are active and their total
// duration. A resume of 0 is enough, since ChunkAt raises it to the first chunk of the segment's
// 'movi' list.
void AviReader::ResetReadPositions(AviTitle& title) {
  title.resume = 0;
  title.walk_segment = 0;
  for (AviStream* stream : title.All()) {
    AviReadState& s = stream->state;
    // The new state is built completely before it is assigned, so the two kept values are still
    // the old ones when read.
    s = AviReadState{.segment = 0, .total_duration = s.total_duration, .active = s.active};
  }
}

int32_t AviReader::ParseTitleHeaders(AviTitle& title, int32_t index) {
  // A title that is already selected keeps its streams and read state; a menu-media section is
  // parsed anew on every call.
  if (!title.menu_media && index == title.selected) return status::kOk;
  if (index < 0 || size_t(index) >= title.positions.size()) return status::kFailure;
  const uint64_t position = title.positions[size_t(index)];
  // Stays -1 until both hdrl and movi are found, so after a failure ReadNext reports the end of
  // the stream instead of walking a half-parsed title.
  title.selected = -1;
  title.ClearStreams();

  const auto riff = source_.HeaderAt(position);
  if (!riff || !(riff->code == fourcc::kRiff || riff->code == fourcc::kMrif)) return QVA_ERR_FILE_CORRUPT;
  const uint64_t riff_end = DataEnd(*riff, source_.size());

  bool have_hdrl = false;
  std::optional<RiffHeader> movi;
  for (uint64_t at = position + kListHeaderSize; at < riff_end;) {
    const auto header = source_.HeaderAt(at);
    if (!header) break;
    if (header->IsList(fourcc::kHdrl) && header->code == fourcc::kList) {
      if (const int32_t result = ParseHdrl(title, *header); result != status::kOk) return result;
      have_hdrl = true;
    } else if (header->IsList(fourcc::kMovi) && header->code == fourcc::kList) {
      // If the RIFF holds several 'movi' lists, the last one before the index becomes the segment.
      movi = header;
    } else if (header->code == fourcc::kIdx1 || header->code == fourcc::kMenuIdx1) {
      title.has_idx1 = true;
      title.idx1_position = at;
      // The index ends the walk, so lists behind it in this RIFF, INFO included, are not read.
      break;
    } else if (header->IsList(fourcc::kInfo) && header->code == fourcc::kList && !title.menu_media) {
      ParseInfo(*header);
    }
    at = header->End();
  }

  if (movi) {
    // This must be added before ScanSegments appends the AVIX ones: the chunk walk goes through
    // the segments by rising number and expects file order.
    title.segments.push_back(
        AviSegment{.riff_position = position, .movi_position = movi->position, .movi_end = DataEnd(*movi, riff_end)});
  }
  // AVIX segments follow the RIFF ('MRIF' in a menu-media section).
  if (const auto next = source_.HeaderAt(riff->End());
      next && (next->code == fourcc::kRiff || next->code == fourcc::kMrif) && next->list_type == fourcc::kAvix) {
    if (!title.segments.empty()) ScanSegments(title, next->position);
    if (!title.menu_media) on_the_fly_ = false;
  }

  if (!have_hdrl) return QVA_ERR_HDRL_NOT_FOUND;
  if (!movi) return QVA_ERR_MOVI_NOT_FOUND;
  // Set before the index test: a title without an index returns QVA_ERR_NO_INDEX_FOUND but is
  // selected and can be read in file order.
  title.selected = index;
  if (!title.has_idx1 && !title.has_odml) return QVA_ERR_NO_INDEX_FOUND;
  return status::kOk;
}

// Appends one segment for each AVIX RIFF in an unbroken run. The 'movi' list must be the first
// thing inside it; the first RIFF that differs ends the scan, and the segments found so far stay.
void AviReader::ScanSegments(AviTitle& title, uint64_t position) {
  while (const auto riff = source_.HeaderAt(position)) {
    if (!(riff->code == fourcc::kRiff || riff->code == fourcc::kMrif) || riff->list_type != fourcc::kAvix) break;
    const auto movi = source_.HeaderAt(position + kListHeaderSize);
    if (!movi || movi->code != fourcc::kList || movi->list_type != fourcc::kMovi) break;
    const uint64_t riff_end = DataEnd(*riff, source_.size());
    title.segments.push_back(
        AviSegment{.riff_position = position, .movi_position = movi->position, .movi_end = DataEnd(*movi, riff_end)});
    position = riff->End();
  }
}

int32_t AviReader::ParseHdrl(AviTitle& title, const RiffHeader& hdrl) {
  const uint64_t end = DataEnd(hdrl, source_.size());
  // Shared by all strl lists of the header, so that stream numbers run on from one to the next.
  uint32_t next_number = 0;
  bool have_strl = false;
  for (uint64_t at = hdrl.position + kListHeaderSize; at < end;) {
    const auto header = source_.HeaderAt(at);
    if (!header) return QVA_ERR_FILE_CORRUPT;
    if (header->code == fourcc::kAvih) {
      // The buffer starts zeroed, so a short avih leaves its absent fields 0, and bytes past
      // kAvihSize are ignored.
      std::vector<uint8_t> bytes(kAvihSize);
      const uint32_t count = std::min(header->size, kAvihSize);
      if (source_.ReadAt(at + 8, std::span(bytes).first(count)) != status::kOk) return QVA_ERR_FILE_CORRUPT;
      title.avih = *ParseAvih(bytes);
    } else if (header->code == fourcc::kList && header->list_type == fourcc::kStrl) {
      have_strl = true;
      if (const int32_t result = ParseStrl(title, *header, next_number); result != status::kOk) {
        // For menu media, structural errors of a strl merge into one code, while file corruption
        // keeps its own.
        return title.menu_media && result != QVA_ERR_FILE_CORRUPT ? QVA_ERR_BAD_STRUCTURE : result;
      }
    }
    at = header->End();
  }
  return have_strl ? status::kOk : QVA_ERR_STRL_NOT_FOUND;
}

// Collects the chunks of one stream in `parts` and moves the stream into the title only after the
// whole list has been read, so a failing strl adds no stream. Streams from earlier lists stay
// until the next ClearStreams.
int32_t AviReader::ParseStrl(AviTitle& title, const RiffHeader& strl, uint32_t& next_number) {
  // The size includes the 4-byte list type, so 4 or less means a list without chunks.
  if (strl.size <= 4) return QVA_ERR_STRH_NOT_FOUND;
  const uint64_t end = DataEnd(strl, source_.size());
  StrlParts parts;
  for (uint64_t at = strl.position + kListHeaderSize; at < end;) {
    const auto header = source_.HeaderAt(at);
    if (!header) return QVA_ERR_FILE_CORRUPT;
    if (const int32_t result = ParseStrlChunk(source_, *header, title, next_number, parts); result != status::kOk)
      return result;
    at = header->End();
  }
  if (!parts.strh) return QVA_ERR_STRH_NOT_FOUND;
  if (!parts.have_strf) return kStrfNotFound;
  if (!parts.stream) return status::kOk;  // a stream beyond the kept limits

  std::optional<AviStream>& stream = parts.stream;
  stream->name = std::move(parts.name);
  // kOdmlHeaderSize includes the 8-byte chunk header, which the chunk size leaves out: a size of
  // 24 is enough, while with 23 the index is ignored and the stream kept.
  if (parts.indx && parts.indx->second >= kOdmlHeaderSize - 8) {
    stream->indx_position = parts.indx->first;
    stream->indx_size = parts.indx->second;
    title.has_odml = true;
    odml_file_ = true;
  }
  switch (stream->kind) {
    case BlockType::kVideo: title.video = std::move(stream); break;
    case BlockType::kAudio: title.audio.push_back(std::move(*stream)); break;
    default: title.subtitles.push_back(std::move(*stream)); break;
  }
  return status::kOk;
}

// Failures are silent, since these texts are optional: a text that cannot be read keeps its former
// value. The texts belong to the reader, not to the title, so a title parsed later replaces those
// it also has.
void AviReader::ParseInfo(const RiffHeader& info) {
  const uint64_t end = DataEnd(info, source_.size());
  for (uint64_t at = info.position + kListHeaderSize; at < end;) {
    const auto header = source_.HeaderAt(at);
    if (!header) return;
    std::string* text = header->code == fourcc::kIsft   ? &tool_text_
                        : header->code == fourcc::kIqfv ? &format_text_
                        : header->code == fourcc::kIqpn ? &profile_text_
                                                        : nullptr;
    if (text != nullptr && header->size < kInfoTextRoom) {
      std::vector<uint8_t> bytes(header->size);
      if (source_.ReadAt(at + 8, bytes) == status::kOk) *text = TextOf(bytes);
    }
    at = header->End();  // INFO texts of odd size are padded like every chunk
  }
}

}  // namespace qva::avi
