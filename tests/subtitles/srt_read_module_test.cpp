/*
 * Drives the subtitle read module through its function table as a host would: open a file, set
 * options, activate the stream, then read blocks until one fails. Container holds one open handle
 * and wraps the queries, and Buffer lends a block its memory. Text blocks are compared as strings,
 * while bitmap blocks go through DecodePacket and are judged by their pixels, place and palette.
 * Many tests also check that a failed read leaves the current entry in place for the next one.
 */
#include "subtitles/srt_read_module.h"

#include <gtest/gtest.h>

#include "container/query_ids.h"
#include "container/result_codes.h"
#include "container/stream_formats.h"
#include "subtitles/bitmap_subtitle_packet.h"
#include "tests/subtitles/packet_decoder.h"
#include "tests/subtitles/png_writer.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

constexpr char16_t kFont[] = u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Lines end in CRLF and the last cue has no blank line after it; the tests still expect three
// cues, with a bare newline inside the second.
constexpr char kThreeCues[] =
    "1\r\n00:00:01,000 --> 00:00:02,500\r\nFirst\r\n\r\n"
    "2\r\n00:00:03,000 --> 00:00:04,000\r\nSecond\r\nline two\r\n\r\n"
    "3\r\n00:01:00,123 --> 00:01:01,000\r\nThird\r\n";

const ModuleFunctionTable& Module() { return *SrtReadModuleDescriptor()->functions; }

// One open container of the module, closed at the end.
class Container {
 public:
  explicit Container(const std::string& path) {
    result_ = Module().OpenContainer(&handle_, Wide(path).c_str(), nullptr);
  }
  ~Container() {
    // A failed open leaves the handle null, so there is nothing to close.
    if (handle_) {
      EXPECT_EQ(Module().CloseContainer(handle_), 0);
    }
  }
  int32_t result() const { return result_; }
  ModuleHandle get() const { return handle_; }

  int32_t SetFlag(uint32_t qid, bool flag) {
    QueryValue value{.type = 2, .size = 1, .data = {.flag = static_cast<uint8_t>(flag)}};
    return Module().SetInfo(handle_, qid, &value, 0, nullptr);
  }
  int32_t SetFont(const char16_t* path) {
    // The size is 0 and only the pointer is passed, so the path must be null-terminated.
    QueryValue value{.type = 10, .size = 0, .data = {.text = path}};
    return Module().SetInfo(handle_, QVA_QID_SET_QSC_FONTFILE, &value, 0, nullptr);
  }
  int32_t SetCanvas(uint32_t width, uint32_t height) {
    // The current format is fetched first and only its size is changed, so the other fields go
    // back as the module gave them.
    SubtitleStreamFormat format = Format();
    format.width = width, format.height = height;
    QueryValue value{.type = 11, .size = sizeof(format), .data = {.pointer = &format}};
    return Module().SetInfo(handle_, QVA_QID_SUB_STREAM_FORMAT, &value, 0, nullptr);
  }
  SubtitleStreamFormat Format() const {
    SubtitleStreamFormat format;
    QueryValue value{.type = 11, .size = sizeof(format), .data = {.pointer = &format}};
    EXPECT_EQ(Module().GetInfo(handle_, QVA_QID_SUB_STREAM_FORMAT, &value, 0), 0);
    return format;
  }
  int32_t Read(ContainerBlock& block) {
    // Neither start value is an expected one, so the checks below show that the module wrote both.
    // They run before the result is returned, so type and stream must be filled in on a failed
    // read too.
    int32_t type = 0, stream = -1;
    const int32_t result = Module().ReadNextBlock(handle_, &type, &stream, &block, 0);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(stream, 0);
    return result;
  }
  // A failed ASSERT here leaves only this method; the calling test goes on.
  void Activate() { ASSERT_EQ(Module().SetTitleActiveStream(handle_, 3, 0, 1), 0); }

 private:
  ModuleHandle handle_ = nullptr;
  int32_t result_ = -100;
};

// The block points into this object's own bytes, so a copied Buffer would still have its block
// aimed at the first one's memory.
struct Buffer {
  // The 0xEE filling makes a zero found after the text one that the module must have written.
  explicit Buffer(uint32_t capacity) : bytes(capacity, 0xEE) {
    block.data = bytes.data();
    block.capacity = capacity;
  }
  std::string Text() const { return std::string(reinterpret_cast<const char*>(bytes.data()), block.size); }
  ByteView Packet() const { return ByteView(bytes).first(block.size); }
  Bytes bytes;
  ContainerBlock block;
};

TEST(SrtReadModule, RecordAndProbe) {
  const ModuleDescriptor& descriptor = *SrtReadModuleDescriptor();
  EXPECT_EQ(descriptor.id, 14);
  const ModuleInfo& info = *Module().GetModuleInfo();
  EXPECT_EQ(std::vector<int32_t>(info.flags, info.flags + 6), (std::vector<int32_t>{1, 0, 1, 0, 0, 1}));
  EXPECT_EQ(std::u16string_view(info.extensions), u".srt, .ass, .ssa");
  EXPECT_EQ(std::u16string_view(info.description), u"SRT read module.");
  EXPECT_EQ(Module().InitModule(nullptr), 0);
  EXPECT_FALSE(Module().WriteNextBlock);
  EXPECT_FALSE(Module().CreateContainer);

  // The test creates none of these files, so the score rests on the name alone. The extension
  // counts only at the end and in lower case, trailing spaces are ignored, and a bare ".srt"
  // scores 0 while the same kind of name behind a directory scores 100.
  const std::pair<const char16_t*, int32_t> names[] = {
      {u"a.srt", 100},   {u"a.SRT", 0},      {u"a", 0},         {u".srt", 0},      {u"b.ass", 100},
      {u"c.ssa  ", 100}, {u"d.srt/file", 0}, {u"/x/.ass", 100}, {u"e.srt.txt", 0},
  };
  for (const auto& [name, expected] : names) {
    // Starting at -1 tells a written score of 0 from one that was never set.
    int32_t score = -1;
    EXPECT_EQ(Module().ProbeContainer(&score, name, nullptr), 0);
    EXPECT_EQ(score, expected) << std::string(name, name + std::char_traits<char16_t>::length(name));
  }
  int32_t score = 0;
  EXPECT_EQ(Module().ProbeContainer(nullptr, u"a.srt", nullptr), -1);
  EXPECT_EQ(Module().ProbeContainer(&score, nullptr, nullptr), -1);
}

TEST(SrtReadModule, OpenFailures) {
  TempDir dir;
  ModuleHandle handle = nullptr;
  EXPECT_EQ(Module().OpenContainer(&handle, Wide(dir.Path("missing.srt")).c_str(), nullptr), -3);
  // The content is the same valid cue text that opens elsewhere as .srt, so here it is the name
  // that is refused.
  EXPECT_EQ(Module().OpenContainer(&handle, Wide(dir.Write("x.txt", kThreeCues)).c_str(), nullptr), -10);
  EXPECT_EQ(Module().OpenContainer(&handle, nullptr, nullptr), -2);
  EXPECT_EQ(Module().OpenContainer(nullptr, u"a.srt", nullptr), -2);
  // None of the four failed calls may leave a handle behind.
  EXPECT_EQ(handle, nullptr);
  // A file that ends inside a cue still opens with the cues before it.
  Container cut(dir.Write("cut.srt", std::string(kThreeCues) + "\r\n4\r\n"));
  ASSERT_EQ(cut.result(), 0);
  ASSERT_EQ(cut.SetFlag(QVA_QID_SET_SRT_OUTPUT_TEXT, true), 0);
  cut.Activate();
  Buffer buffer(1000);
  int blocks = 0;
  while (cut.Read(buffer.block) == 0) ++blocks;
  // The fourth cue has only its number, so it is dropped and three remain.
  EXPECT_EQ(blocks, 3);
}

TEST(SrtReadModule, TextModeHandsOutEachCueThenFails) {
  TempDir dir;
  Container file(dir.Write("t.srt", kThreeCues));
  ASSERT_EQ(file.result(), 0);
  EXPECT_EQ(file.Format().compression, FourCc("QVTX"));
  ASSERT_EQ(file.SetFlag(QVA_QID_SET_SRT_OUTPUT_TEXT, true), 0);
  Buffer buffer(1000);
  // This read must not use up an entry: the loop below still starts with the first cue.
  EXPECT_EQ(file.Read(buffer.block), QVA_WARN_NONFATAL);  // not active yet
  file.Activate();
  // Times are in 100-ns units and the end becomes a duration: the third cue starts at 60.123 s, or
  // 601,230,000, and lasts 0.877 s, or 8,770,000.
  const std::tuple<const char*, int64_t, int64_t> expected[] = {{"First", 10'000'000, 15'000'000},
                                                                {"Second\nline two", 30'000'000, 10'000'000},
                                                                {"Third", 601'230'000, 8'770'000}};
  for (const auto& [text, time, duration] : expected) {
    ASSERT_EQ(file.Read(buffer.block), 0);
    EXPECT_EQ(buffer.Text(), text);
    // The text is followed by a terminator that the block's size does not count.
    EXPECT_EQ(buffer.bytes[buffer.block.size], 0);
    EXPECT_EQ(buffer.block.kind, 3u);
    EXPECT_EQ(buffer.block.time, time);
    EXPECT_EQ(buffer.block.duration, duration);
  }
  EXPECT_EQ(file.Read(buffer.block), -1);
  EXPECT_EQ(Module().ReadNextBlock(file.get(), nullptr, nullptr, nullptr, 0), -2);
}

TEST(SrtReadModule, ABlockTooSmallKeepsTheEntryForTheNextRead) {
  TempDir dir;
  Container file(dir.Write("t.srt", kThreeCues));
  ASSERT_EQ(file.SetFlag(QVA_QID_SET_SRT_OUTPUT_TEXT, true), 0);
  file.Activate();
  Buffer tight(5);  // "First" needs its terminator too
  EXPECT_EQ(file.Read(tight.block), QVA_ERR_BLOCK_BUFFER_TOO_SMALL);
  // Five letters and the terminator make six, the smallest buffer that takes this cue.
  Buffer enough(6);
  ASSERT_EQ(file.Read(enough.block), 0);
  EXPECT_EQ(enough.Text(), "First");
  ContainerBlock no_buffer;
  // Reading by stream shares its position with ReadNextBlock: it goes on at the second cue, and a
  // block with no memory leaves that cue waiting as well.
  EXPECT_EQ(Module().ReadNextBlockByStream(file.get(), 3, 0, &no_buffer), QVA_ERR_BLOCK_BUFFER_TOO_SMALL);
  Buffer big(100'000);
  ASSERT_EQ(Module().ReadNextBlockByStream(file.get(), 3, 0, &big.block), 0);
  EXPECT_EQ(big.Text(), "Second\nline two");
}

TEST(SrtReadModule, PositionMovesOnlyInTextMode) {
  TempDir dir;
  Container file(dir.Write("t.srt", kThreeCues));
  ASSERT_EQ(file.SetFont(kFont), 0);
  file.Activate();
  // 3.5 s lies inside the second cue, which runs from 3 to 4 s. In bitmap mode the call succeeds
  // but changes neither the time nor the next entry.
  int64_t time = 35'000'000;
  EXPECT_EQ(Module().SetPosition(file.get(), 3, 0, &time), 0);
  EXPECT_EQ(time, 35'000'000);
  Buffer buffer(100'000);
  ASSERT_EQ(file.Read(buffer.block), 0);
  EXPECT_EQ(buffer.block.time, 10'000'000);  // bitmap mode did not move
  // This moves past the second cue, so that the restart below can be seen.
  ASSERT_EQ(file.Read(buffer.block), 0);

  // Switching restarts at the first entry.
  ASSERT_EQ(file.SetFlag(QVA_QID_SET_SRT_OUTPUT_TEXT, true), 0);
  ASSERT_EQ(file.Read(buffer.block), 0);
  EXPECT_EQ(buffer.Text(), "First");
  time = 35'000'000;
  EXPECT_EQ(Module().SetPosition(file.get(), 3, 0, &time), 0);
  // In text mode the time is replaced by the start of the cue found, here 3 s.
  EXPECT_EQ(time, 30'000'000);
  ASSERT_EQ(file.Read(buffer.block), 0);
  EXPECT_EQ(buffer.Text(), "Second\nline two");
  // 70 s is past the end of the last cue at 61 s, so no entry matches.
  time = 700'000'000;
  EXPECT_EQ(Module().SetPosition(file.get(), 3, 0, &time), -9);
  EXPECT_EQ(Module().SetPosition(file.get(), 3, 0, nullptr), -2);
}

TEST(SrtReadModule, Queries) {
  TempDir dir;
  Container srt(dir.Write("t.srt", kThreeCues));
  const ModuleHandle h = srt.get();
  QueryValue value{.type = 3};
  ASSERT_EQ(Module().GetInfo(h, QVA_QID_NUM_CONTAINER_TITLE, &value, 0), 0);
  EXPECT_EQ(value.data.count, 1);
  ASSERT_EQ(Module().GetInfo(h, QVA_QID_NUM_ACTIVE_TITLE_STREAMS, &value, 0), 0);
  // The stream has not been activated, so the count is 0 although the file has one subtitle
  // stream.
  EXPECT_EQ(value.data.count, 0);
  uint8_t record[1056];
  QueryValue buffer{.type = 11, .size = sizeof(record), .data = {.pointer = record}};
  ASSERT_EQ(Module().GetInfo(h, QVA_QID_GET_CONTAINER_PROP, &buffer, 0), 0);
  EXPECT_EQ(record[0], 16);
  EXPECT_EQ(LoadLe<uint32_t>(record + 4), 1u);
  ASSERT_EQ(Module().GetInfo(h, QVA_QID_GET_TITLE_MEDIA_PROP, &buffer, 0), 0);
  EXPECT_EQ(LoadLe<uint16_t>(record + 6), 1);  // one subtitle stream
  // Four bytes are too few for either query below, yet the two report it with different codes.
  QueryValue small{.type = 11, .size = 4, .data = {.pointer = record}};
  EXPECT_EQ(Module().GetInfo(h, QVA_QID_GET_SUBTITLE_MEDIA_PROP, &small, 0), QVA_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(Module().GetInfo(h, QVA_QID_SUB_STREAM_FORMAT, &small, 0), -10);
  // SRT has no codec private data: nothing is written.
  QueryValue size{.type = 6, .data = {.u32 = 77}};
  EXPECT_EQ(Module().GetInfo(h, QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA_SIZE, &size, 0), 0);
  EXPECT_EQ(size.data.u32, 77u);
  EXPECT_EQ(Module().GetInfo(h, QVA_QID_GET_FILE_SIZE, &value, 0), QVA_ERR_INVALID_QUERY_ID);
  EXPECT_EQ(Module().SetInfo(h, QVA_QID_GET_FILE_SIZE, &value, 0, nullptr), QVA_ERR_INVALID_QUERY_ID);
  EXPECT_EQ(Module().GetInfo(h, QVA_QID_NUM_CONTAINER_TITLE, nullptr, 0), -2);

  const std::string script =
      "[Script Info]\n[V4+ Styles]\nFormat: Name\nStyle: Default\n[Events]\nFormat: Layer, Start, End, Text\n"
      "Dialogue: 0,0:00:01.00,0:00:02.00,Hi\n";
  Container ass(dir.Write("t.ass", script));
  ASSERT_EQ(ass.result(), 0);
  EXPECT_EQ(ass.Format().compression, 0x535341u);
  ASSERT_EQ(Module().GetInfo(ass.get(), QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA_SIZE, &size, 0), 0);
  // The private data is all of the script before its first Dialogue line, byte for byte.
  const std::string header = script.substr(0, script.find("Dialogue"));
  EXPECT_EQ(size.data.u32, header.size());
  std::string copy(header.size(), '\0');
  QueryValue data{.type = 11, .size = static_cast<uint32_t>(copy.size()), .data = {.pointer = copy.data()}};
  ASSERT_EQ(Module().GetInfo(ass.get(), QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA, &data, 0), 0);
  EXPECT_EQ(copy, header);
  // A buffer that is too short and one of size 0 give different codes, -2 and -8.
  data.size = 3;
  EXPECT_EQ(Module().GetInfo(ass.get(), QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA, &data, 0), -2);
  data.size = 0;
  EXPECT_EQ(Module().GetInfo(ass.get(), QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA, &data, 0), -8);
}

// Reads the first bitmap block of `file` on a canvas and decodes it.
DecodedPacket FirstPacket(const std::string& file, uint32_t width, uint32_t height, bool transparency,
                          int64_t* time = nullptr) {
  Container container(file);
  // ASSERT macros need a function that returns void, so this helper uses EXPECT and carries on
  // after a failure; its callers check the decoded packet themselves.
  EXPECT_EQ(container.result(), 0);
  EXPECT_EQ(container.SetFont(kFont), 0);
  EXPECT_EQ(container.SetCanvas(width, height), 0);
  container.Activate();
  Buffer buffer(200'000);
  EXPECT_EQ(container.Read(buffer.block), 0);
  if (time) *time = buffer.block.time;
  return DecodePacket(buffer.Packet(), transparency);
}

TEST(SrtReadModule, BitmapBlocksOnTheThreeCanvases) {
  TempDir dir;
  const std::string file = dir.Write("b.srt", "1\n00:00:01,234 --> 00:00:02,000\nSubtitle <i>text</i>\n");
  // The height need not match the preset: 960 x 480 is expected to be placed as on kCanvas960x720.
  const struct {
    uint32_t width, height;
    const BitmapSubtitleCanvas& canvas;
  } cases[] = {{640, 480, kCanvas640x480}, {960, 480, kCanvas960x720}, {1440, 1080, kCanvas1440x1080}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.width);
    int64_t time = 0;
    const DecodedPacket packet = FirstPacket(file, test.width, test.height, test.canvas.transparency, &time);
    ASSERT_TRUE(packet.well_formed);
    EXPECT_EQ(time, 12'340'000);
    EXPECT_EQ(packet.time_text, "[00:00:01.234-00:00:02.000]");
    // Entries 2 and 3 share one colour, but index 3 is not used by this cue, as the last count in
    // the loop shows.
    EXPECT_EQ(packet.palette,
              (std::array<std::array<uint8_t, 3>, 4>{{{0, 0, 0}, {0, 0, 0}, {254, 254, 254}, {254, 254, 254}}}));
    EXPECT_EQ(packet.transparency.has_value(), test.canvas.transparency);
    const SafeAreaPreset& area = test.canvas.area;
    EXPECT_GE(packet.left, area.x_min);
    EXPECT_LE(packet.right, area.x_max);
    EXPECT_LE(packet.bottom, area.y_max);
    // Placement works in even steps, so the bottom row may rest up to three rows above the area's
    // limit.
    EXPECT_GE(packet.bottom, area.y_max - 3);
    EXPECT_GT(packet.Count(2), 300);
    EXPECT_GT(packet.Count(1), 300);
    EXPECT_EQ(packet.Count(3), 0);
  }
  Container odd(file);
  ASSERT_EQ(odd.SetFont(kFont), 0);
  // An unsupported size is accepted when it is set; the failure comes only with the read.
  ASSERT_EQ(odd.SetCanvas(800, 600), 0);
  odd.Activate();
  Buffer buffer(200'000);
  EXPECT_EQ(odd.Read(buffer.block), QVA_ERR_BLOCK_READ_FAILURE);
  Buffer tiny(60);
  ASSERT_EQ(odd.SetCanvas(640, 480), 0);
  // Bitmap mode reports a buffer that is too small as a read failure, not with the code that text
  // mode uses.
  EXPECT_EQ(odd.Read(tiny.block), QVA_ERR_BLOCK_READ_FAILURE);
  ASSERT_EQ(odd.Read(buffer.block), 0);  // the entry was kept
  // The end of the entries is -9 in bitmap mode, where text mode gives -1.
  EXPECT_EQ(odd.Read(buffer.block), -9);
}

TEST(SrtReadModule, RedCuesAndScriptFieldsDrawLikePlainText) {
  TempDir dir;
  const DecodedPacket plain =
      FirstPacket(dir.Write("p.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n"), 640, 480, false);
  const DecodedPacket red = FirstPacket(
      dir.Write("r.srt", "1\n00:00:01,000 --> 00:00:02,000\n<font color=\"#FF0000\">Hello</font>\n"), 640, 480, false);
  const DecodedPacket script =
      FirstPacket(dir.Write("s.ass",
                            "[Script Info]\n[V4+ Styles]\n[Events]\n"
                            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                            "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\an2}Hel{\\i1}lo\n"),
                  640, 480, false);
  ASSERT_TRUE(plain.well_formed);
  // Without this floor, blank pictures would compare equal below and prove nothing.
  EXPECT_GT(plain.Count(2), 100);
  for (const DecodedPacket* other : {&red, &script}) {
    // Equal pixels and an equal place mean that the font colour, the {\an2} and the {\i1} had no
    // effect on the drawing. The palette is not compared.
    EXPECT_EQ(other->pixels, plain.pixels);
    EXPECT_EQ(other->left, plain.left);
    EXPECT_EQ(other->top, plain.top);
  }
  // The script's own format has no canvas.
  Container unsized(dir.Path("s.ass"));
  ASSERT_EQ(unsized.SetFont(kFont), 0);
  unsized.Activate();
  Buffer buffer(100'000);
  EXPECT_EQ(unsized.Read(buffer.block), QVA_ERR_BLOCK_READ_FAILURE);
}

TEST(SrtReadModule, ALongLineIsShrunkIntoTheSafeArea) {
  TempDir dir;
  const DecodedPacket packet = FirstPacket(
      dir.Write("l.srt", "1\n00:00:01,000 --> 00:00:02,000\nWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\n"), 640,
      480, false);
  ASSERT_TRUE(packet.well_formed);
  // 44 and 595 are the safe area's side limits on the 640 x 480 canvas, so at most 552 columns
  // fit; with the width check below, 501 to 552 are accepted.
  EXPECT_GE(packet.left, 44);
  EXPECT_LE(packet.right, 595);
  EXPECT_GT(packet.width, 500);  // the wrapped line was wider than the area
  EXPECT_GT(packet.Count(2), 1000);
}

// Bitmap blocks need no font from the host: the default one draws them as DejaVu Sans does.
TEST(SrtReadModule, BitmapBlocksDrawWithTheDefaultFontUntilAMissingOneIsSet) {
  TempDir dir;
  const std::string path = dir.Write("t.srt", kThreeCues);
  Container unset(path), dejavu(path);
  ASSERT_EQ(dejavu.SetFont(kFont), 0);
  unset.Activate();
  dejavu.Activate();
  Buffer drawn(100'000), expected(100'000);
  // Neither container sets a canvas: an SRT file's own format is enough to draw with, unlike the
  // script's in the test above.
  ASSERT_EQ(unset.Read(drawn.block), 0);
  ASSERT_EQ(dejavu.Read(expected.block), 0);
  const DecodedPacket packet = DecodePacket(drawn.Packet(), false);
  ASSERT_TRUE(packet.well_formed);
  EXPECT_GT(packet.Count(2), 100);
  EXPECT_EQ(packet.pixels, DecodePacket(expected.Packet(), false).pixels);
  // Setting a missing font succeeds and only the read fails. Setting a good one afterwards
  // recovers without reopening the file.
  ASSERT_EQ(unset.SetFont(u"/nonexistent.ttf"), 0);
  EXPECT_EQ(unset.Read(drawn.block), -1);
  ASSERT_EQ(unset.SetFont(kFont), 0);
  EXPECT_EQ(unset.Read(drawn.block), 0);
}

TEST(SrtReadModule, DamagedFilesEndCleanly) {
  TempDir dir;
  std::string script =
      "[Script Info]\n[V4+ Styles]\nFormat: Name, Fontname\nStyle: Default,Arial\n[Events]\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
  for (int i = 0; i < 20; ++i) {
    // Start times run from 0 to 9 s twice while every end is 9 s, so the undamaged script already
    // has cues that go back in time and two of zero length.
    script += "Dialogue: 0,0:00:0" + std::to_string(i % 10) + ".00,0:00:09.00,Default,,0,0,0,,<b>line</b> <font " +
              "color=\"#123456\">" + std::to_string(i) + "</font>\\N{\\i1}x\n";
  }
  // The doubled text repeats its cue numbers and jumps back in time halfway through.
  const std::pair<const char*, std::string> sources[] = {{"d.srt", std::string(kThreeCues) + kThreeCues},
                                                         {"d.ass", script}};
  int blocks = 0;
  for (const auto& [name, text] : sources) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      // The seeds are fixed, so every run passes the same arguments; the second one grows from 4
      // to 37.
      const std::string path = dir.Write(name, Damaged(AsBytes(text), 1 + seed * 3, seed));
      for (const bool text_mode : {true, false}) {
        Container file(path);
        // Damage must not stop the file from opening, whatever its cues have become.
        ASSERT_EQ(file.result(), 0);
        ASSERT_EQ(file.SetFont(kFont), 0);
        ASSERT_EQ(file.SetCanvas(640, 480), 0);
        ASSERT_EQ(file.SetFlag(QVA_QID_SET_SRT_OUTPUT_TEXT, text_mode), 0);
        file.Activate();
        Buffer buffer(100'000);
        // The limit of 100 reads ends the loop even if a damaged file never reports its end.
        for (int i = 0; i < 100 && file.Read(buffer.block) == 0; ++i) {
          ++blocks;
          // An empty bitmap block is accepted; any other must decode fully.
          if (!text_mode && buffer.block.size > 0) {
            EXPECT_TRUE(DecodePacket(buffer.Packet(), false).well_formed);
          }
        }
      }
    }
  }
  // Guards against a hollow pass: if every one of the 48 containers failed at its first read, the
  // loops above would have checked no block.
  EXPECT_GT(blocks, 100);
}

// Draws each packet where a player would, on its canvas, and writes a PNG into the build folder's test-output.
TEST(SrtReadModule, RendersCuesToPictures) {
  TempDir dir;
  // The cues cover styles, wrapping, colour, a "<" that opens no tag, letters outside ASCII and a
  // second line. Their look is left to the eye: the test checks only that packets are well formed
  // and that each PNG has the canvas size.
  const std::string file = dir.Write(
      "r.srt",
      "1\n00:00:01,000 --> 00:00:02,000\n<i>Italic</i>, <b>bold</b>, <u>underlined</u> and <s>struck</s>\n\n"
      "2\n00:00:03,000 --> 00:00:04,000\nA long line that has to wrap because it does not fit on one line of the "
      "picture at all\n\n"
      "3\n00:00:05,000 --> 00:00:06,000\n<font color=\"#FF0000\">Red</font> I <3 you \xC3\xA9\xC3\xBC\xC3\x9F "
      "\xE2\x80\x94 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\nsecond line\n");
  for (const auto& [width, height] : {std::pair{640u, 480u}, {960u, 720u}, {1440u, 1080u}}) {
    Container container(file);
    ASSERT_EQ(container.SetFont(kFont), 0);
    ASSERT_EQ(container.SetCanvas(width, height), 0);
    container.Activate();
    Buffer buffer(400'000);
    for (int cue = 1; container.Read(buffer.block) == 0; ++cue) {
      // Of the three canvases, only the 640-wide one has packets without transparency bytes.
      const DecodedPacket packet = DecodePacket(buffer.Packet(), width != 640);
      ASSERT_TRUE(packet.well_formed);
      std::vector<uint8_t> rgba(size_t(width) * height * 4);
      // An opaque dark grey stands in for the video frame.
      for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 60, rgba[i + 3] = 255;
      // Fixed colours are used instead of the packet's palette, so the indices are easy to tell
      // apart; entry 0 is never drawn, since those pixels are skipped.
      constexpr uint8_t kColours[4][3] = {{60, 60, 60}, {0, 0, 255}, {255, 255, 255}, {255, 0, 255}};
      for (int y = 0; y < packet.height; ++y) {
        for (int x = 0; x < packet.width; ++x) {
          const uint8_t c = packet.at(x, y);
          if (c == 0) continue;
          // Packet coordinates are moved by left and top, then turned into a byte offset at four
          // bytes a pixel. With width 640, top 434 and left 306, the first pixel is at (434 * 640
          // + 306) * 4 = 1,112,264. Only three bytes are then copied, so alpha stays 255.
          uint8_t* p = &rgba[((size_t(packet.top + y) * width) + packet.left + x) * 4];
          std::copy_n(kColours[c], 3, p);
        }
      }
      const std::string name = "subtitle_" + std::to_string(width) + "_" + std::to_string(cue) + ".png";
      const std::string png = OutputPath(name);
      WritePngRgba(png, int(width), int(height), rgba);
      // Reading the size back with ffprobe checks the PNG with a reader independent of the writer.
      EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=width,height -of csv=p=0 " + png),
                std::to_string(width) + "," + std::to_string(height) + "\n");
    }
  }
}

}  // namespace
}  // namespace qva::test
