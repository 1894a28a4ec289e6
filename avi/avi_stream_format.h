// Turns the module stream-format records into the AVI stream header ('strh') and stream format ('strf') of a
// stream and back, and holds the facts about a stream that depend only on those headers: its chunk id, its 'strn'
// text and the byte size of its LIST 'strl'. Everything here is pure: records in, records or numbers out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "avi/avi_records.h"
#include "container/module_interface.h"
#include "container/stream_formats.h"

namespace qva::avi {

// Audio format tags that the writers treat specially.
inline constexpr uint16_t kTagMpegAudio = 0x50;
inline constexpr uint16_t kTagMp3 = 0x55;
inline constexpr uint16_t kTagAac = 0xFF;

// Whether an audio stream is timed per chunk (one frame per chunk, a tick per frame) rather than per byte.
// AAC and MP3 always are: their frames have no fixed size, so a byte rate cannot time them, and the engine does not
// give MP3 its samples per frame. Other tags follow the samples per frame in the block align.
bool AviStreamFormat_IsFrameWiseAudio(const AudioStreamFormat& format);
// Whether a stored MPEG audio stream (tag 0x50 or 0x55) was written one frame per chunk, as tools write variable
// bit-rate MP3: its block align then holds the samples per frame, whatever the sample size of its 'strh' says.
bool AviStreamFormat_IsFrameWiseMpegAudio(const WaveFormatEx& wave);
// Samples per frame of a frame-wise stream, the scale of its 'strh'.
uint32_t AviStreamFormat_SamplesPerFrame(const AudioStreamFormat& format);

// Writer side.
AviStreamHeader AviStreamFormat_VideoStrhFromVideoInfo(const VideoStreamFormat& format);
AviStreamHeader AviStreamFormat_VideoStrhFromVideoInfo(const SubtitleStreamFormat& format);
BitmapInfoHeader AviStreamFormat_VideoBitmapInfo(const VideoStreamFormat& format);
BitmapInfoHeader AviStreamFormat_SubtitleBitmapInfo(const SubtitleStreamFormat& format);
AviStreamHeader AviStreamFormat_AudioStrhFromAudioInfo(const AudioStreamFormat& format);
// Empty when the decoder configuration is longer than a WAVEFORMATEX carries (kMaxAudioExtra).
std::optional<WaveFormatEx> AviStreamFormat_WaveFormatFromAudioInfo(const AudioStreamFormat& format);

// Reader side.
VideoStreamFormat AviStreamFormat_VideoInfoFromHeaders(const AviStreamHeader& strh, const BitmapInfoHeader& strf);
SubtitleStreamFormat AviStreamFormat_SubtitleInfoFromHeaders(const AviStreamHeader& strh, const BitmapInfoHeader& strf);
AudioStreamFormat AviStreamFormat_AudioInfoFromHeaders(const AviStreamHeader& strh, const WaveFormatEx& strf);

// The data chunk id of a stream: the number in two decimal digits and "dc", "wb" or "sb" ('00dc'); with the order
// flag (later titles, menu media) the type code first ('dc00'). Empty for a kind other than audio, video, subtitle.
std::optional<uint32_t> AviStreamFormat_MakeChunkId(BlockType kind, uint32_t number, bool order_flag);
// The 'ixNN' code of a stream's standard index chunks.
uint32_t AviStreamFormat_IndexChunkId(uint32_t number);

// The 'strn' text: "Video ", "Audio " or "Subtitle ", then "- " and the language, "-" and the second code, and ";"
// with the third code (video as text, audio and subtitles as a two-digit number), each code at most 4 characters
// and the third cut to 3. At most 24 characters; the low byte of each UTF-16 unit.
std::string BuildStrnName(const StreamNameProp& name, BlockType kind);

// The size field of a stream's LIST 'strl': list type, 'strh' chunk, 'strf' chunk, 'strn' chunk and `index_room`
// bytes of 'indx' (0 for none). `audio_extra` counts only for audio streams.
uint32_t AviStreamFormat_StrlSize(BlockType kind, uint32_t audio_extra, size_t strn_length, uint32_t index_room);

}  // namespace qva::avi
