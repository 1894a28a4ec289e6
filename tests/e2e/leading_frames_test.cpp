// Tags and bytes that are no frame among the first frames of an audio stream, where they lie inside the run of
// frames that decides the format. Every frame of the clean stream must arrive, at its time, in file mode and in
// stream mode, in AVI 2.0 and Matroska, judged by ffmpeg's per-frame checksums and ffprobe's packet times.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva::test {
namespace {

// What a case puts into the stream, in order.
enum class Kind { kFrames, kRest, kId3, kApe, kJunk, kNoise };
struct Item {
  Kind kind;
  size_t count = 0;  // frames, bytes of a tag, junk or noise
};

struct Case {
  const char* name;
  std::vector<Item> items;
};

constexpr Item Frames(size_t count) { return {Kind::kFrames, count}; }
constexpr Item kRest = {Kind::kRest};
constexpr Item Id3(size_t size = 300) { return {Kind::kId3, size}; }
constexpr Item kApe = {Kind::kApe};
constexpr Item Junk(size_t size) { return {Kind::kJunk, size}; }
constexpr Item Noise(size_t size) { return {Kind::kNoise, size}; }

const std::vector<Case>& AllCases() {
  static const std::vector<Case> cases = {
      {"id3 1 frame id3", {Id3(), Frames(1), Id3(), kRest}},
      {"id3 2 frames id3", {Id3(), Frames(2), Id3(), kRest}},
      {"id3 3 frames id3", {Id3(), Frames(3), Id3(), kRest}},
      {"id3 4 frames id3", {Id3(), Frames(4), Id3(), kRest}},
      {"id3 5 frames id3", {Id3(), Frames(5), Id3(), kRest}},
      {"id3 6 frames id3", {Id3(), Frames(6), Id3(), kRest}},
      {"id3 7 frames id3", {Id3(), Frames(7), Id3(), kRest}},
      {"1 frame id3", {Frames(1), Id3(), kRest}},
      {"id3 1 frame ape", {Id3(), Frames(1), kApe, kRest}},
      {"id3 1 frame 100 junk", {Id3(), Frames(1), Junk(100), kRest}},
      {"id3 1 frame 5 KB id3", {Id3(), Frames(1), Id3(5000), kRest}},
      {"3 frames 5 junk", {Frames(3), Junk(5), kRest}},
      {"whole stream ape", {kRest, kApe}},
      {"600 KB noise", {Noise(600'000), kRest}},
      {"3.9 MB noise", {Noise(3'900'000), kRest}},
  };
  return cases;
}

// Streams of a few frames only where ffprobe finds them in a raw stream.
const std::vector<Case>& MpegAudioCases() {
  static const std::vector<Case> cases = [] {
    std::vector<Case> all = AllCases();
    all.push_back({"3 frames ape", {Frames(3), kApe}});
    all.push_back({"6 frames ape", {Frames(6), kApe}});
    return all;
  }();
  return cases;
}

const std::vector<Case>& TagAroundOneFrame() {
  static const std::vector<Case> cases = {{"clean", {kRest}}, {"id3 1 frame id3", {Id3(), Frames(1), Id3(), kRest}}};
  return cases;
}

struct Format {
  const char* name;
  const char* ending;
  const char* encoder;          // ffmpeg options for the clean stream
  const char* leading_encoder;  // for the first `leading` frames, taken from a second stream (empty: none)
  size_t leading;
  bool avi;  // AVI carries it
  const std::vector<Case>& (*cases)();
};

// MP3 without a Xing frame, whose LAME tag would trim the decoded first and last frames of the clean stream alone.
const Format kFormats[] = {
    {"Mp3", ".mp3", "-c:a libmp3lame -b:a 128k -write_xing 0", "", 0, true, MpegAudioCases},
    {"Mp2", ".mp2", "-c:a mp2 -b:a 192k", "", 0, true, MpegAudioCases},
    {"Aac", ".aac", "-c:a aac -b:a 128k", "", 0, true, AllCases},
    {"Ac3", ".ac3", "-c:a ac3 -b:a 192k", "", 0, true, AllCases},
    {"Eac3", ".eac3", "-c:a eac3 -b:a 192k", "", 0, false, AllCases},
    {"Dts", ".dts", "-c:a dca -strict -2 -ar 48000", "", 0, true, AllCases},
    {"Mp3At8kHz", ".mp3", "-c:a libmp3lame -b:a 32k -ar 8000 -write_xing 0", "", 0, true, TagAroundOneFrame},
    {"Mp3At22kHz", ".mp3", "-c:a libmp3lame -b:a 64k -ar 22050 -write_xing 0", "", 0, true, TagAroundOneFrame},
    {"Mp2At24kHz", ".mp2", "-c:a mp2 -b:a 64k -ar 24000", "", 0, true, TagAroundOneFrame},
    {"Ac3At44kHz", ".ac3", "-c:a ac3 -b:a 192k -ar 44100", "", 0, true, TagAroundOneFrame},
    {"DtsOneSmallerFrame", ".dts", "-c:a dca -strict -2 -ar 48000 -b:a 1536k",
     "-c:a dca -strict -2 -ar 48000 -b:a 768k", 1, true, TagAroundOneFrame},
    {"DtsTwoSmallerFrames", ".dts", "-c:a dca -strict -2 -ar 48000 -b:a 1536k",
     "-c:a dca -strict -2 -ar 48000 -b:a 768k", 2, true, TagAroundOneFrame},
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

Bytes FramesOf(const Bytes& bytes, const std::vector<Packet>& packets, size_t from, size_t to) {
  return Bytes(bytes.begin() + packets[from].position,
               bytes.begin() + packets[to - 1].position + long(packets[to - 1].size));
}

class LeadingFrames : public ::testing::TestWithParam<Format> {};

TEST_P(LeadingFrames, EveryFrameBeforeAndAfterATagOrGapArrivesAtItsTime) {
  const Format& format = GetParam();
  TempDir dir;
  const std::string source = Ffmpeg(std::string("lead_") + format.name + format.ending, TestTone(1) + format.encoder);
  Bytes clean = ReadFile(source);
  if (format.leading > 0) {
    // The first frames of another frame size, then the frames of the stream from there on.
    const std::string other =
        Ffmpeg(std::string("lead_other_") + format.name + format.ending, TestTone(1) + format.leading_encoder);
    const Bytes small = ReadFile(other);
    const std::vector<Packet> small_frames = ProbePackets(other), frames = ProbePackets(source);
    ASSERT_GT(frames.size(), format.leading);
    Bytes mixed = FramesOf(small, small_frames, 0, format.leading);
    const Bytes rest = FramesOf(clean, frames, format.leading, frames.size());
    mixed.insert(mixed.end(), rest.begin(), rest.end());
    clean = mixed;
  }
  const std::string clean_path = dir.Write(std::string("clean") + format.ending, clean);
  const std::vector<Packet> frames = ProbePackets(clean_path);
  ASSERT_GT(frames.size(), 10u);
  const Bytes tag_binary = FramesOf(clean, frames, 0, 1);  // a whole frame inside a tag's binary item

  for (const Case& c : format.cases()) {
    Bytes input;
    size_t next = 0;  // the next frame of the clean stream
    const auto append = [&](const Bytes& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); };
    for (const Item& item : c.items) {
      switch (item.kind) {
        case Kind::kFrames:
          append(FramesOf(clean, frames, next, next + item.count));
          next += item.count;
          break;
        case Kind::kRest:
          append(FramesOf(clean, frames, next, frames.size()));
          next = frames.size();
          break;
        case Kind::kId3: append(Id3v2Tag(item.count, "Title")); break;
        case Kind::kApe: append(Apev2Tag(tag_binary)); break;
        case Kind::kJunk:
          for (size_t i = 0; i < item.count; ++i) input.push_back(static_cast<uint8_t>(i * 0x11 % 0x70));
          break;
        case Kind::kNoise: append(qva::test::Noise(item.count, 5)); break;
      }
    }
    const std::string what = std::string(format.name) + ", " + c.name;
    // What the muxed stream must hold: the clean frames that the input carries.
    const std::string reference =
        next == frames.size() ? clean_path
                              : dir.Write(std::string("reference") + format.ending, FramesOf(clean, frames, 0, next));
    const std::vector<Packet> expected = ProbePackets(reference);
    const std::vector<std::string> decoded = DecodedFrames(reference, "a:0");
    ASSERT_EQ(expected.size(), next) << what;
    const std::string input_path = dir.Write(std::string("input") + format.ending, input);
    for (const bool stream_mode : {false, true}) {
      for (const int32_t choice : {QVA_CONTAINER_AVI2, QVA_CONTAINER_MKV}) {
        if (choice == QVA_CONTAINER_AVI2 && !format.avi) continue;
        const std::string how = what + (stream_mode ? ", stream mode" : ", file mode") +
                                (choice == QVA_CONTAINER_MKV ? " into Matroska" : " into AVI 2.0");
        const std::string out = dir.Path(choice == QVA_CONTAINER_MKV ? "out.mkv" : "out.avi");
        // Stream mode in pieces of 100 KB, which end nowhere near a frame or the engine's 4096-byte reads.
        const MuxResult result =
            stream_mode ? MuxStreams(choice, out, {{input_path}}, 100'000) : MuxFiles(choice, out, {{input_path}});
        ASSERT_TRUE(result.ok) << how << ": " << (result.errors.empty() ? "" : result.errors[0]);
        const std::vector<Packet> packets = ProbePackets(out);
        EXPECT_EQ(packets.size(), expected.size()) << how;
        const std::vector<std::string> got = DecodedFrames(out, "a:0");
        EXPECT_EQ(got.size(), decoded.size()) << how;
        const auto differ = std::mismatch(got.begin(), got.end(), decoded.begin(), decoded.end());
        EXPECT_TRUE(differ.first == got.end() && differ.second == decoded.end())
            << how << ": decoded frames differ from frame " << differ.first - got.begin();
        if (choice != QVA_CONTAINER_MKV || packets.size() != expected.size()) continue;
        for (size_t i = 0; i < packets.size(); ++i) {
          ASSERT_TRUE(packets[i].pts && expected[i].pts) << how;
          // Matroska keeps milliseconds.
          EXPECT_NEAR(*packets[i].pts, *expected[i].pts - *expected[0].pts, 0.0011) << how << ", frame " << i;
        }
      }
    }
  }
}

// An MP3 whose first frame is a VBRI seek table (its "VBRI" mark 32 bytes after the frame header, then version 1,
// delay, quality, bytes, frames and a table of no entries): ffmpeg leaves that frame out as it does an Xing frame,
// and so does the muxer.
TEST(EndToEnd, AVbriSeekTableFrameIsLeftOut) {
  TempDir dir;
  const std::string source = Ffmpeg("lead_vbri.mp3", TestTone(1) + "-c:a libmp3lame -b:a 128k -write_xing 0");
  Bytes bytes = ReadFile(source);
  const std::vector<Packet> frames = ProbePackets(source);
  ASSERT_GT(frames.size(), 10u);
  const auto put16 = [&](size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
  };
  const auto put32 = [&](size_t at, uint32_t value) {
    put16(at, static_cast<uint16_t>(value >> 16));
    put16(at + 2, static_cast<uint16_t>(value));
  };
  const size_t head = static_cast<size_t>(frames[0].position);
  std::fill(bytes.begin() + long(head) + 4, bytes.begin() + long(head + frames[0].size), 0);
  std::copy_n("VBRI", 4, bytes.begin() + long(head) + 36);
  put16(head + 40, 1);                                           // version
  put16(head + 44, 75);                                          // quality
  put32(head + 46, static_cast<uint32_t>(bytes.size() - head));  // bytes
  put32(head + 50, static_cast<uint32_t>(frames.size() - 1));    // frames
  put16(head + 56, 1);                                           // table scale
  put16(head + 58, 2);                                           // bytes per table entry
  const std::string input = dir.Write("vbri.mp3", bytes);
  const std::vector<Packet> expected = ProbePackets(input);
  const std::vector<std::string> decoded = DecodedFrames(input, "a:0");
  ASSERT_EQ(expected.size(), frames.size() - 1);
  for (const int32_t choice : {QVA_CONTAINER_AVI2, QVA_CONTAINER_MKV}) {
    const std::string out = dir.Path(choice == QVA_CONTAINER_MKV ? "vbri.mkv" : "vbri.avi");
    const MuxResult result = MuxFiles(choice, out, {{input}});
    ASSERT_TRUE(result.ok) << choice << ": " << (result.errors.empty() ? "" : result.errors[0]);
    const std::vector<Packet> packets = ProbePackets(out);
    ASSERT_EQ(packets.size(), expected.size()) << choice;
    EXPECT_EQ(DecodedFrames(out, "a:0"), decoded) << choice;
    for (size_t i = 0; i < packets.size(); ++i) {
      EXPECT_EQ(packets[i].crc, expected[i].crc) << choice << ", frame " << i;
      if (choice == QVA_CONTAINER_MKV) {
        EXPECT_NEAR(*packets[i].pts, *expected[i].pts - *expected[0].pts, 0.0011) << "frame " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, LeadingFrames, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qva::test
