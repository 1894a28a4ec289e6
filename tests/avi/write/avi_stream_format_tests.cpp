// The stream headers and formats that the writers store per stream, and the pure facts derived from them.
#include <tuple>

#include <gtest/gtest.h>

#include "avi/avi_fourcc_table.h"
#include "avi/avi_stream_format.h"

namespace qva::avi {
namespace {

// The first five fields fill the record handed to the builders and the last four are what must
// come back. The test gives each record 24000 bytes per second, which is why the cases timed per
// byte expect a rate of 24000.
struct AudioCase {
  const char* what;
  uint16_t tag;
  uint16_t channels;
  uint32_t sample_rate;
  uint16_t block_align;  // as the engine sends it
  // Expected 'strh' scale, rate, sample size and WAVEFORMATEX block align.
  uint32_t scale;
  uint32_t rate;
  uint32_t sample_size;
  uint16_t wave_block_align;
};

class AudioHeaders : public ::testing::TestWithParam<AudioCase> {};

// A frame-wise stream gets the samples of a frame as its scale, the sample rate as its rate and a
// sample size of 0, so one tick at 1152 / 44100 is about 26 ms. Otherwise a tick is one byte, with
// scale 1, the byte rate as rate and sample size 1. The tag alone does not decide: 0x50 with a
// block align of 1152 at 44100 Hz is timed per frame, with 576 at 32000 Hz per byte.
TEST_P(AudioHeaders, TimeFrameWiseAudioPerFrameAndTheRestPerByte) {
  const AudioCase& c = GetParam();
  const AudioStreamFormat format{.format_tag = c.tag,
                                 .channels = c.channels,
                                 .sample_rate = c.sample_rate,
                                 .bytes_per_second = 24000,
                                 .block_align = c.block_align};
  const AviStreamHeader strh = AviStreamFormat_AudioStrhFromAudioInfo(format);
  EXPECT_EQ(strh.type, fourcc::kAuds);
  EXPECT_EQ(strh.initial_frames, 1u);
  EXPECT_EQ(strh.scale, c.scale);
  EXPECT_EQ(strh.rate, c.rate);
  EXPECT_EQ(strh.sample_size, c.sample_size);
  // The stored block align is derived, not copied from the record: six AAC channels give 6 * 768 =
  // 4608 although the engine sent 1, and the 0x50 case sent with 576 ends up as 1.
  EXPECT_EQ(AviStreamFormat_WaveFormatFromAudioInfo(format)->block_align, c.wave_block_align);
}

// AAC frames carry 1024 samples and at most 768 bytes per channel (ISO/IEC 14496-3); MP3 frames 1152 samples, 576
// below 32 kHz (ISO/IEC 13818-3).
INSTANTIATE_TEST_SUITE_P(Formats, AudioHeaders,
                         ::testing::Values(AudioCase{"Mp3", 0x55, 2, 44100, 1, 1152, 44100, 0, 1152},
                                           AudioCase{"Mp3Low", 0x55, 2, 22050, 1, 576, 22050, 0, 576},
                                           AudioCase{"Aac51", 0xFF, 6, 48000, 1, 1024, 48000, 0, 4608},
                                           AudioCase{"Mpeg1152", 0x50, 2, 44100, 1152, 1152, 44100, 0, 1152},
                                           AudioCase{"Mpeg576At32k", 0x50, 2, 32000, 576, 1, 24000, 1, 1},
                                           AudioCase{"Ac3", 0x2000, 6, 48000, 1, 1, 24000, 1, 1}),
                         [](const auto& param) { return std::string(param.param.what); });

TEST(AviStreamFormat, CarriesDecoderConfigurationsUpTo256Bytes) {
  AudioStreamFormat format{.format_tag = 0xFF, .channels = 2, .sample_rate = 48000, .extra_size = 23};
  // Marks the last of the 23 bytes, so a copy that stops one short fails the check below.
  format.extra[22] = 0x5A;
  const std::optional<WaveFormatEx> wave = AviStreamFormat_WaveFormatFromAudioInfo(format);
  ASSERT_TRUE(wave);
  ASSERT_EQ(wave->extra.size(), 23u);
  EXPECT_EQ(wave->extra[22], 0x5A);
  // One byte over the limit gives an empty result, not a configuration cut to 256 bytes.
  format.extra_size = 257;
  EXPECT_FALSE(AviStreamFormat_WaveFormatFromAudioInfo(format));

  // Read back: a configuration longer than a format record holds is dropped.
  const AudioStreamFormat back = AviStreamFormat_AudioInfoFromHeaders({}, WaveFormatEx{.extra = Bytes(300, 1)});
  EXPECT_EQ(back.extra_size, 0);
}

TEST(AviStreamFormat, VideoAndSubtitleHeadersCarryTheirPicture) {
  const VideoStreamFormat video{.rate = 30000,
                                .scale = 1001,
                                .width = 1920,
                                .height = 1080,
                                .bit_count = 24,
                                .handler = FourCc("QV50"),
                                .compression = FourCc("QV50"),
                                .display_width = 16,
                                .display_height = 9};
  const AviStreamHeader strh = AviStreamFormat_VideoStrhFromVideoInfo(video);
  // The picture size goes into the right and bottom edges of the 'strh' frame rectangle; the rate
  // stays a fraction, 30000 / 1001 or about 29.97 frames per second.
  EXPECT_EQ(strh.type, fourcc::kVids);
  EXPECT_EQ(strh.scale, 1001u);
  EXPECT_EQ(strh.right, 1920);
  EXPECT_EQ(strh.bottom, 1080);
  const BitmapInfoHeader bitmap = AviStreamFormat_VideoBitmapInfo(video);
  // The display size travels as the plain numbers 16 and 9 in the pixels-per-metre fields, not as
  // a real density.
  EXPECT_EQ(bitmap.x_pels_per_meter, 16);
  EXPECT_EQ(bitmap.y_pels_per_meter, 9);
  // Read back from a stored header that another writer made (its picture size in the BITMAPINFOHEADER, a display
  // size in its pixels per metre); what ffmpeg's headers give is checked against ffprobe with the reader.
  const AviStreamHeader stored{.type = fourcc::kVids, .handler = FourCc("XVID"), .scale = 1, .rate = 25};
  // The stored 'strh' sets no rectangle, so 720x576 can only come from this header.
  const BitmapInfoHeader picture{.width = 720,
                                 .height = 576,
                                 .bit_count = 12,
                                 .compression = FourCc("DX50"),
                                 .x_pels_per_meter = 4,
                                 .y_pels_per_meter = 3};
  const VideoStreamFormat back = AviStreamFormat_VideoInfoFromHeaders(stored, picture);
  EXPECT_EQ(std::tuple(back.rate, back.scale, back.width, back.height, back.bit_count),
            std::tuple(25u, 1u, 720u, 576u, uint16_t(12)));
  // The two codes differ, so taking both from the same header would fail here.
  EXPECT_EQ(std::tuple(back.handler, back.compression), std::tuple(FourCc("XVID"), FourCc("DX50")));
  EXPECT_EQ(std::tuple(back.display_width, back.display_height, back.interlaced), std::tuple(4u, 3u, 0u));

  const SubtitleStreamFormat subtitle{.width = 640, .height = 480, .compression = FourCc("QVSB")};
  // A subtitle stream is also declared as 'vids', and without a display size its pixels-per-metre
  // field stays 0.
  EXPECT_EQ(AviStreamFormat_VideoStrhFromVideoInfo(subtitle).type, fourcc::kVids);
  EXPECT_EQ(AviStreamFormat_SubtitleBitmapInfo(subtitle).x_pels_per_meter, 0);
}

TEST(AviStreamFormat, ChunkIdsNamesAndListSizes) {
  // The id is the stream number in two decimal digits followed by the code of the kind; passing
  // true swaps the two halves.
  EXPECT_EQ(AviStreamFormat_MakeChunkId(BlockType::kAudio, 1, false), FourCc("01wb"));
  EXPECT_EQ(AviStreamFormat_MakeChunkId(BlockType::kAudio, 1, true), FourCc("wb01"));
  EXPECT_EQ(AviStreamFormat_MakeChunkId(BlockType::kSubtitle, 12, false), FourCc("12sb"));
  // A kind without a chunk code yields an empty optional, not a made-up id.
  EXPECT_FALSE(AviStreamFormat_MakeChunkId(BlockType::kOther, 0, false));
  EXPECT_EQ(AviStreamFormat_IndexChunkId(3), FourCc("ix03"));

  StreamNameProp name{
      .language = {u'e', u'n', u'g'}, .code2 = {u'a', u'b', u'c', u'd'}, .code3 = {u'1', u'2', u'3', u'4'}};
  // All four units of code2 appear, but only three of code3: its u'4' is left out.
  EXPECT_EQ(BuildStrnName(name, BlockType::kSubtitle), "Subtitle - eng-abcd;123");
  // Without a language the codes are left out too, and only the kind with its trailing space
  // remains.
  EXPECT_EQ(BuildStrnName(StreamNameProp{.code2 = {u'x'}}, BlockType::kSubtitle), "Subtitle ");

  // 4 + 64 ('strh') + 8 + 22 ('strf' of 21 bytes and its pad) + 8 + 6 ('strn').
  EXPECT_EQ(AviStreamFormat_StrlSize(BlockType::kAudio, 3, 6, 0), 112u);
  // 4 + 64 + 8 + 40 (BITMAPINFOHEADER) + 8 ('strn' header) make 124; the 9-byte name takes 10 with
  // its pad, and the last argument is added in full.
  EXPECT_EQ(AviStreamFormat_StrlSize(BlockType::kVideo, 0, 9, 4128), 124u + 10 + 4128);
}

}  // namespace
}  // namespace qva::avi
