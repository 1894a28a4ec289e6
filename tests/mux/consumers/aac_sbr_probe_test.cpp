/*
 * Checks how an ADTS frame is walked element by element, and when a fill element in it counts as
 * SBR data. Tones encoded by ffmpeg are cut into frames and walked whole. For the SBR cases, a
 * first walk yields the bit position where the frame's syntax ends, a hand-built fill element is
 * spliced in there, and the result is walked again. The spliced tests therefore rely on that first
 * walk being right.
 */
#include "mux/consumers/aac_sbr_probe.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/bit_writer.h"
#include "tests/support/files.h"
#include "tests/support/media.h"

namespace qva {
namespace {

using test::BitWriter;

std::vector<Bytes> AdtsFrames(const Bytes& stream) {
  std::vector<Bytes> frames;
  for (size_t at = 0; at + 7 <= stream.size();) {
    EXPECT_EQ(stream[at], 0xFF);
    // The 13-bit frame length, header included, is spread over three bytes: its top 2 bits, then
    // 8, then 3. Bytes 0x01, 0x20, 0x40 give 2048 + 256 + 2 = 2306.
    const size_t length = ((stream[at + 3] & 3u) << 11) | (stream[at + 4] << 3) | (stream[at + 5] >> 5);
    // A length below the 7-byte header could keep the loop from advancing, and one past the end
    // means a cut-off frame; both end the split, keeping the frames found so far.
    if (length < 7 || at + length > stream.size()) break;
    frames.emplace_back(stream.begin() + at, stream.begin() + at + length);
    at += length;
  }
  return frames;
}

Bytes EncodedAdts(int sample_rate, int channels) {
  const std::string name = "tone-" + std::to_string(sample_rate) + "-" + std::to_string(channels) + ".aac";
  return test::ReadFile(test::Ffmpeg(
      name, test::TestTone(2, sample_rate) + " -ac " + std::to_string(channels) + " -c:a aac -b:a 48k -f adts"));
}

// The walk must step over every element of a real encoder's frames exactly, or it would not land on ID_END in the
// frame's last byte.
TEST(AacSbrProbe, WalkEndsOnIdEndInTheLastByteOfEveryFrame) {
  for (const int rate : {8000, 11025, 12000, 16000, 22050, 24000}) {
    for (const int channels : {1, 2}) {
      const std::vector<Bytes> frames = AdtsFrames(EncodedAdts(rate, channels));
      ASSERT_GT(frames.size(), 10u);
      for (size_t i = 0; i < frames.size(); ++i) {
        const AacWalk walk = WalkAdtsFrame(frames[i].data(), frames[i].size());
        ASSERT_TRUE(walk.reached_end) << rate << " Hz, " << channels << " ch, frame " << i;
        // end_bit lies just past ID_END, so rounding it up to bytes must give the whole frame
        // size.
        EXPECT_EQ((walk.end_bit + 7) / 8, frames[i].size()) << rate << " Hz, " << channels << " ch, frame " << i;
        EXPECT_FALSE(walk.sbr);
      }
    }
  }
}

TEST(AacSbrProbe, RatesAbove24kHzAreNotWalked) {
  const std::vector<Bytes> frames = AdtsFrames(EncodedAdts(48000, 2));
  ASSERT_FALSE(frames.empty());
  EXPECT_FALSE(WalkAdtsFrame(frames[1].data(), frames[1].size()).probed);
}

// The frame with `element` written where its ID_END stood, then ID_END, padding and a corrected frame length.
Bytes Spliced(const Bytes& frame, size_t end_bit, const BitWriter& element) {
  BitWriter out;
  // Stops 3 bits before end_bit, which drops the old ID_END; the bits need not end on a byte
  // boundary, hence the copy bit by bit.
  for (size_t bit = 0; bit + 3 < end_bit; ++bit) out.Flag((frame[bit / 8] >> (7 - bit % 8)) & 1);
  for (size_t bit = 0; bit < element.bit_count(); ++bit) out.Flag((element.bytes()[bit / 8] >> (7 - bit % 8)) & 1);
  out.Bits(7, 3).Align();
  Bytes bytes = out.bytes();
  const size_t length = bytes.size();
  // The masks keep the header bits that share bytes 3 and 5 with the length.
  bytes[3] = static_cast<uint8_t>((bytes[3] & 0xFC) | (length >> 11));
  bytes[4] = static_cast<uint8_t>(length >> 3);
  bytes[5] = static_cast<uint8_t>((bytes[5] & 0x1F) | ((length & 7) << 5));
  return bytes;
}

BitWriter FillElement(uint32_t extension_type, uint32_t count) {
  BitWriter fill;
  fill.Bits(6, 3);  // ID_FIL
  if (count < 15) {
    fill.Bits(count, 4);
  } else {
    // The value 15 announces an 8-bit extension, and the total is 15 + extension - 1: a count of
    // 20 is written as 15 and 6.
    fill.Bits(15, 4).Bits(count - 14, 8);
  }
  fill.Bits(extension_type, 4);
  // The count covers the 4-bit type too, so 9 bytes leave 72 - 4 = 68 filler bits.
  for (uint32_t i = 0; i + 4 < count * 8; ++i) fill.Flag(i % 3 == 0);
  return fill;
}

TEST(AacSbrProbe, FindsASplicedSbrFillElement) {
  struct Case {
    int channels;
    uint32_t type;
    uint32_t count;
    bool sbr;
  };
  const Case cases[] = {
      {1, 13, 9, true},     // EXT_SBR_DATA after a single channel element
      {2, 14, 20, true},    // EXT_SBR_DATA_CRC after a channel pair
      {1, 13, 128, false},  // too long for SBR data
      {1, 1, 9, false},     // EXT_FILL_DATA
  };
  for (const Case& c : cases) {
    const std::vector<Bytes> frames = AdtsFrames(EncodedAdts(22050, c.channels));
    ASSERT_GT(frames.size(), 3u);
    const Bytes& frame = frames[3];
    const AacWalk original = WalkAdtsFrame(frame.data(), frame.size());
    ASSERT_TRUE(original.reached_end);
    const Bytes spliced = Spliced(frame, original.end_bit, FillElement(c.type, c.count));
    const AacWalk walk = WalkAdtsFrame(spliced.data(), spliced.size());
    EXPECT_EQ(walk.sbr, c.sbr) << "type " << c.type << ", count " << c.count;
    // Whether or not it is taken for SBR, the element must be stepped over by its exact length.
    EXPECT_TRUE(walk.reached_end);
    EXPECT_EQ(AacFrameHasSbr(spliced.data(), spliced.size()), c.sbr);
  }
}

TEST(AacSbrProbe, SbrDataAfterAFillElementIsNotSbr) {
  const std::vector<Bytes> frames = AdtsFrames(EncodedAdts(16000, 1));
  ASSERT_GT(frames.size(), 3u);
  const AacWalk original = WalkAdtsFrame(frames[3].data(), frames[3].size());
  BitWriter two = FillElement(1, 3);
  const BitWriter sbr = FillElement(13, 9);
  // The first element takes 3 + 4 + 24 = 31 bits, so the second starts in the middle of a byte.
  for (size_t bit = 0; bit < sbr.bit_count(); ++bit) two.Flag((sbr.bytes()[bit / 8] >> (7 - bit % 8)) & 1);
  const Bytes spliced = Spliced(frames[3], original.end_bit, two);
  EXPECT_FALSE(AacFrameHasSbr(spliced.data(), spliced.size()));
}

}  // namespace
}  // namespace qva
