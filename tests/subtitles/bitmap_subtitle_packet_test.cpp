#include "subtitles/bitmap_subtitle_packet.h"

#include <gtest/gtest.h>

#include "tests/subtitles/packet_decoder.h"

namespace qva::test {
namespace {

BitmapSubtitleHeader TestHeader() {
  BitmapSubtitleHeader header;
  const std::string time = "[00:00:01.000-00:00:02.500]";
  std::copy(time.begin(), time.end(), header.time_text.begin());
  header.palette = {{{0, 0, 0}, {0, 0, 255}, {254, 254, 254}, {9, 9, 9}}};
  header.transparency = {0x00, 0xFF, 0xFF, 0xFF};
  return header;
}

// A filled rectangle of text colour with a one-pixel outline ring; rows bottom up.
IndexedBitmap Block(int width, int height, int x0, int y0, int w, int h) {
  IndexedBitmap bitmap(width, height);
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      const bool edge = x == x0 || y == y0 || x == x0 + w - 1 || y == y0 + h - 1;
      bitmap.at(x, y) = edge ? 1 : 2;
    }
  }
  return bitmap;
}

TEST(BitmapSubtitlePacket, CropDropsAnOddColumnAndAddsMargins) {
  IndexedBitmap bitmap(100, 40);
  for (int y = 5; y <= 24; ++y) {
    for (int x = 10; x <= 30; ++x) bitmap.at(x, y) = 2;
  }
  const IndexedBitmap box = CropToVisible(bitmap);
  EXPECT_EQ(box.width, 20);
  EXPECT_EQ(box.height, 20);

  const std::optional<Bytes> packet = BuildBitmapSubtitlePacket(bitmap, TestHeader(), kCanvas640x480);
  ASSERT_TRUE(packet);
  const DecodedPacket decoded = DecodePacket(*packet, false);
  ASSERT_TRUE(decoded.well_formed);
  EXPECT_EQ(decoded.time_text, "[00:00:01.000-00:00:02.500]");
  EXPECT_EQ(decoded.width, 24);
  EXPECT_EQ(decoded.height, 20);
  // Centred between 44 and 595 and even: (595 - 24 + 44) / 2 = 307, made 306; the bottom row at or above 455.
  EXPECT_EQ(decoded.left, 306);
  EXPECT_EQ(decoded.right, 329);
  EXPECT_EQ(decoded.top, 434);
  EXPECT_EQ(decoded.bottom, 453);
  EXPECT_EQ(decoded.Count(2), 400);
  for (int y = 0; y < 20; ++y) {
    for (int x : {0, 1, 22, 23}) EXPECT_EQ(decoded.at(x, y), 0);
  }
  EXPECT_EQ(decoded.palette[2], (std::array<uint8_t, 3>{254, 254, 254}));
  // No transparency bytes on this canvas: four zero bytes close the packet.
  EXPECT_EQ(Bytes(packet->end() - 4, packet->end()), Bytes(4, 0));
}

TEST(BitmapSubtitlePacket, OddHeightLosesTheTopRow) {
  // Rows bottom up: row 0 (bottom) holds colour 1, row 2 (top) colour 2; the top one goes.
  IndexedBitmap bitmap(4, 3);
  for (int x = 0; x < 4; ++x) bitmap.at(x, 0) = 1, bitmap.at(x, 1) = 3, bitmap.at(x, 2) = 2;
  const DecodedPacket decoded = DecodePacket(*BuildBitmapSubtitlePacket(bitmap, TestHeader(), kCanvas640x480), false);
  ASSERT_TRUE(decoded.well_formed);
  ASSERT_EQ(decoded.height, 2);
  EXPECT_EQ(decoded.at(2, 0), 3);  // top row of the picture
  EXPECT_EQ(decoded.at(2, 1), 1);
  EXPECT_EQ(decoded.Count(2), 0);
}

TEST(BitmapSubtitlePacket, PlacesTheSubtitleOnEveryCanvas) {
  const IndexedBitmap bitmap = Block(300, 60, 7, 3, 121, 41);
  for (const BitmapSubtitleCanvas* canvas : {&kCanvas640x480, &kCanvas960x720, &kCanvas1440x1080}) {
    SCOPED_TRACE(canvas->width);
    const std::optional<Bytes> packet = BuildBitmapSubtitlePacket(bitmap, TestHeader(), *canvas);
    ASSERT_TRUE(packet);
    const DecodedPacket decoded = DecodePacket(*packet, canvas->transparency);
    ASSERT_TRUE(decoded.well_formed);
    EXPECT_EQ(decoded.width, 124);  // 121 made even, plus margins
    EXPECT_EQ(decoded.height, 40);
    EXPECT_EQ(decoded.right, decoded.left + 123);
    EXPECT_EQ(decoded.bottom, decoded.top + 39);
    const SafeAreaPreset& area = canvas->area;
    EXPECT_EQ(decoded.left % 2, 0);
    EXPECT_EQ(decoded.top % 2, 0);
    // Centred: halving and making even each lose up to a pixel or two.
    EXPECT_LE(std::abs((decoded.left + decoded.right) - (area.x_min + area.x_max)), 4);
    EXPECT_GE(decoded.bottom, area.y_max - 3);
    EXPECT_LE(decoded.bottom, area.y_max);
    if (canvas->transparency) {
      ASSERT_TRUE(decoded.transparency);
      EXPECT_EQ(*decoded.transparency, (std::array<uint8_t, 4>{0x00, 0xFF, 0xFF, 0xFF}));
    }
    // The picture is the bitmap's box turned top row first: its bottom row (row 3 of the bitmap) is the outline.
    for (int x = 2; x < 122; ++x) EXPECT_EQ(decoded.at(x, 39), 1) << x;
    EXPECT_EQ(decoded.at(60, 20), 2);
    EXPECT_EQ(decoded.at(2, 20), 1);
    const size_t data_size = packet->size() - kBitmapSubtitleFixedSize;
    EXPECT_LE(decoded.second_field_offset, data_size);
  }
}

TEST(BitmapSubtitlePacket, ShrinksAWideLineWithoutHoles) {
  // Runs of one and two pixels: each shrinks to less than a pixel, yet the shrunk line must stay closed.
  IndexedBitmap bitmap(900, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 900; ++x) bitmap.at(x, y) = (x % 3 == 0) ? 1 : 2;
  }
  const DecodedPacket decoded = DecodePacket(*BuildBitmapSubtitlePacket(bitmap, TestHeader(), kCanvas640x480), false);
  ASSERT_TRUE(decoded.well_formed);
  const SafeAreaPreset& area = kCanvas640x480.area;
  EXPECT_LE(decoded.width, area.x_max - area.x_min);
  EXPECT_GE(decoded.left, area.x_min);
  EXPECT_LE(decoded.right, area.x_max);
  EXPECT_EQ(decoded.height % 2, 0);
  // The margins are scaled with the picture, so the line may begin a column late; within it no pixel is lost.
  for (int y = 0; y < decoded.height; ++y) {
    int first = decoded.width, last = -1;
    for (int x = 0; x < decoded.width; ++x) {
      if (decoded.at(x, y) != 0) first = std::min(first, x), last = x;
    }
    EXPECT_LE(first, 3);
    EXPECT_GE(last, decoded.width - 5);
    for (int x = first; x <= last; ++x) ASSERT_NE(decoded.at(x, y), 0) << x << "," << y;
  }
}

TEST(BitmapSubtitlePacket, ScalingRunsMeetEachOther) {
  IndexedBitmap line(7, 1);
  const uint8_t colours[] = {1, 2, 2, 1, 3, 3, 3};
  for (int x = 0; x < 7; ++x) line.at(x, 0) = colours[x];
  const IndexedBitmap half = ScaleBitmap(line, 3, 1);
  // Runs [0,1) [1,3) [3,4) [4,7) map to [0,0) [0,1) [1,1) [1,3).
  EXPECT_EQ(half.pixels, (std::vector<uint8_t>{2, 3, 3}));
  const IndexedBitmap taller = ScaleBitmap(line, 7, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(taller.at(x, y), colours[x]);
  }
}

TEST(BitmapSubtitlePacket, RunLengthCodes) {
  const auto row = [](std::initializer_list<std::pair<int, uint8_t>> runs) {
    int width = 0;
    for (const auto& run : runs) width += run.first;
    IndexedBitmap bitmap(width, 1);
    int x = 0;
    for (const auto& [n, colour] : runs) {
      for (int i = 0; i < n; ++i) bitmap.at(x++, 0) = colour;
    }
    return bitmap;
  };
  const struct {
    IndexedBitmap bitmap;
    Bytes coded;
  } cases[] = {
      {row({{300, 0}}), {0x00, 0x00}},                       // the rest of the row
      {row({{200, 0}}), {0x03, 0x20}},                       // 8-bit length
      {row({{256, 1}, {1, 2}}), {0x03, 0xFD, 0x56}},         // 255 + 1 of colour 1, then 1 of colour 2
      {row({{3, 1}, {4, 2}, {16, 3}}), {0xD1, 0x20, 0x43}},  // 1, 2 and 3 nibbles: D | 1 2 | 0 4 3
      {row({{2, 2}}), {0xA0}},
  };
  for (const auto& test : cases) {
    const std::optional<RunLengthData> data = EncodeRunLength(test.bitmap, 1000);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->bytes, test.coded);
  }
  // Room for one more run is checked before each: four one-nibble runs need a capacity of 8.
  EXPECT_TRUE(EncodeRunLength(row({{1, 1}, {1, 2}, {1, 1}, {1, 2}}), 8));
  EXPECT_FALSE(EncodeRunLength(row({{1, 1}, {1, 2}, {1, 1}, {1, 2}}), 7));
}

TEST(BitmapSubtitlePacket, EmptyBitmapGivesABlankPicture) {
  for (const IndexedBitmap& bitmap : {IndexedBitmap(), IndexedBitmap(50, 20)}) {
    const std::optional<Bytes> packet = BuildBitmapSubtitlePacket(bitmap, TestHeader(), kCanvas960x720);
    ASSERT_TRUE(packet);
    const DecodedPacket decoded = DecodePacket(*packet, true);
    ASSERT_TRUE(decoded.well_formed);
    EXPECT_EQ(decoded.width, 8);
    EXPECT_EQ(decoded.height, 4);
    EXPECT_EQ(decoded.Count(0), 32);
  }
}

}  // namespace
}  // namespace qva::test
