#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tests/mux/parse/feed.h"
#include "tests/support/bit_writer.h"
#include "tests/support/eac3_frames.h"
#include "tests/support/files.h"
#include "tests/support/latm_other_data.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva {
namespace {

using test::Feed;
using test::FeedOptions;
using test::FeedResult;

constexpr double kTicks = 27'000'000.0;

// An ID3v2.4 tag of `size` bytes in all (header included), its frames padding.
Bytes Id3Tag(size_t size) {
  Bytes tag(size, 0);
  const size_t body = size - 10;
  const uint8_t head[] = {'I',
                          'D',
                          '3',
                          4,
                          0,
                          0,
                          static_cast<uint8_t>((body >> 21) & 0x7F),
                          static_cast<uint8_t>((body >> 14) & 0x7F),
                          static_cast<uint8_t>((body >> 7) & 0x7F),
                          static_cast<uint8_t>(body & 0x7F)};
  std::copy(std::begin(head), std::end(head), tag.begin());
  return tag;
}

// Every unit matches ffprobe's packet in position, size and time (relative to the first packet). Where ffprobe
// rounds the times of a raw stream (AC-3 at 44.1 kHz), `frame_seconds` gives the standard's exact frame length.
void ExpectPackets(const FeedResult& result, const std::string& path, const char* what, double frame_seconds = 0) {
  const std::vector<test::Packet> packets = test::ProbePackets(path, "-select_streams a:0");
  ASSERT_TRUE(result.init) << what;
  ASSERT_EQ(result.units.size(), packets.size()) << what;
  const double first = packets[0].pts.value_or(0);
  for (size_t i = 0; i < packets.size(); ++i) {
    const SPL::au_struct& au = result.units[i].au;
    ASSERT_EQ(au.size, packets[i].size) << what << ", unit " << i;
    EXPECT_EQ(au.position, packets[i].position) << what << ", unit " << i;
    ASSERT_TRUE(packets[i].pts) << what;
    if (frame_seconds > 0) {
      EXPECT_NEAR(au.pts / kTicks, i * frame_seconds, 1 / kTicks) << what << ", unit " << i;
      EXPECT_NEAR(au.duration / kTicks, frame_seconds, 1 / kTicks) << what << ", unit " << i;
      EXPECT_NEAR(au.pts / kTicks, *packets[i].pts - first, 1e-3) << what << ", unit " << i;
    } else {
      EXPECT_NEAR(au.pts / kTicks, *packets[i].pts - first, 2e-6) << what << ", unit " << i;
      EXPECT_NEAR(au.duration / kTicks, packets[i].duration, 2e-6) << what << ", unit " << i;
    }
  }
}

TEST(AudioFeed, MpegAudioBehindAnId3TagMatchesFfprobe) {
  const std::string path =
      test::Ffmpeg("tone-id3.mp3", test::TestTone(3, 44100) + " -c:a libmp3lame -b:a 128k -metadata title=Tone");
  const Bytes bytes = test::ReadFile(path);
  ASSERT_EQ(bytes[0], 'I');
  for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
    FeedOptions options;
    options.piece = piece;
    const FeedResult result = Feed(bytes, options);
    ExpectPackets(result, path, "mp3");
    EXPECT_EQ(result.init->stream_type, 131u);
    EXPECT_EQ(result.init->sample_rate, 44100u);
    EXPECT_EQ(result.init->mpeg_audio_layer, 3);
  }
}

// Fewer frames than a detection asks for in a stream, and an ID3v1 tag behind them: at the end of the input the
// frames are still MPEG audio, and the tag belongs to none of them.
TEST(AudioFeed, AFewMpegAudioFramesBeforeAnId3v1TagMatchFfprobe) {
  const std::string path =
      test::Ffmpeg("short-id3v1.mp3",
                   "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.08 -c:a libmp3lame -b:a 128k "
                   "-write_xing 0 -write_id3v1 1 -metadata title=Short");
  const Bytes bytes = test::ReadFile(path);
  ASSERT_EQ(std::string(bytes.end() - 128, bytes.end() - 125), "TAG");
  ASSERT_LT(test::ProbePackets(path).size(), 7u);
  for (const size_t piece : {size_t{7}, bytes.size()}) {
    FeedOptions options;
    options.piece = piece;
    const FeedResult result = Feed(bytes, options);
    ExpectPackets(result, path, ("mp3 in pieces of " + std::to_string(piece)).c_str());
    EXPECT_FALSE(result.ended_undetected);
  }
}

TEST(AudioFeed, AdtsBehindATagLargerThanTheRingMatchesFfprobe) {
  const Bytes adts = test::ReadFile(test::Ffmpeg("tone.aac", test::TestTone(3, 48000) + " -c:a aac -f adts"));
  Bytes bytes = Id3Tag(300'000);
  bytes.insert(bytes.end(), adts.begin(), adts.end());
  test::TempDir dir;
  const std::string path = dir.Write("tagged.aac", bytes);
  FeedOptions options;
  options.ring = 64 * 1024;
  const FeedResult result = Feed(bytes, options);
  ExpectPackets(result, path, "adts");
  EXPECT_EQ(result.init->stream_type, 143u);
  EXPECT_EQ(result.init->channels, 2);
  EXPECT_EQ(result.units[0].au.position, 300'000);
}

// Detection probes everything not yet parsed; for a long input that nothing recognises, it must not do so again
// for every piece (4 MiB in 4 KiB pieces would probe gigabytes), nor rescan every byte for each tiny piece (the
// 64 KiB that a probe may see, once per byte, took ten seconds).
TEST(AudioFeed, UnrecognisedInputEndsUndetectedInLinearTime) {
  struct Case {
    size_t size;
    size_t piece;
  };
  for (const Case c : {Case{4 << 20, 4096}, Case{256 << 10, 1}}) {
    FeedOptions options;
    options.ring = 5 << 20;
    options.piece = c.piece;
    const auto start = std::chrono::steady_clock::now();
    const FeedResult result = Feed(test::Noise(c.size, 7), options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(result.init) << "pieces of " << c.piece;
    EXPECT_TRUE(result.ended_undetected) << "pieces of " << c.piece;
    EXPECT_TRUE(result.units.empty()) << "pieces of " << c.piece;
    EXPECT_LT(seconds, 5) << "pieces of " << c.piece;
  }
}

}  // namespace
}  // namespace qva

namespace qva {
namespace {

TEST(AudioFeed, FramedAudioMatchesFfprobe) {
  struct Case {
    const char* name;
    const char* codec;
    uint32_t type;
    double frame_seconds;
  };
  const Case cases[] = {
      {"tone.ac3", "-c:a ac3 -ac 6", 150, 0},       {"tone44.ac3", "-c:a ac3 -ar 44100", 150, 1536 / 44100.0},
      {"tone.eac3", "-c:a eac3 -b:a 192k", 151, 0}, {"tone.dts", "-c:a dca -strict -2 -ac 2", 172, 0},
      {"tone.latm", "-c:a aac -f latm", 142, 0},    {"tone.mp2", "-c:a mp2", 131, 0},
  };
  for (const Case& c : cases) {
    const std::string path = test::Ffmpeg(c.name, test::TestTone(3) + c.codec);
    // Single bytes, odd pieces, the engine's usual ones and the whole file at once.
    const Bytes bytes = test::ReadFile(path);
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}, bytes.size()}) {
      FeedOptions options;
      options.piece = piece;
      if (piece == bytes.size()) options.ring = std::max<uint32_t>(options.ring, static_cast<uint32_t>(2 * piece));
      const FeedResult result = Feed(bytes, options);
      const std::string what = std::string(c.name) + " in pieces of " + std::to_string(piece);
      ExpectPackets(result, path, what.c_str(), c.frame_seconds);
      EXPECT_EQ(result.init->stream_type, c.type) << what;
    }
  }
}

void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

TEST(AudioFeed, DependentEac3SubstreamsJoinTheirProgramsFrame) {
  Bytes stream;
  for (int i = 0; i < 40; ++i) {
    Append(stream, test::Eac3Syncframe(0, 0, 768, 3, 7));  // 5.1
    Append(stream, test::Eac3Syncframe(1, 0, 512, 3, 2));  // the two back channels of 7.1
  }
  const FeedResult result = Feed(stream);
  ASSERT_TRUE(result.init);
  EXPECT_EQ(result.init->stream_type, 151u);
  ASSERT_EQ(result.units.size(), 40u);
  for (size_t i = 0; i < result.units.size(); ++i) {
    EXPECT_EQ(result.units[i].au.position, static_cast<int64_t>(i * 1280));
    EXPECT_EQ(result.units[i].au.size, 1280u);
    EXPECT_EQ(result.units[i].au.pts, static_cast<int64_t>(i * 864'000));  // 1536 samples at 48 kHz
    EXPECT_EQ(result.units[i].au.duration, 864'000);
  }
}

// 7.1 keeps its back pair in a dependent substream: the stream is E-AC-3 of eight channels, and its byte rate is that
// of the whole unit, which an AVI's audio clock runs by.
TEST(AudioFeed, AProgramWithADependentSubstreamIsDescribedByItsWholeUnit) {
  const Bytes dependent = test::Eac3Syncframe(1, 0, 256, 3, 2, test::kBackPairLocation);
  // No encoder here writes dependent substreams: ffprobe judges an all-E-AC-3 stream built here, the standard the
  // AC-3 core from ffmpeg (448 kbit/s, 1792 bytes every 1536 samples) with the same substream after each frame.
  Bytes eac3;
  for (int i = 0; i < 40; ++i) {
    Append(eac3, test::Eac3Syncframe(0, 0, 768, 3, 7));
    Append(eac3, dependent);
  }
  test::TempDir dir;
  const std::string eac3_path = dir.Write("back-pair.eac3", eac3);
  const std::vector<test::Packet> packets = test::ProbePackets(eac3_path);
  ASSERT_FALSE(packets.empty());
  const Bytes core = test::ReadFile(test::Ffmpeg("tone448.ac3", test::TestTone(2) + "-c:a ac3 -ac 6 -b:a 448k"));
  Bytes with_core;
  for (size_t at = 0; at + 1792 <= core.size(); at += 1792) {
    Append(with_core, Bytes(core.begin() + long(at), core.begin() + long(at + 1792)));
    Append(with_core, dependent);
  }
  struct Case {
    const char* what;
    const Bytes& stream;
    uint32_t channels;
    uint32_t byte_rate;
  };
  const Case cases[] = {
      {"E-AC-3", eac3, static_cast<uint32_t>(std::stoi(test::Probe(eac3_path, "stream=channels")[0].at("channels"))),
       static_cast<uint32_t>(std::lround(packets[0].size / packets[0].duration))},
      {"AC-3 core", with_core, 8, (1792 + 256) * 48000 / 1536},
  };
  for (const Case& c : cases) {
    const FeedResult result = Feed(c.stream);
    ASSERT_TRUE(result.init) << c.what;
    EXPECT_EQ(result.init->stream_type, 151u) << c.what;
    EXPECT_EQ(result.init->channels, c.channels) << c.what;
    EXPECT_EQ(result.init->byte_rate, c.byte_rate) << c.what;
    EXPECT_EQ(result.init->bit_rate, c.byte_rate * 8) << c.what;
  }
}

TEST(AudioFeed, LatmWithOtherDataMatchesFfprobe) {
  const std::string plain = test::Ffmpeg("tone.latm", test::TestTone(3) + "-c:a aac -f latm");
  test::TempDir dir;
  const std::string path = dir.Write("other-data.latm", test::WithLatmOtherData(test::ReadFile(plain)).bytes);
  // ffmpeg decodes the rewritten stream as it does the plain one.
  ASSERT_EQ(test::DecodedFrames(path, "a:0"), test::DecodedFrames(plain, "a:0"));
  const FeedResult result = Feed(test::ReadFile(path));
  ExpectPackets(result, path, "latm with other data");
  EXPECT_EQ(result.init->stream_type, 142u);
}

TEST(AudioFeed, OneBlockEac3FramesLastASixth) {
  Bytes stream;
  for (int i = 0; i < 60; ++i) Append(stream, test::Eac3Syncframe(0, 0, 128, 0, 2));
  const FeedResult result = Feed(stream);
  ASSERT_TRUE(result.init);
  EXPECT_EQ(result.init->frame_duration, 53333);
  ASSERT_EQ(result.units.size(), 60u);
  for (size_t i = 0; i < result.units.size(); ++i) {
    EXPECT_EQ(result.units[i].au.pts, static_cast<int64_t>(i * 144000));
    EXPECT_EQ(result.units[i].au.duration, 144000);
  }
}

}  // namespace
}  // namespace qva

namespace qva {
namespace {

// A DTS core frame (ETSI TS 102 114 5.3.1): 512 samples at 48 kHz, 5.1 with LFE, 16-bit source.
Bytes DtsCore(uint32_t size) {
  test::BitWriter w;
  w.Bits(0x7FFE8001, 32).Bits(1, 1).Bits(31, 5).Bits(0, 1).Bits(15, 7).Bits(size - 1, 14).Bits(9, 6).Bits(13, 4);
  w.Bits(15, 5).Bits(0, 10).Bits(0, 1).Bits(1, 1).Bits(2, 2).Bits(0, 2).Bits(7, 4).Bits(0, 2).Bits(0, 3);
  Bytes frame = w.bytes();
  frame.resize(size, 0);
  return frame;
}

// An extension substream (ETSI TS 102 114 7.4.1, 7.5.2) with one asset of 8 channels at 24 bits, 48 kHz.
Bytes DtsSubstream(uint32_t size) {
  constexpr uint32_t kHeaderSize = 24;
  test::BitWriter w;
  w.Bits(0x64582025, 32).Bits(0, 8).Bits(0, 2).Bits(0, 1).Bits(kHeaderSize - 1, 8).Bits(size - 1, 16).Bits(1, 1);
  w.Bits(2, 2).Bits(0, 3).Bits(0, 1).Bits(0, 3).Bits(0, 3).Bits(1, 1).Bits(1, 8).Bits(0, 1);
  w.Bits(size - kHeaderSize, 16).Bits(9, 9).Bits(0, 3);
  w.Bits(0, 3).Bits(23, 5).Bits(12, 4).Bits(7, 8).Bits(0, 1).Bits(0, 3).Bits(0, 1).Bits(0, 1).Bits(2, 2);
  Bytes header = w.bytes();
  header.resize(kHeaderSize - 2, 0);
  uint16_t crc = 0xFFFF;  // CRC-16 CCITT over the header after its user-defined byte
  for (size_t i = 5; i < header.size(); ++i) {
    crc ^= static_cast<uint16_t>(header[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  header.push_back(static_cast<uint8_t>(crc >> 8));
  header.push_back(static_cast<uint8_t>(crc));
  header.resize(size, 0);
  return header;
}

TEST(AudioFeed, DtsHdLongerThanTheRingKeepsEveryFrame) {
  Bytes frame = DtsCore(2013);
  frame.resize(2016, 0);  // the substream starts on a 4-byte boundary
  Append(frame, DtsSubstream(3000));
  Bytes stream;
  for (int i = 0; i < 60; ++i) Append(stream, frame);  // about 300 KB through a 64 KiB ring
  for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
    FeedOptions options;
    options.piece = piece;
    options.ring = 64 * 1024;
    const FeedResult result = Feed(stream, options);
    ASSERT_TRUE(result.init);
    EXPECT_EQ(result.init->stream_type, 172u);
    EXPECT_EQ(result.init->channels, 8);  // the extension's asset, not the core's 5.1 on top
    EXPECT_EQ(result.init->bits_per_sample, 24);
    EXPECT_EQ(result.init->frame_size, 5016u);
    ASSERT_EQ(result.units.size(), 60u) << "pieces of " << piece;
    for (size_t i = 0; i < result.units.size(); ++i) {
      EXPECT_EQ(result.units[i].au.position, static_cast<int64_t>(i * 5016));
      EXPECT_EQ(result.units[i].au.size, 5016u);
      EXPECT_EQ(result.units[i].au.pts, static_cast<int64_t>(i * 288'000));  // 512 samples at 48 kHz
    }
  }
}

// A DTS-HD frame is its core and substreams: a tag between frames (a 10-byte ID3v2 header with padding) and junk
// after the last belong to no unit.
TEST(AudioFeed, BytesBetweenDtsHdFramesJoinNoUnit) {
  Bytes frame = DtsCore(2013);
  frame.resize(2016, 0);
  Append(frame, DtsSubstream(3000));
  const Bytes tag = test::Id3v2Tag(40);
  Bytes stream;
  std::vector<int64_t> starts;
  for (int i = 0; i < 12; ++i) {
    if (i == 8) Append(stream, tag);
    starts.push_back(static_cast<int64_t>(stream.size()));
    Append(stream, frame);
  }
  Append(stream, Bytes{1, 2, 3, 4, 5});
  for (const size_t piece : {size_t{7}, size_t{4096}}) {
    FeedOptions options;
    options.piece = piece;
    const FeedResult result = Feed(stream, options);
    ASSERT_TRUE(result.init);
    ASSERT_EQ(result.units.size(), starts.size()) << "pieces of " << piece;
    for (size_t i = 0; i < starts.size(); ++i) {
      EXPECT_EQ(result.units[i].au.position, starts[i]) << "pieces of " << piece;
      EXPECT_EQ(result.units[i].au.size, 5016u) << "pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace qva
