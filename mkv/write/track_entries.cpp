// TrackEntries from the engine's stream format records, and the settings that change them later: codec private
// data, names and languages, codec ids, lacing and the links between a master and an enhanced video track.
#include <algorithm>

#include "container/bitmap_info_header.h"
#include "container/query_ids.h"
#include "mkv/codec_ids.h"
#include "mkv/write/mkv_writer.h"
#include "util/status.h"

namespace qva::mkv {
namespace {

// These four format tags drive the audio choices below: AudioFrameSamples switches on them, and
// kTagAac alone brings in the decoder configuration handling.
constexpr uint16_t kTagMpegLayer12 = 0x50;
constexpr uint16_t kTagMpegLayer3 = 0x55;
constexpr uint16_t kTagAac = 0xFF;
constexpr uint16_t kTagAc3 = 0x2000;
constexpr uint16_t kMpegLayer1 = 1;  // fwHeadLayer of MPEG1WAVEFORMAT
// AddVideoTrack writes this id and SetCodecPrivate compares against it, so the one string decides
// in both places whether CodecPrivate begins with a BITMAPINFOHEADER.
constexpr std::string_view kFourCcCodecId = "V_MS/VFW/FOURCC";
// Four bytes of lacing mode plus one byte of frames per lace.
constexpr uint32_t kLaceRecordSize = 5;
// SegmentUID (16 bytes), then the other track's TrackUID (8 bytes).
constexpr uint32_t kTrackLinkSize = 24;

// ISO/IEC 14496-3 table 1.18.
constexpr uint32_t kAacRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                    16000, 12000, 11025, 8000,  7350,  0,     0,     0};

// Zero in either field means that the configuration gave no rate. Callers test for zero before
// they store a value, so an unreadable configuration leaves the rates from the format record in
// place.
struct AacRates {
  uint32_t rate = 0;
  uint32_t output_rate = 0;
};

// The sampling frequencies an AudioSpecificConfig gives: the core rate, and the SBR output rate when the
// configuration signals SBR explicitly (sync extension 0x2B7, object type 5, sbrPresentFlag set).
AacRates ReadAacConfig(ByteView config) {
  AacRates rates;
  // Two bytes are the least that hold the object type and the frequency index. A shorter or empty
  // configuration gives zeros, not an error.
  if (config.size() < 2) return rates;
  // The 4-bit frequency index follows the 5-bit object type and straddles the first two bytes. For
  // 0x13 0x10 it is (3 << 1) | 0 = 6, which the table turns into 24000.
  const uint32_t index = ((config[0] & 7u) << 1) | (config[1] >> 7);
  if (index < 13)
    rates.rate = kAacRates[index];
  else if (index == 15 && config.size() >= 5) {
    // Index 15 means that the rate itself follows as a 24-bit number. It starts at the second bit
    // of byte 1 and ends with the top bit of byte 4, hence the five bytes required. Indexes 13 and
    // 14 match neither branch and leave the rate at 0.
    rates.rate =
        ((config[1] & 0x7Fu) << 17) | (uint32_t{config[2]} << 9) | (uint32_t{config[3]} << 1) | (config[4] >> 7);
  }
  rates.output_rate = rates.rate;
  // The bytes 0x56 0xE5 are the 11-bit sync extension 0x2B7 followed by the 5-bit object type 5.
  // They are looked for right behind a two-byte configuration. Index 15 is excluded because its
  // 24-bit rate occupies those bytes.
  if (index < 15 && config.size() >= 5 && config[2] == 0x56 && config[3] == 0xE5 && (config[4] & 0x80)) {
    // With 0x98 as the fifth byte, the flag bit is set and the index is 3, so a 24000 Hz core gets
    // an output rate of 48000. The table's zero entries for indexes 13 to 15 fail the test and
    // keep the core rate.
    if (const uint32_t sbr = kAacRates[(config[4] >> 3) & 0xF]) rates.output_rate = sbr;
  }
  return rates;
}

// Samples per frame where the format record does not say (block align 0 or 1): none when unknown.
uint32_t AudioFrameSamples(const AudioStreamFormat& format) {
  // A block align above 1 is itself taken as the number of samples per frame, before the format
  // tag is looked at.
  if (format.block_align > 1) return format.block_align;
  switch (format.format_tag) {
    // The MPEG-2 and 2.5 rates end at 24000 Hz and the MPEG-1 rates start at 32000 Hz, so the rate
    // alone tells the two Layer III frame lengths apart.
    case kTagMpegLayer3: return format.sample_rate > 24000 ? 1152 : 576;
    case kTagMpegLayer12: {
      const size_t extra = std::min<size_t>(format.extra_size, kAudioExtraCapacity);
      // The layer is the first 16-bit field of the extra bytes. If they are too short to hold it,
      // the frame counts as 1152 samples. The clamp above keeps the stated size within the array.
      return extra >= 2 && LoadLe<uint16_t>(format.extra) == kMpegLayer1 ? 384 : 1152;
    }
    case kTagAac: return 1024;
    case kTagAc3: return 1536;
    default: return 0;
  }
}

// Builds the CodecPrivate of the FOURCC mapping: the stream format is converted to a header
// structure, which is then serialized to bytes instead of being copied from memory with its
// layout.
Bytes VideoBitmapInfo(const VideoStreamFormat& format) {
  ::BitmapInfoHeader header;
  BitmapInfoHeader_FromVideoFormat(&format, &header);
  const auto bytes = SerializeBitmapInfoHeader(header);
  return Bytes(bytes.begin(), bytes.end());
}

std::string_view SubtitleCodecId(uint32_t compression) {
  struct Row {
    uint32_t code;
    std::string_view codec_id;
  };
  static constexpr Row kRows[] = {{FourCc("UTF8"), "S_TEXT/UTF8"},
                                  {FourCc("SSA"), "S_TEXT/SSA"},
                                  {FourCc("ASS"), "S_TEXT/ASS"},
                                  {FourCc("BMP"), "S_IMAGE/BMP"},
                                  {FourCc("VSUB"), "S_VOBSUB"}};
  for (const Row& row : kRows) {
    if (row.code == compression) return row.codec_id;
  }
  // An unknown compression code is declared as plain UTF-8 text, so an unrecognized subtitle
  // format does not fail the track.
  return "S_TEXT/UTF8";
}

// A fixed-size text field: up to its first zero unit or its end.
std::u16string_view Field(const char16_t* text, size_t capacity) {
  if (text == nullptr) return {};
  // The search stops at the capacity, so a field filled to its last unit needs no terminator. The
  // view points into the caller's record and must not outlive it.
  return {text, static_cast<size_t>(std::find(text, text + capacity, u'\0') - text)};
}

// Keeps the low byte of each UTF-16 unit, which is lossless up to U+00FF only: U+0101 would become
// 0x01. It suits ASCII values such as language codes.
std::string NarrowText(std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) narrow.push_back(static_cast<char>(c & 0xFF));
  return narrow;
}

}  // namespace

// Turns a caller's stream kind and format record into a track of the current title. The kind is
// checked before the pointer, so a kind that is not video, audio or subtitle returns success and
// adds nothing, even with a null format. The record behind the pointer must match the kind,
// because AddTrackEntry casts it without a check.
int32_t MkvWriter::AddStream(int32_t kind, const void* format) {
  const auto type = static_cast<BlockType>(kind);
  if (type != BlockType::kVideo && type != BlockType::kAudio && type != BlockType::kSubtitle) return status::kOk;
  Title* title = CurrentTitle();
  if (format == nullptr) return status::kBadArgument;
  if (title == nullptr) return status::kFailure;
  // After the head was written the TrackEntry stays in memory only, and the track's blocks are refused: no
  // TrackEntry in the file would declare them.
  return AddTrackEntry(*title, type, format);
}

// Builds a complete TrackEntry on its own and attaches it to Tracks as the last fallible step, so
// a failure halfway leaves no partial entry there. The matching TrackRef is recorded only after
// that, which keeps title.tracks free of tracks that failed.
int32_t MkvWriter::AddTrackEntry(Title& title, BlockType kind, const void* format) {
  // Track numbers start at 1 and also index title.slots, so slot 0 belongs to no track and the
  // highest usable number is kTrackSlots - 1. A failed addition does not lengthen title.tracks, so
  // the next attempt gets the same number.
  const uint32_t number = static_cast<uint32_t>(title.tracks.size()) + 1;
  if (number >= kTrackSlots) return status::kBadArgument;
  EbmlNode* tracks = TopLevel(title, id::kTracks, true);
  if (tracks == nullptr) return status::kFailure;
  std::unique_ptr<EbmlNode> owned = EbmlNode::Create(*dictionary_, id::kTrackEntry);
  if (owned == nullptr) return status::kFailure;
  // The reference names the node itself, not the owning pointer, so it can still be used after the
  // unique_ptr is moved into Tracks.
  EbmlNode& entry = *owned;
  // Counts grow only for tracks added before the head is written, so this tells whether a track of
  // the kind was already counted. The first one gets FlagDefault 1.
  const bool first_of_kind = title.counts[uint32_t(kind)] == 0;
  const TrackType track_type = kind == BlockType::kVideo   ? TrackType::kVideo
                               : kind == BlockType::kAudio ? TrackType::kAudio
                                                           : TrackType::kSubtitle;
  int32_t result = status::kOk;
  for (auto [element, value] : {std::pair{id::kTrackNumber, uint64_t{number}},
                                {id::kTrackUid, NewUid()},
                                {id::kTrackType, uint64_t(track_type)},
                                {id::kFlagEnabled, uint64_t{1}},
                                {id::kFlagDefault, uint64_t{first_of_kind}},
                                {id::kFlagForced, uint64_t{0}},
                                {id::kFlagLacing, uint64_t{0}},
                                {id::kMinCache, uint64_t{0}}}) {
    // After the first failure the remaining elements are skipped, and the error is carried down to
    // the single check before the entry is attached.
    if (result == status::kOk) result = AddUint(entry, element, value);
  }
  if (result == status::kOk && kind != BlockType::kSubtitle) result = AddUint(entry, id::kMaxCache, 0);
  if (result == status::kOk) result = AddFloat(entry, id::kTrackTimecodeScale, 1.0f);
  if (result == status::kOk) result = AddText(entry, id::kLanguage, std::string_view("eng"));
  TrackState& slot = title.slots[number];
  if (result == status::kOk) {
    switch (kind) {
      case BlockType::kVideo: result = AddVideoTrack(entry, *static_cast<const VideoStreamFormat*>(format)); break;
      case BlockType::kAudio:
        result = AddAudioTrack(entry, slot, *static_cast<const AudioStreamFormat*>(format));
        break;
      default: result = AddSubtitleTrack(entry, *static_cast<const SubtitleStreamFormat*>(format)); break;
    }
  }
  // Whatever went wrong above is reported as kFailure. The entry is moved only if the earlier
  // steps succeeded; otherwise it is destroyed on return.
  if (result != status::kOk || tracks->Add(std::move(owned)) != status::kOk) return status::kFailure;
  // The duration is read back from the finished entry, so the TrackRef holds the very number
  // stored in the element, or nothing when the format gave no usable rate.
  const EbmlNode* default_duration = entry.Find(id::kDefaultDuration);
  title.tracks.push_back({kind, number, &entry,
                          default_duration ? std::optional(default_duration->uint_value()) : std::nullopt,
                          !title.head_written});
  // A track that stays out of the file does not change how the title's Clusters are cut and indexed.
  if (!title.head_written) ++title.counts[uint32_t(kind)];
  return status::kOk;
}

// Chooses the codec mapping from the compression code: AVC and HEVC get their own codec ids, and
// other codes fall back to the FOURCC mapping, which carries the code inside its BITMAPINFOHEADER.
int32_t MkvWriter::AddVideoTrack(EbmlNode& entry, const VideoStreamFormat& format) {
  const uint32_t code = format.compression;
  const bool avc = code == FourCc("H264") || code == FourCc("AVC1");
  const bool hevc = code == FourCc("HEVC");
  const std::string_view codec_id = avc ? "V_MPEG4/ISO/AVC" : hevc ? "V_MPEGH/ISO/HEVC" : kFourCcCodecId;
  // Nanoseconds per frame, rounded down: rate 30000 and scale 1001 give 1001 * 1,000,000,000 /
  // 30000 = 33,366,666. The product is formed in 64 bits because it exceeds 32 bits even for small
  // scales. With a zero rate or scale the element is left out.
  if (format.rate != 0 && format.scale != 0 &&
      AddUint(entry, id::kDefaultDuration, uint64_t{format.scale} * 1'000'000'000 / format.rate) != status::kOk) {
    return status::kFailure;
  }
  if (AddText(entry, id::kCodecName, std::string_view(hevc ? "QuvoHEVC" : "QuvoNova")) != status::kOk ||
      AddText(entry, id::kCodecId, codec_id) != status::kOk) {
    return status::kFailure;
  }
  // Only the FOURCC mapping carries a BITMAPINFOHEADER; AVC and HEVC get their decoder configuration later.
  if (codec_id == kFourCcCodecId && AddBinary(entry, id::kCodecPrivate, VideoBitmapInfo(format)) != status::kOk) {
    return status::kFailure;
  }
  EbmlNode* video = New(entry, id::kVideo);
  if (video == nullptr) return status::kFailure;
  // The display size counts only as a pair. If either side is zero, both fall back to the pixel
  // size, so a given width is never combined with a substituted height.
  const bool display = format.display_width != 0 && format.display_height != 0;
  // The interlaced setting is read at this moment and overrides the format's own flag. It
  // therefore affects tracks added after it was set, not existing ones.
  for (auto [element, value] : {std::pair{id::kFlagInterlaced, uint64_t{interlaced_ ? 1u : format.interlaced}},
                                {id::kPixelWidth, uint64_t{format.width}},
                                {id::kPixelHeight, uint64_t{format.height}},
                                {id::kDisplayWidth, uint64_t{display ? format.display_width : format.width}},
                                {id::kDisplayHeight, uint64_t{display ? format.display_height : format.height}},
                                {id::kDisplayUnit, uint64_t{0}}}) {
    if (AddUint(*video, element, value) != status::kOk) return status::kFailure;
  }
  return status::kOk;
}

// Fills the audio part of the entry and also records the format tag and sample rate in the track's
// slot, where SetCodecPrivate and SetLaceInfo look them up later.
int32_t MkvWriter::AddAudioTrack(EbmlNode& entry, TrackState& slot, const AudioStreamFormat& format) {
  if (const uint32_t samples = AudioFrameSamples(format); samples != 0 && format.sample_rate != 0) {
    // 1024 samples at 48000 Hz give 21,333,333 nanoseconds. When the frame length or the rate is
    // unknown, no DefaultDuration is written.
    if (AddUint(entry, id::kDefaultDuration, uint64_t{samples} * 1'000'000'000 / format.sample_rate) != status::kOk) {
      return status::kFailure;
    }
  }
  if (AddText(entry, id::kCodecId, MkvCodecTable_NameByFormatTag(format.format_tag)) != status::kOk) {
    return status::kFailure;
  }
  slot.format_tag = format.format_tag;
  slot.sample_rate = format.sample_rate;
  // The stated size is clamped to the capacity of the array, so the view cannot reach past the
  // format record.
  const ByteView config(format.extra, std::min<size_t>(format.extra_size, kAudioExtraCapacity));
  if (format.format_tag == kTagAac && !config.empty() && AddBinary(entry, id::kCodecPrivate, config) != status::kOk) {
    return status::kFailure;
  }
  EbmlNode* audio = New(entry, id::kAudio);
  if (audio == nullptr) return status::kFailure;
  uint32_t output_rate = format.sample_rate;
  if (format.format_tag == kTagAac) {
    // Five bytes are the shortest configuration that can signal SBR here. With fewer, the output
    // rate stays that of the format record, whatever the configuration says about the core rate.
    if (const uint32_t sbr = ReadAacConfig(config).output_rate; sbr != 0 && config.size() >= 5) output_rate = sbr;
  }
  if (AddFloat(*audio, id::kSamplingFrequency, static_cast<float>(format.sample_rate)) != status::kOk ||
      AddFloat(*audio, id::kOutputSamplingFrequency, static_cast<float>(output_rate)) != status::kOk ||
      AddUint(*audio, id::kChannels, static_cast<uint64_t>(static_cast<int16_t>(format.channels))) != status::kOk) {
    return status::kFailure;
  }
  const auto bits = static_cast<int16_t>(format.bits_per_sample);
  // A depth of 0 means that none is known, and BitDepth is then left out of the entry.
  return bits != 0 ? AddUint(*audio, id::kBitDepth, static_cast<uint64_t>(int64_t{bits})) : status::kOk;
}

int32_t MkvWriter::AddSubtitleTrack(EbmlNode& entry, const SubtitleStreamFormat& format) {
  return AddText(entry, id::kCodecId, SubtitleCodecId(format.compression));
}

// Stores decoder configuration that arrives after the track was added. It takes one of two routes:
// an elementary-stream header is joined to the FOURCC mapping's header, and other data is stored
// as given. For AAC the sampling rates are then corrected from the same bytes.
int32_t MkvWriter::SetCodecPrivate(BlockType kind, int32_t index, const QueryValue& value) {
  Title* title = CurrentTitle();
  TrackRef* track = title != nullptr ? FindTrack(*title, kind, index) : nullptr;
  if (track == nullptr) return status::kFailure;
  // A null pointer is accepted only with size 0, which stands for an empty configuration.
  if (value.data.pointer == nullptr && value.size != 0) return status::kBadArgument;
  const ByteView data(static_cast<const uint8_t*>(value.data.pointer), value.size);
  EbmlNode& entry = *track->entry;
  const EbmlNode* codec_id = entry.Find(id::kCodecId);
  const EbmlNode* current = entry.Find(id::kCodecPrivate);
  // A bitstream configuration (it starts with a start code) goes behind the FOURCC mapping's BITMAPINFOHEADER.
  if (kind == BlockType::kVideo && codec_id != nullptr && AsText(codec_id->bytes()) == kFourCcCodecId &&
      current != nullptr && current->bytes().size() >= kBitmapInfoHeaderBytes && data.size() >= 3 && data[0] == 0 &&
      data[1] == 0 && data[2] == 1) {
    // Only the fixed header is taken from the current value, so a second call replaces the
    // configuration of the first instead of being appended to it.
    Bytes header(current->bytes().begin(), current->bytes().begin() + kBitmapInfoHeaderBytes);
    Append(header, data);
    // The header's leading size field must cover the bytes behind it as well: a 40-byte header
    // with 30 bytes of configuration gets 70.
    StoreLe<uint32_t>(header.data(), static_cast<uint32_t>(header.size()));
    return AddBinary(entry, id::kCodecPrivate, header);
  }
  if (AddBinary(entry, id::kCodecPrivate, data) != status::kOk) return status::kFailure;
  // The slot's tag, not the codec id text, decides whether the data is read as an
  // AudioSpecificConfig, so replacing the codec id by query does not alter this step.
  if (kind != BlockType::kAudio || title->slots[track->number].format_tag != kTagAac) return status::kOk;
  const AacRates rates = ReadAacConfig(data);
  EbmlNode* audio = entry.Find(id::kAudio);
  if (audio == nullptr) return status::kFailure;
  if (rates.rate != 0) {
    if (AddFloat(*audio, id::kSamplingFrequency, float(rates.rate)) != status::kOk) return status::kFailure;
    // The slot has to follow the element, since SetLaceInfo passes the slot's rate to the lace
    // queue.
    title->slots[track->number].sample_rate = rates.rate;
  }
  if (rates.output_rate != 0 && AddFloat(*audio, id::kOutputSamplingFrequency, float(rates.output_rate)) != 0) {
    return status::kFailure;
  }
  return status::kOk;
}

// Sets the name and language of one track. An empty name leaves the current one alone, while an
// empty language is written as "und" and so replaces the "eng" given when the track was added.
int32_t MkvWriter::SetStreamName(BlockType kind, int32_t index, const StreamNameProp& name) {
  Title* title = CurrentTitle();
  TrackRef* track = title != nullptr ? FindTrack(*title, kind, index) : nullptr;
  if (track == nullptr) return status::kFailure;
  const std::u16string_view text = Field(name.name, std::size(name.name));
  if (!text.empty() && AddText(*track->entry, id::kName, text) != status::kOk) return status::kFailure;
  const std::string language = NarrowText(Field(name.language, std::size(name.language)));
  // The conditional yields a temporary string, which lives until the end of this statement and
  // thus through the AddText call that views it.
  return AddText(*track->entry, id::kLanguage, std::string_view(language.empty() ? "und" : language));
}

// Links a video track to its counterpart in another segment, by that segment's UID and the track's
// UID. One record layout serves both directions: the enhanced-track query marks this track as
// having an enhancement, and the other one marks it as the enhancement of a master.
int32_t MkvWriter::SetTrackLink(uint32_t qid, const QueryValue& value, int32_t index) {
  // The high 16 bits select the title and the low 16 bits the video track within it, so 0x00010000
  // means the first video track of title 1. Titles other than the current one can be reached this
  // way.
  const auto title_index = static_cast<uint32_t>(index) >> 16;
  if (title_index >= titles_.size() || value.data.pointer == nullptr) return status::kFailure;
  if (value.size < kTrackLinkSize) return status::kBadArgument;
  Title& title = *titles_[title_index];
  TrackRef* track = FindTrack(title, BlockType::kVideo, index & 0xFFFF);
  if (track == nullptr) return status::kFailure;
  const auto* record = static_cast<const uint8_t*>(value.data.pointer);
  const ByteView segment_uid(record, 16);
  const uint64_t track_uid = LoadLe<uint64_t>(record + 16);
  EbmlNode& entry = *track->entry;
  if (qid == QVA_QID_ENHANCEDTRACK) {
    return AddUint(entry, id::kEnhancedTrackUid, track_uid) == status::kOk &&
                   AddBinary(entry, id::kEnhancedTrackSegUid, segment_uid) == status::kOk
               ? status::kOk
               : status::kFailure;
  }
  if (AddUint(entry, id::kEnhancedTrackFlag, 1) != status::kOk ||
      AddUint(entry, id::kMasterTrackUid, track_uid) != status::kOk ||
      AddBinary(entry, id::kMasterTrackSegUid, segment_uid) != status::kOk) {
    return status::kFailure;
  }
  // Set only on the master-track route and after all three elements were stored.
  title.master_track = true;
  return status::kOk;
}

// Turns on lacing for an audio track of the current title: FlagLacing is set to 1 and the slot
// receives a queue for the requested mode and number of frames.
int32_t MkvWriter::SetLaceInfo(int32_t index, const QueryValue& value) {
  Title* title = CurrentTitle();
  TrackRef* track = title != nullptr ? FindTrack(*title, BlockType::kAudio, index) : nullptr;
  if (track == nullptr || value.data.pointer == nullptr) return status::kFailure;
  // The record: u32 lacing mode, then one byte of frames per lace.
  if (value.size < kLaceRecordSize) return status::kBadArgument;
  const auto* record = static_cast<const uint8_t*>(value.data.pointer);
  const uint32_t mode = LoadLe<uint32_t>(record);
  const uint32_t frames_per_lace = record[4];
  // The mode is compared with the highest known value, and a lace of zero frames is refused before
  // any state changes.
  if (frames_per_lace == 0 || mode > kLaceModeCheckedEbml) return status::kBadArgument;
  TrackState& slot = title->slots[track->number];
  // A zero tag means that the track was added without a format tag, and the queue needs one.
  if (slot.format_tag == 0) return status::kFailure;
  if (AddUint(*track->entry, id::kFlagLacing, 1) != status::kOk) return status::kFailure;
  // The rate comes from the format record, or from the AAC configuration where SetCodecPrivate has
  // replaced it. Assigning the new queue destroys any earlier one.
  slot.lace = std::make_unique<LaceQueue>(mode, frames_per_lace, slot.format_tag, slot.sample_rate);
  return status::kOk;
}

// Marks a track of the current title as ended in its slot; the TrackEntry itself is not touched.
int32_t MkvWriter::SetStreamEnded(const QueryValue& value, int32_t index) {
  Title* title = CurrentTitle();
  if (title == nullptr) return status::kFailure;
  const auto kind = static_cast<BlockType>(value.data.flag);
  TrackRef* track = nullptr;
  if (kind == BlockType::kVideo || kind == BlockType::kAudio || kind == BlockType::kSubtitle) {
    track = FindTrack(*title, kind, index);
  } else {
    // Any other kind names the title's first track, counting video tracks first, then audio, then subtitles.
    for (BlockType each : {BlockType::kVideo, BlockType::kAudio, BlockType::kSubtitle}) {
      // The assignment is intended: the loop stops at the first kind that has a track, and track
      // stays null if the title has none.
      if ((track = FindTrack(*title, each, 0)) != nullptr) break;
    }
  }
  if (track == nullptr) return status::kFailure;
  title->slots[track->number].ended = true;
  return status::kOk;
}

}  // namespace qva::mkv
