// The records that describe a stream to a container module: handed to a writer's AddStream, answered by a reader
// for the stream-format queries, and the name and attachment records of SetInfo. Their layouts are shared by every
// module, so their sizes and offsets are fixed.
#pragma once

#include <cstddef>
#include <cstdint>

// Four-character codes are built with qva::FourCc (util/byte_order.h): first character in the lowest byte.
enum class StreamFormatKind : uint8_t { kVideo = 1, kAudio = 17, kSubtitle = 0x21 };

struct VideoStreamFormat {
  uint8_t kind = uint8_t(StreamFormatKind::kVideo);
  uint32_t rate = 0;  // one frame lasts scale / rate seconds
  uint32_t scale = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bit_count = 0;
  uint32_t handler = 0;      // four-character code
  uint32_t compression = 0;  // four-character code: "H264", "HEVC", "QV50" or the host's
  uint32_t image_size = 0;
  uint32_t interlaced = 0;
  uint32_t display_width = 0;  // 0 when not given; display_width : display_height is the display aspect ratio
  uint32_t display_height = 0;
  uint8_t reserved[8] = {};
};
static_assert(sizeof(VideoStreamFormat) == 56 && offsetof(VideoStreamFormat, compression) == 28);

// The largest decoder configuration that fits in an AudioStreamFormat.
inline constexpr size_t kAudioExtraCapacity = 264;

struct AudioStreamFormat {
  uint8_t kind = uint8_t(StreamFormatKind::kAudio);
  uint8_t zero = 0;
  uint16_t format_tag = 0;  // 0x55 and 0x50 MPEG audio, 0xFF AAC, 0x2000 AC-3, 0x27 E-AC-3, 0x2001 DTS, or other
  uint16_t channels = 0;
  uint16_t zero2 = 0;
  uint32_t sample_rate = 0;  // Hz
  uint32_t bytes_per_second = 0;
  uint16_t block_align = 0;  // MPEG audio: samples per frame (1152, 576 or 384), 0 when not given
  uint16_t bits_per_sample = 0;
  uint16_t zero3 = 0;
  uint16_t extra_size = 0;  // bytes of `extra` in use: the decoder configuration (AAC: AudioSpecificConfig)
  uint8_t extra[kAudioExtraCapacity] = {};
};
static_assert(sizeof(AudioStreamFormat) == 288 && offsetof(AudioStreamFormat, extra) == 24);

struct SubtitleStreamFormat {
  uint8_t kind = uint8_t(StreamFormatKind::kSubtitle);
  uint32_t rate = 0;
  uint32_t scale = 0;  // time base; the subtitle reader sets 10,000,000
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bit_count = 0;
  uint32_t handler = 0;
  // "QVSB"/"QVSA" bitmap subtitles in AVI; "UTF8", "SSA\0", "ASS\0", "BMP\0"; "VSUB"; "QVTX" SRT text from the
  // subtitle reader.
  uint32_t compression = 0;
  uint32_t image_size = 0;
  uint8_t reserved[12] = {};
};
static_assert(sizeof(SubtitleStreamFormat) == 48 && offsetof(SubtitleStreamFormat, image_size) == 32);

// Name and language codes of one stream, for the stream-name queries. A text that fills its field has no
// terminating zero.
struct StreamNameProp {
  char16_t language[4] = {};
  char16_t code2[4] = {};   // AVI outputs only
  char16_t code3[4] = {};   // AVI outputs only
  char16_t name[512] = {};  // Matroska outputs only
};
static_assert(sizeof(StreamNameProp) == 1048);

// A file to attach (a subtitle font), for QVA_QID_SET_ATTACHMENT.
struct AttachmentRecord {
  uint64_t identifier = 0;  // used only when use_given_identifier is 1
  char16_t file_name[256] = {};
  char16_t mime_type[256] = {};
  char16_t description[1000] = {};
  uint32_t data_size = 0;
  uint32_t reserved[3] = {};
  const uint8_t* data = nullptr;
  uint32_t reserved2 = 0;
  uint64_t start_time = 0;  // the font reduction's two outputs, 100-ns units
  uint64_t end_time = 0;
  uint32_t use_given_identifier = 0;
};

// The texts of one chapter name, for QVA_QID_CHAPTERS_CHAPTER_NAME; any may be null.
struct ChapterDisplayInfo {
  const char16_t* language = nullptr;
  const char16_t* country = nullptr;
  const char16_t* name = nullptr;
};
