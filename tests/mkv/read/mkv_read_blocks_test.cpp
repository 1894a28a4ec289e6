// Blocks built here byte by byte: track numbers that do not run from 1, the three lacings, content decoding,
// durations and whole laces.
#include <gtest/gtest.h>
#include <zlib.h>

#include "container/logging_module.h"
#include "container/query_ids.h"
#include "container/result_codes.h"
#include "container/stream_formats.h"
#include "mkv/ebml/ebml_coding.h"
#include "tests/mkv/read/mkv_read_harness.h"
#include "tests/support/bit_writer.h"
#include "tests/support/files.h"
#include "tests/support/record_value.h"

namespace qva::test {
namespace {

using mkv::EbmlWriter_WriteId;
using mkv::EbmlWriter_WriteSize;

Bytes Element(uint32_t id, ByteView data) {
  Bytes out;
  EbmlWriter_WriteId(out, id);
  EbmlWriter_WriteSize(out, data.size());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
Bytes Uint(uint32_t id, uint64_t value) {
  Bytes data;
  for (int shift = 56; shift >= 0; shift -= 8) {
    if (!data.empty() || (value >> shift) != 0 || shift == 0) data.push_back(uint8_t(value >> shift));
  }
  return Element(id, data);
}
Bytes Text(uint32_t id, std::string_view text) { return Element(id, AsBytes(text)); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A SimpleBlock (or a Block) of a track: track number vint, timecode, flags, then the laced payload.
Bytes BlockData(uint64_t track, int16_t timecode, uint8_t flags, ByteView payload) {
  Bytes out;
  EbmlWriter_WriteSize(out, track);
  out.push_back(uint8_t(uint16_t(timecode) >> 8));
  out.push_back(uint8_t(timecode));
  out.push_back(flags);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes Pattern(size_t size, uint8_t seed) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = uint8_t(seed + i * 7);
  return out;
}

struct Track {
  uint64_t number;
  uint64_t type;  // 2 audio, 17 subtitle
  std::string codec;
  uint64_t default_duration = 0;
  Bytes encoding;  // ContentEncodings element, or empty
  Bytes extra;     // more children of the TrackEntry
};

// The Segment's Info and Tracks.
Bytes Head(const std::vector<Track>& tracks) {
  Bytes entries;
  for (const Track& track : tracks) {
    Bytes entry = Cat(
        {Uint(0xD7, track.number), Uint(0x73C5, track.number * 11), Uint(0x83, track.type), Text(0x86, track.codec)});
    if (track.default_duration) entry = Cat({entry, Uint(0x23E383, track.default_duration)});
    entry = Cat({entry, track.encoding, track.extra});
    if (track.type == 2) entry = Cat({entry, Element(0xE1, Uint(0x9F, 2))});
    entries = Cat({entries, Element(0xAE, entry)});
  }
  return Cat({Element(0x1549A966, Uint(0x2AD7B1, 1'000'000)), Element(0x1654AE6B, entries)});
}

std::string Write(const TempDir& dir, const Bytes& head, const Bytes& rest) {
  Bytes file = Cat({Element(0x1A45DFA3, Text(0x4282, "matroska")), Element(0x18538067, Cat({head, rest}))});
  return dir.Write("built.mkv", file);
}

std::string File(const TempDir& dir, const std::vector<Track>& tracks, const Bytes& clusters) {
  return Write(dir, Head(tracks), clusters);
}

Bytes Compression(uint64_t algo, ByteView settings = {}) {
  Bytes compression = Uint(0x4254, algo);
  if (!settings.empty()) compression = Cat({compression, Element(0x4255, settings)});
  return Element(0x6D80, Element(0x6240, Element(0x5034, compression)));
}

TEST(MkvReadBlocks, LacesSplitByTrackNumberOfAnySize) {
  TempDir dir;
  // Xiph: sizes 255+10 and 20, the last takes the rest (ISO example sizes).
  Bytes xiph_payload = Cat({Bytes{2, 255, 10, 20}, Pattern(265, 1), Pattern(20, 2), Pattern(111, 3)});
  // EBML: 256, then a difference of 0, the last takes the rest.
  Bytes ebml_payload = Cat({Bytes{2, 0x41, 0x00, 0xBF}, Pattern(256, 4), Pattern(256, 5), Pattern(17, 6)});
  // Fixed: four frames of 100 bytes.
  Bytes fixed_payload = Cat({Bytes{3}, Pattern(400, 7)});
  Bytes cluster = Element(0x1F43B675, Cat({Uint(0xE7, 1000), Element(0xA3, BlockData(7, 0, 0x82, xiph_payload)),
                                           Element(0xA3, BlockData(300, 5, 0x80, Pattern(9, 8))),
                                           Element(0xA3, BlockData(7, 40, 0x86, ebml_payload)),
                                           Element(0xA3, BlockData(7, 80, 0x84, fixed_payload))}));
  const std::string path = File(dir, {{7, 2, "A_AC3", 32'000'000}, {300, 17, "S_TEXT/UTF8"}}, cluster);
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  std::vector<ReadFrame> frames = reader.ReadAll();
  std::vector<uint32_t> sizes;
  std::vector<int64_t> times;
  for (const ReadFrame& frame : frames) {
    sizes.push_back(frame.size);
    times.push_back(frame.time);
  }
  EXPECT_EQ(sizes, (std::vector<uint32_t>{265, 20, 111, 9, 256, 256, 17, 100, 100, 100, 100}));
  // Frames of a lace follow each other by the DefaultDuration (32 ms); the cluster starts at 1 s.
  EXPECT_EQ(times, (std::vector<int64_t>{10'000'000, 10'320'000, 10'640'000, 10'050'000, 10'400'000, 10'720'000,
                                         11'040'000, 10'800'000, 11'120'000, 11'440'000, 11'760'000}));
  EXPECT_EQ(frames[3].kind, 3);
  Bytes second = Pattern(256, 4);
  EXPECT_EQ(frames[4].crc, Crc32(second.data(), second.size()));
}

TEST(MkvReadBlocks, FixedLaceLeftoversAndEncryptionPassAsTheFileHasThem) {
  TempDir dir;
  // A fixed lace of four frames over 403 bytes: 100 bytes each, three left over. Track 2 is encrypted (AES): its
  // frames go out as stored, for a host that holds the key.
  const Bytes fixed = Cat({Bytes{3}, Pattern(403, 7)});
  const Bytes sealed = Pattern(16, 9);
  const Bytes encryption = Element(0x6D80, Element(0x6240, Cat({Uint(0x5033, 1), Element(0x5035, Uint(0x47E1, 5))})));
  Bytes cluster = Element(0x1F43B675, Cat({Uint(0xE7, 0), Element(0xA3, BlockData(1, 0, 0x84, fixed)),
                                           Element(0xA3, BlockData(2, 0, 0x80, sealed))}));
  const std::string path = File(dir, {{1, 2, "A_AC3", 32'000'000}, {2, 2, "A_AC3", 32'000'000, encryption}}, cluster);
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  int32_t end = 0;
  std::vector<ReadFrame> frames = reader.ReadAll(&end);
  EXPECT_EQ(end, int32_t(QVA_ERR_END_OF_STREAM));
  ASSERT_EQ(frames.size(), 5u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(frames[i].size, 100u);
    EXPECT_EQ(frames[i].crc, Crc32(fixed.data() + 1 + 100 * i, 100));
  }
  EXPECT_EQ(frames[4].crc, Crc32(sealed.data(), sealed.size()));
}

TEST(MkvReadBlocks, WholeLacesLastTheirFramesTogether) {
  TempDir dir;
  Bytes xiph_payload = Cat({Bytes{2, 100, 100}, Pattern(300, 1)});
  Bytes cluster = Element(0x1F43B675, Cat({Uint(0xE7, 0), Element(0xA3, BlockData(1, 0, 0x82, xiph_payload))}));
  const std::string path = File(dir, {{1, 2, "A_AC3", 20'000'000}}, cluster);
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  QueryValue whole;
  whole.data.u32 = 0;
  ASSERT_EQ(reader.Set(QVA_QID_DELACE_BLOCKS, whole), 0);
  std::vector<ReadFrame> frames = reader.ReadAll();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].size, 300u);
  EXPECT_EQ(frames[0].duration, 600'000);
}

TEST(MkvReadBlocks, LaceFramesShareTheBlockDurationOrTheMeasuredOne) {
  TempDir dir;
  // Three frames of 10 bytes in a Xiph lace.
  const Bytes lace = Cat({Bytes{2, 10, 10}, Pattern(30, 1)});
  // Track 1 declares 32 ms, but its laced group lasts 90 ms: 30 ms a frame. Track 2 declares nothing: its laces
  // 60 ms apart make 20 ms a frame. Track 3, video without a DefaultDuration, in decoding order 0, 120, 40, 80 ms.
  Bytes cluster = Element(
      0x1F43B675,
      Cat({Uint(0xE7, 0), Element(0xA0, Cat({Element(0xA1, BlockData(1, 0, 0x02, lace)), Uint(0x9B, 90)})),
           Element(0xA3, BlockData(2, 0, 0x82, lace)), Element(0xA3, BlockData(2, 60, 0x82, lace)),
           Element(0xA3, BlockData(3, 0, 0x80, Pattern(5, 2))), Element(0xA3, BlockData(3, 120, 0x00, Pattern(5, 3))),
           Element(0xA3, BlockData(3, 40, 0x00, Pattern(5, 4))),
           Element(0xA3, BlockData(3, 80, 0x00, Pattern(5, 5)))}));
  const Bytes picture = Element(0xE0, Cat({Uint(0xB0, 176), Uint(0xBA, 144)}));
  const std::string path =
      File(dir, {{1, 2, "A_AC3", 32'000'000}, {2, 2, "A_VORBIS"}, {3, 1, "V_MPEG4/ISO/AVC", 0, {}, picture}}, cluster);
  struct Case {
    BlockType kind;
    int32_t index;
    std::vector<int64_t> times;
    int64_t duration;
  };
  const Case cases[] = {
      {BlockType::kAudio, 0, {0, 300'000, 600'000}, 300'000},
      {BlockType::kAudio, 1, {0, 200'000, 400'000, 600'000, 800'000, 1'000'000}, 200'000},
      {BlockType::kVideo, 0, {0, 1'200'000, 400'000, 800'000}, 400'000},
  };
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind) * 10 + c.index);
    std::vector<int64_t> times;
    for (const ReadFrame& frame : reader.ReadStream(c.kind, c.index)) {
      times.push_back(frame.time);
      EXPECT_EQ(frame.duration, c.duration);
    }
    EXPECT_EQ(times, c.times);
  }
  // The measured durations are the format records' too: 160 samples at the 8 kHz of a track without
  // SamplingFrequency, 25 frames a second.
  AudioStreamFormat audio;
  QueryValue value = RecordValue(audio);
  ASSERT_EQ(reader.Get(QVA_QID_AUD_STREAM_FORMAT, value, 1), 0);
  EXPECT_EQ(audio.block_align, 160);
  VideoStreamFormat video;
  value = RecordValue(video);
  ASSERT_EQ(reader.Get(QVA_QID_VID_STREAM_FORMAT, value), 0);
  EXPECT_EQ(video.rate, 1'000'000'000u);
  EXPECT_EQ(video.scale, 40'000'000u);
}

TEST(MkvReadBlocks, ContentIsInflatedOrGivenItsStrippedHeader) {
  TempDir dir;
  Bytes plain = Pattern(5000, 9);
  Bytes packed(compressBound(plain.size()));
  uLongf packed_size = packed.size();
  ASSERT_EQ(compress2(packed.data(), &packed_size, plain.data(), plain.size(), 1), Z_OK);  // header 78 01
  packed.resize(packed_size);
  ASSERT_EQ(packed[1], 0x01);
  Bytes gzip_like = {0x1F, 0x8B, 8, 0, 1, 2, 3};
  Bytes cluster = Element(
      0x1F43B675,
      Cat({Uint(0xE7, 0), Element(0xA3, BlockData(1, 0, 0x80, packed)), Element(0xA3, BlockData(1, 1, 0x80, gzip_like)),
           Element(0xA3, BlockData(2, 2, 0x80, Pattern(10, 3))), Element(0xA3, BlockData(1, 3, 0x80, packed))}));
  const std::string path =
      File(dir, {{1, 2, "A_AC3", 0, Compression(0)}, {2, 2, "A_AC3", 0, Compression(3, Bytes{0, 0, 1})}}, cluster);
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  ReadFrame frame;
  ASSERT_EQ(reader.Next(frame), 0);
  EXPECT_EQ(frame.size, plain.size());
  EXPECT_EQ(frame.crc, Crc32(plain.data(), plain.size()));
  EXPECT_EQ(reader.Next(frame), -8);  // not zlib data: refused, and reading goes on
  ASSERT_EQ(reader.Next(frame), 0);
  Bytes stripped = Cat({Bytes{0, 0, 1}, Pattern(10, 3)});
  EXPECT_EQ(frame.size, 13u);
  EXPECT_EQ(frame.crc, Crc32(stripped.data(), stripped.size()));
  ASSERT_EQ(reader.Next(frame), 0);
  EXPECT_EQ(frame.size, plain.size());
  EXPECT_EQ(reader.Next(frame), int32_t(QVA_ERR_END_OF_STREAM));
}

TEST(MkvReadBlocks, AFrameLargerThanTheBufferWaitsForOneThatHoldsIt) {
  TempDir dir;
  // A large SimpleBlock (its frame is read straight into the caller's block), a BlockGroup with a child after its
  // Block, a lace, and a frame of a zlib-coded track that inflates to more than the buffer holds.
  const Bytes large = Pattern(100'000, 1), grouped = Pattern(30'000, 2), inflated = Pattern(50'000, 5);
  Bytes lace = Cat({Bytes{1, 200}, Pattern(200, 3), Pattern(20'000, 4)});
  Bytes packed(compressBound(inflated.size()));
  uLongf packed_size = packed.size();
  ASSERT_EQ(compress2(packed.data(), &packed_size, inflated.data(), inflated.size(), 9), Z_OK);
  packed.resize(packed_size);
  ASSERT_LT(packed.size(), 1000u);
  Bytes cluster = Element(
      0x1F43B675, Cat({Uint(0xE7, 0), Element(0xA3, BlockData(1, 0, 0x80, large)),
                       Element(0xA0, Cat({Element(0xA1, BlockData(1, 40, 0, grouped)), Uint(0x9B, 40)})),
                       Element(0xA3, BlockData(1, 80, 0x82, lace)), Element(0xA3, BlockData(2, 120, 0x80, packed))}));
  const std::string path =
      File(dir, {{1, 2, "A_AC3", 40'000'000}, {2, 2, "A_AC3", 40'000'000, Compression(0)}}, cluster);
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  Bytes small(1000);
  std::vector<uint8_t> grown;
  auto grow = [](void* context, ContainerBlock* block, uint32_t needed) {
    auto& storage = *static_cast<std::vector<uint8_t>*>(context);
    storage.resize(needed);
    block->data = storage.data();
    block->capacity = needed;
    return 0;
  };
  // A host's mistake: a grow that answers 0 and leaves the buffer as it was. Only the capacity the block reports
  // counts.
  auto grow_not = [](void*, ContainerBlock*, uint32_t) { return 0; };
  const std::vector<ByteView> frames = {large, grouped, ByteView(lace).subspan(2, 200), ByteView(lace).subspan(202),
                                        inflated};
  for (ByteView expected : frames) {
    // Refused by a buffer too small, and kept for the next call: then read whole by one that grows.
    ContainerBlock block{.data = small.data(), .capacity = uint32_t(small.size())};
    int32_t kind = 0, index = 0;
    const int32_t first = reader.f().ReadNextBlock(reader.handle(), &kind, &index, &block, 0);
    if (expected.size() > small.size()) {
      EXPECT_EQ(first, -10);
      block = ContainerBlock{.data = small.data(), .capacity = uint32_t(small.size()), .grow = grow_not};
      EXPECT_EQ(reader.f().ReadNextBlock(reader.handle(), &kind, &index, &block, 0), -10);
      EXPECT_EQ(block.capacity, small.size());
      block = ContainerBlock{
          .data = small.data(), .capacity = uint32_t(small.size()), .grow = grow, .grow_context = &grown};
      ASSERT_EQ(reader.f().ReadNextBlock(reader.handle(), &kind, &index, &block, 0), 0);
    } else {
      ASSERT_EQ(first, 0);
    }
    ASSERT_EQ(block.size, expected.size());
    EXPECT_EQ(Crc32(block.data, block.size), Crc32(expected.data(), expected.size()));
  }
}

TEST(MkvReadBlocks, GroupsJudgeKeysAndDurationsByAllTheirChildren) {
  TempDir dir;
  // ReferenceBlock before the Block, a duration only for its own group, a zero-size Void; then damage: impossible
  // lace sizes, a block shorter than its header (track 1, one byte of timecode), one whose track number is no
  // vint, and a bad lace of track 2.
  Bytes group_p =
      Element(0xA0, Cat({Uint(0xFB, 1), Element(0xA1, BlockData(1, 0, 0, Pattern(5, 1))), Uint(0x9B, 500)}));
  Bytes group_key = Element(0xA0, Cat({Element(0xA1, BlockData(1, 40, 0, Pattern(6, 2))), Uint(0x9B, 33)}));
  Bytes bad_lace = Element(0xA3, BlockData(1, 60, 0x82, Bytes{1, 200, 1, 2}));
  Bytes short_block = Element(0xA3, Bytes{0x81, 0});
  Bytes no_number = Element(0xA3, Bytes{0x00, 0, 0, 0});
  Bytes other_lace = Element(0xA3, BlockData(2, 70, 0x82, Bytes{1, 200, 1, 2}));
  Bytes after = Element(0xA3, BlockData(1, 80, 0x00, Pattern(7, 3)));
  Bytes cluster = Element(0x1F43B675, Cat({Uint(0xE7, 0), group_p, Element(0xEC, {}), group_key, bad_lace, short_block,
                                           no_number, other_lace, after}));
  const std::string path = File(dir, {{1, 1, "V_MPEG4/ISO/AVC", 40'000'000}, {2, 2, "A_AC3", 32'000'000}}, cluster);
  constexpr int32_t kCorrupt = int32_t(QVA_ERR_FILE_CORRUPT), kEnd = int32_t(QVA_ERR_END_OF_STREAM);
  struct Case {
    bool by_stream;
    std::vector<int32_t> results;  // of each read, in turn
  };
  // Each damaged block is reported once, and the next read goes on behind it; by stream, another track's block
  // is not this stream's damage.
  const Case cases[] = {{false, {0, 0, kCorrupt, kCorrupt, kCorrupt, kCorrupt, 0, kEnd}},
                        {true, {0, 0, kCorrupt, kCorrupt, kCorrupt, 0, kEnd}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.by_stream ? "by stream" : "file order");
    MkvReadSession reader;
    ASSERT_EQ(reader.Open(path), 0);
    std::vector<int32_t> results;
    std::vector<ReadFrame> frames;
    for (size_t i = 0; i < c.results.size(); ++i) {
      ReadFrame frame;
      results.push_back(c.by_stream ? reader.NextOf(BlockType::kVideo, 0, frame) : reader.Next(frame));
      if (results.back() == 0) frames.push_back(frame);
    }
    EXPECT_EQ(results, c.results);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_FALSE(frames[0].key);
    EXPECT_EQ(frames[0].duration, 5'000'000);
    EXPECT_TRUE(frames[1].key);
    EXPECT_EQ(frames[1].duration, 330'000);
    EXPECT_FALSE(frames[2].key);
    EXPECT_EQ(frames[2].duration, 400'000);  // the default, not the group's before it
    EXPECT_EQ(frames[2].time, 800'000);
  }
}

TEST(MkvReadBlocks, FormatRecordsFollowTheCodec) {
  TempDir dir;
  const Bytes k44100 = {0x47, 0x2C, 0x44, 0x00}, k24000 = {0x46, 0xBB, 0x80, 0x00}, k48000 = {0x47, 0x3B, 0x80, 0x00};
  auto audio = [&](uint64_t number, std::string_view codec, Bytes extra, const Bytes& rate = {}) {
    return Element(0xAE,
                   Cat({Uint(0xD7, number), Uint(0x83, 2), Text(0x86, codec),
                        Element(0xE1, Cat({Uint(0x9F, 2), Element(0xB5, rate.empty() ? k44100 : rate), extra}))}));
  };
  // WAVEFORMATEX (WMA 2, stereo, 44.1 kHz) whose cbSize announces 300 bytes of codec data.
  Bytes wave = {0x61, 0x01, 2, 0, 0x44, 0xAC, 0, 0, 0x80, 0x3E, 0, 0, 0x9D, 0x0B, 16, 0, 0x2C, 0x01};
  const Bytes acm_extra = Pattern(300, 5);
  wave.insert(wave.end(), acm_extra.begin(), acm_extra.end());
  Bytes acm = Element(0xAE, Cat({Uint(0xD7, 7), Uint(0x83, 2), Text(0x86, "A_MS/ACM"), Element(0x63A2, wave)}));
  Bytes tracks = Cat({audio(1, "A_AAC/MPEG4/LC", {}), audio(2, "A_PCM/INT/LIT", Uint(0x6264, 16)),
                      Element(0xAE, Cat({Uint(0xD7, 3), Uint(0x83, 1), Text(0x86, "V_MPEG4/ISO/AVC"),
                                         Element(0x63A2, Bytes{1, 83, 0, 30, 0xFF, 0xE0}),
                                         Element(0xE0, Cat({Uint(0xB0, 64), Uint(0xBA, 48), Uint(0x9A, 2)}))})),
                      Element(0xAE, Cat({Uint(0xD7, 4), Uint(0x83, 17), Text(0x86, "S_TEXT/ASS")})),
                      audio(5, "A_AAC/MPEG4/LC/SBR", Element(0x78B5, k48000), k24000),
                      audio(6, "A_AAC/MPEG2/LC", Element(0x78B5, k44100)), acm, audio(8, "A_DTS/LOSSLESS", {}),
                      Element(0xAE, Cat({Uint(0xD7, 9), Uint(0x83, 0x20), Text(0x86, "B_VOBBTN")})),
                      Element(0xAE, Cat({Uint(0xD7, 10), Uint(0x83, 17), Text(0x86, "S_SSA")}))});
  Bytes segment = Cat({Element(0x1549A966, Uint(0x2AD7B1, 1'000'000)), Element(0x1654AE6B, tracks)});
  const std::string path =
      dir.Write("formats.mkv", Cat({Element(0x1A45DFA3, Text(0x4282, "matroska")), Element(0x18538067, segment)}));
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  AudioStreamFormat format;
  QueryValue value = RecordValue(format);
  // AAC without its configuration gets an AudioSpecificConfig of ISO/IEC 14496-3 1.6.2.1: the plain two bytes
  // (LC, 44.1 kHz, stereo), and with an output rate above the core rate the explicit SBR extension of 1.6.5.2
  // (syncExtensionType 0x2B7, extension object type 5, sbrPresentFlag, extension index 3 for 48 kHz).
  struct AacCase {
    int32_t index;
    uint32_t sample_rate;
    Bytes config;
  };
  const AacCase aac_cases[] = {{0, 44100, {0x12, 0x10}},
                               {2, 24000, {0x13, 0x10, 0x56, 0xE5, 0x98}},
                               {3, 44100, {0x12, 0x10}}};  // the same rate twice: no SBR
  for (const AacCase& c : aac_cases) {
    SCOPED_TRACE(c.index);
    ASSERT_EQ(reader.Get(QVA_QID_AUD_STREAM_FORMAT, value, c.index), 0);
    EXPECT_EQ(format.format_tag, 0xFF);
    EXPECT_EQ(format.sample_rate, c.sample_rate);
    EXPECT_EQ(Bytes(format.extra, format.extra + format.extra_size), c.config);
    // The configuration is the track's CodecPrivate too.
    QueryValue size;
    ASSERT_EQ(reader.Get(QVA_QID_AUDIO_CODEC_PRIVATE_DATA_SIZE, size, c.index), 0);
    EXPECT_EQ(size.data.u32, c.config.size());
    Bytes stored(16);
    QueryValue bytes{.size = uint32_t(stored.size())};
    bytes.data.pointer = stored.data();
    ASSERT_EQ(reader.Get(QVA_QID_AUDIO_CODEC_PRIVATE_DATA, bytes, c.index), 0);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + bytes.size), c.config);
    value = RecordValue(format);
  }
  // A codec id without a row in the codec table has no code and no format tag.
  ASSERT_EQ(reader.Get(QVA_QID_AUD_STREAM_FORMAT, value, 5), 0);
  EXPECT_EQ(format.format_tag, 0);
  EXPECT_EQ(reader.Text(QVA_QID_AUD_CODEC_ID, 5), "UNKNOWN");
  // "S_SSA" shares its row with "S_TEXT/SSA", the codec id answered.
  EXPECT_EQ(reader.Text(QVA_QID_SUB_CODEC_ID, 1), "S_TEXT/SSA");
  char16_t mime[16];
  QueryValue text{.size = sizeof mime};
  text.data.pointer = mime;
  ASSERT_EQ(reader.Get(QVA_QID_SUB_MIME_TYPE, text, 1), 0);
  EXPECT_EQ(std::u16string(mime), u"S_TEXT/SSA");
  // The track of type 0x20 (buttons) is not offered as a stream.
  EXPECT_EQ(reader.Count(BlockType::kAudio), 6);
  EXPECT_EQ(reader.Count(BlockType::kSubtitle), 2);
  EXPECT_EQ(reader.f().SetTitleActiveStream(reader.handle(), int32_t(BlockType::kOther), 0, 1), -1);
  // A WAVEFORMATEX keeps at most 256 bytes of its codec data in the record.
  ASSERT_EQ(reader.Get(QVA_QID_AUD_STREAM_FORMAT, value, 4), 0);
  EXPECT_EQ(format.format_tag, 0x161);
  EXPECT_EQ(format.block_align, 2973);
  ASSERT_EQ(format.extra_size, 256);
  EXPECT_EQ(Bytes(format.extra, format.extra + 256), Bytes(acm_extra.begin(), acm_extra.begin() + 256));
  ASSERT_EQ(reader.Get(QVA_QID_AUD_STREAM_FORMAT, value, 1), 0);
  EXPECT_EQ(format.block_align, 4);
  EXPECT_EQ(format.bytes_per_second, 176'400u);
  // Scalable Baseline (83) is not among the profiles decoded here.
  VideoStreamFormat video;
  value = RecordValue(video);
  EXPECT_EQ(reader.Get(QVA_QID_VID_STREAM_FORMAT, value, 0), -1);
  SubtitleStreamFormat sub;
  value = RecordValue(sub);
  ASSERT_EQ(reader.Get(QVA_QID_SUB_STREAM_FORMAT, value, 0), 0);
  EXPECT_EQ(sub.compression, FourCc(std::string_view("ASS\0", 4)));
  ASSERT_EQ(reader.Get(QVA_QID_SUB_STREAM_FORMAT, value, 1), 0);
  EXPECT_EQ(sub.compression, FourCc(std::string_view("SSA\0", 4)));
  EXPECT_EQ(reader.Get(QVA_QID_SUB_STREAM_FORMAT, value, 2), -1);
}

TEST(MkvReadBlocks, TextElementsKeepTheirFirst2000BytesInWholeCharacters) {
  TempDir dir;
  auto repeat = [](std::string_view piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
  };
  // 2,500 bytes each: the cut at 2,000 falls inside a two-byte and a three-byte character, or between letters.
  const std::string title = repeat("a", 1999) + repeat("\xC3\xA9", 250) + "b";
  const std::string name = repeat("\xE2\x82\xAC", 833) + "n";
  const std::string codec_name = repeat("x", 2500);
  Track track{1, 2, "A_AC3", 32'000'000, {}, Cat({Text(0x536E, name), Text(0x258688, codec_name)})};
  const Bytes plain_info = Element(0x1549A966, Uint(0x2AD7B1, 1'000'000));
  const Bytes both = Head({track});
  const Bytes tracks(both.begin() + std::ptrdiff_t(plain_info.size()), both.end());
  const Bytes head = Cat({Element(0x1549A966, Cat({Uint(0x2AD7B1, 1'000'000), Text(0x7BA9, title)})), tracks});
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(Write(dir, head, {})), 0);
  EXPECT_EQ(reader.Text(QVA_QID_CONTAINER_TITLE_NAME), repeat("a", 1999));
  EXPECT_EQ(reader.Text(QVA_QID_AUD_STREAM_NAME), repeat("\xE2\x82\xAC", 666));
  EXPECT_EQ(reader.Text(QVA_QID_AUD_CODEC_NAME), repeat("x", 2000));
  EXPECT_EQ(reader.Text(QVA_QID_AUD_CODEC_ID), "A_AC3");
}

TEST(MkvReadBlocks, PositioningRewindsOnlyTheStreamsPositioned) {
  TempDir dir;
  // Video key frames and three-frame audio laces (20 ms each) in two Clusters, at 0 and 1 s.
  auto lace = [](int16_t time) { return Element(0xA3, BlockData(2, time, 0x84, Cat({Bytes{2}, Pattern(30, 9)}))); };
  auto picture = [](int16_t time) { return Element(0xA3, BlockData(1, time, 0x80, Pattern(8, uint8_t(time)))); };
  Bytes clusters = Cat({Element(0x1F43B675, Cat({Uint(0xE7, 0), picture(0), lace(0), picture(100)})),
                        Element(0x1F43B675, Cat({Uint(0xE7, 1000), picture(0), lace(0), picture(100),
                                                 Element(0xA3, BlockData(2, 100, 0x80, Pattern(10, 1)))}))});
  const std::string path = File(dir, {{1, 1, "V_MPEG4/ISO/AVC", 100'000'000}, {2, 2, "A_AC3", 20'000'000}}, clusters);
  using Played = std::pair<int32_t, int64_t>;  // kind, time in ms
  struct Case {
    int64_t target_ms;
    std::vector<int32_t> positioned;  // kinds, in turn
    std::vector<Played> then;
  };
  // Read up to the second frame of the lace at 1 s, then positioned: what was handed out before comes again only
  // for the streams positioned; the interrupted lace goes on with its third frame.
  const Case cases[] = {
      {1000, {2}, {{2, 1000}, {1, 1040}, {2, 1100}, {1, 1100}}},
      {1000, {2, 1}, {{2, 1000}, {1, 1000}, {1, 1020}, {1, 1040}, {2, 1100}, {1, 1100}}},
      {0, {2}, {{2, 0}, {2, 100}, {2, 1000}, {1, 1040}, {2, 1100}, {1, 1100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target_ms << " ms, " << c.positioned.size() << " streams");
    MkvReadSession reader;
    ASSERT_EQ(reader.Open(path), 0);
    ReadFrame frame;
    std::vector<Played> before;
    do {
      ASSERT_EQ(reader.Next(frame), 0);
      before.push_back({frame.kind, frame.time / 10'000});
    } while (before.back() != Played{1, 1020});
    ASSERT_EQ(before.size(), 8u);
    for (int32_t kind : c.positioned) {
      int64_t time = c.target_ms * 10'000;
      ASSERT_EQ(reader.f().SetPosition(reader.handle(), kind, 0, &time), 0);
    }
    std::vector<Played> then;
    while (reader.Next(frame) == 0) then.push_back({frame.kind, frame.time / 10'000});
    EXPECT_EQ(then, c.then);
  }
}

TEST(MkvReadBlocks, AnElementThatFailsToParseGivesItsCode) {
  // An integer of 9 bytes cannot be read (EBML integers have at most 8).
  const Bytes bad = Element(0x73C5, Bytes(9, 1));
  const Bytes cluster = Element(0x1F43B675, Cat({Uint(0xE7, 0), Element(0xA3, BlockData(1, 0, 0x80, Pattern(4, 1)))}));
  const Bytes tracks = Head({{1, 2, "A_AC3", 32'000'000}});
  struct Case {
    const char* element;
    Bytes head;
    int32_t code;
  };
  const Case cases[] = {
      {"Info", Cat({Element(0x1549A966, Element(0x4489, Bytes{1, 2, 3})), tracks}), QVA_ERR_QF3_PARSE_SEGMENTINFO},
      // The damaged second TrackEntry is dropped; the first stays readable.
      {"Tracks",
       Cat({Element(0x1549A966, Uint(0x2AD7B1, 1'000'000)),
            Element(0x1654AE6B, Cat({Element(0xAE, Cat({Uint(0xD7, 1), Uint(0x83, 2), Text(0x86, "A_AC3"),
                                                        Uint(0x23E383, 32'000'000)})),
                                     Element(0xAE, Cat({Uint(0xD7, 2), Uint(0x83, 2), bad}))}))}),
       QVA_ERR_QF3_PARSE_TRACKS},
      {"Chapters", Cat({tracks, Element(0x1043A770, Element(0x45B9, Element(0xB6, Element(0x91, Bytes(9, 0)))))}),
       QVA_ERR_QF3_PARSE_CHAPTERS},
      {"Tags", Cat({tracks, Element(0x1254C367, Element(0x7373, Element(0x63C0, Element(0x63C5, Bytes(9, 0)))))}),
       QVA_ERR_QF3_PARSE_TAGS},
      {"Attachments", Cat({tracks, Element(0x1941A469, Element(0x61A7, Element(0x46AE, Bytes(9, 0))))}),
       QVA_ERR_QF3_PARSE_ATTACHMENTS},
      {"SeekHead", Cat({Element(0x114D9B74, Element(0x4DBB, Element(0x53AC, Bytes(9, 0)))), tracks}),
       QVA_ERR_QF3_PARSE_SEEKHEAD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    TempDir dir;
    MkvReadSession reader;
    EXPECT_EQ(reader.Open(Write(dir, c.head, cluster)), c.code);
    // The title is selected all the same, with what could be read.
    ASSERT_EQ(reader.SelectTitle(0), 0);
    EXPECT_EQ(reader.Count(BlockType::kAudio), 1);
    std::vector<ReadFrame> frames = reader.ReadAll();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size, 4u);
  }
}

// The tag queries with the reader's selections: the current tag, then a simple tag by its id.
struct TagAnswers {
  std::vector<uint32_t> targets[4];  // track, edition, chapter, attachment
  uint32_t name_size = 0, string_size = 0, language_size = 0;
  std::string string;
};
TagAnswers AskTag(MkvReadSession& reader, int32_t tag) {
  TagAnswers answers;
  QueryValue value;
  value.data.i32 = tag;
  EXPECT_EQ(reader.Set(QVA_QID_TAGS_SET_CURRENTTAGIDX, value), 0);
  const uint32_t target_qids[4] = {QVA_QID_TAGS_GET_TAG_TARGET_TRACK, QVA_QID_TAGS_GET_TAG_TARGET_EDITION,
                                   QVA_QID_TAGS_GET_TAG_TARGET_CHAPTER, QVA_QID_TAGS_GET_TAG_TARGET_ATTACHMENT};
  uint32_t counts[5] = {};
  value = RecordValue(counts);
  EXPECT_EQ(reader.Get(QVA_QID_TAGS_GET_INFO, value), 0);
  const uint32_t count_of[4] = {counts[1], counts[4], counts[2], counts[3]};
  for (size_t kind = 0; kind < 4; ++kind) {
    for (uint32_t n = 0; n < count_of[kind]; ++n) {
      value.data.u64 = 0xFFFF;
      EXPECT_EQ(reader.Get(target_qids[kind], value, int32_t(n)), 0);
      answers.targets[kind].push_back(value.data.u32);
    }
  }
  uint64_t info[2] = {};
  value = RecordValue(info);
  EXPECT_EQ(reader.Get(QVA_QID_TAGS_GET_SIMPLETAGINFO_BYINDEX, value, 0), 0);
  value.data.u64 = info[0];
  EXPECT_EQ(reader.Set(QVA_QID_TAGS_SET_SIMPLETAGID, value), 0);
  for (auto [qid, size] : {std::pair{QVA_QID_TAGS_GET_SIMPLETAG_NAME_SIZE, &answers.name_size},
                           std::pair{QVA_QID_TAGS_GET_SIMPLETAG_STRING_SIZE, &answers.string_size},
                           std::pair{QVA_QID_TAGS_GET_SIMPLETAG_LANGUAGE_SIZE, &answers.language_size}}) {
    EXPECT_EQ(reader.Get(qid, value), 0);
    *size = value.data.u32;
  }
  std::string text(answers.string_size, '\0');
  value = QueryValue{.size = uint32_t(text.size())};
  value.data.pointer = text.data();
  if (!text.empty() && reader.Get(QVA_QID_TAGS_GET_SIMPLETAG_STRING, value) == 0) {
    answers.string = text.substr(0, text.size() - 1);
  }
  return answers;
}

TEST(MkvReadTags, TargetsNameTracksAndTextsAreTheFilesBytes) {
  TempDir dir;
  // Every kind of target is looked up among the TrackUIDs (11 and 22 here): an edition, chapter or attachment UID
  // that no track carries answers 0. The TagString is longer than any text the reader shortens; the simple tag
  // has no TagLanguage.
  std::string comment;
  while (comment.size() < 5000)
    comment +=
        "Gr\xC3\xBC\xC3\x9F"
        "e ";
  const Bytes targets = Element(0x63C0, Cat({Uint(0x68CA, 50), Uint(0x63C5, 22), Uint(0x63C5, 11), Uint(0x63C9, 77),
                                             Uint(0x63C4, 22), Uint(0x63C6, 99)}));
  const Bytes simple = Element(0x67C8, Cat({Text(0x45A3, "COMMENT"), Text(0x4487, comment)}));
  const Bytes tags =
      Element(0x1254C367,
              Cat({Element(0x7373, Cat({targets, simple})), Element(0x7373, Element(0x67C8, Text(0x45A3, "TITLE")))}));
  const Bytes cluster = Element(0x1F43B675, Cat({Uint(0xE7, 0), Element(0xA3, BlockData(1, 0, 0x80, Pattern(4, 1)))}));
  const std::string path =
      Write(dir, Head({{1, 2, "A_AC3", 32'000'000}, {2, 2, "A_AC3", 32'000'000}}), Cat({tags, cluster}));
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  // Until the host selects one, the current tag is the last: one simple tag, no targets.
  uint32_t counts[5] = {9, 9, 9, 9, 9};
  QueryValue info = RecordValue(counts);
  ASSERT_EQ(reader.Get(QVA_QID_TAGS_GET_INFO, info), 0);
  EXPECT_EQ(std::vector<uint32_t>(counts, counts + 5), (std::vector<uint32_t>{1, 0, 0, 0, 0}));
  const TagAnswers first = AskTag(reader, 0);
  EXPECT_EQ(first.targets[0], (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(first.targets[1], (std::vector<uint32_t>{0}));
  EXPECT_EQ(first.targets[2], (std::vector<uint32_t>{2}));
  EXPECT_EQ(first.targets[3], (std::vector<uint32_t>{0}));
  EXPECT_EQ(first.name_size, 8u);
  EXPECT_EQ(first.string_size, comment.size() + 1);
  EXPECT_TRUE(first.string == comment);
  EXPECT_EQ(first.language_size, 0u);
}

// An H.264 stream coded as field pictures (frame_mbs_only_flag 0 without MBAFF), 7.3.2.1.1 and 7.3.3.
Bytes FieldCodedAvcc() {
  BitWriter sps;
  sps.Bits(77, 8).Bits(0, 8).Bits(30, 8).Ue(0);    // Main profile, level 3, SPS 0
  sps.Ue(2).Ue(2).Ue(1).Flag(false).Ue(10).Ue(8);  // log2_max_frame_num_minus4 2, POC type 2, one reference
  sps.Flag(false).Flag(false).Flag(true).Flag(false).Flag(false);  // fields, no MBAFF, direct 8x8, no crop, no VUI
  Bytes nal = sps.NalUnit();
  nal.erase(nal.begin(), nal.begin() + 4);
  nal.insert(nal.begin(), 0x67);
  Bytes avcc = {1, 77, 0, 30, 0xFF, 0xE1, uint8_t(nal.size() >> 8), uint8_t(nal.size())};
  avcc.insert(avcc.end(), nal.begin(), nal.end());
  avcc.insert(avcc.end(), {1, 0, 4, 0x68, 0xCE, 0x38, 0x80});
  return avcc;
}

Bytes Slice(bool field, uint8_t type) {
  BitWriter slice;
  slice.Ue(0).Ue(7).Ue(0).Bits(0, 6).Flag(field).Flag(false).Bits(0x5A5A, 16);
  Bytes nal = slice.NalUnit();
  nal.erase(nal.begin(), nal.begin() + 4);
  nal.insert(nal.begin(), type);
  Bytes out = {0, 0, 0, uint8_t(nal.size())};
  out.insert(out.end(), nal.begin(), nal.end());
  return out;
}

TEST(MkvReadBlocks, TwoFieldPicturesGoOutAsOneBlockWhenAsked) {
  TempDir dir;
  Bytes top = Slice(true, 0x65), bottom = Slice(true, 0x41), frame = Slice(false, 0x41);
  auto group = [](int16_t time, const Bytes& data) {
    return Element(0xA0, Cat({Element(0xA1, BlockData(1, time, 0, data)), Uint(0x9B, 20)}));
  };
  Bytes cluster =
      Element(0x1F43B675, Cat({Uint(0xE7, 0), group(0, top), Element(0xA3, BlockData(2, 10, 0x80, Pattern(4, 1))),
                               group(20, bottom), group(40, frame)}));
  Bytes video_entry =
      Element(0xAE, Cat({Uint(0xD7, 1), Uint(0x83, 1), Text(0x86, "V_MPEG4/ISO/AVC"), Element(0x63A2, FieldCodedAvcc()),
                         Element(0xE0, Cat({Uint(0xB0, 176), Uint(0xBA, 144)}))}));
  Bytes audio_entry = Element(0xAE, Cat({Uint(0xD7, 2), Uint(0x83, 2), Text(0x86, "A_AC3")}));
  Bytes segment = Cat(
      {Element(0x1549A966, Uint(0x2AD7B1, 1'000'000)), Element(0x1654AE6B, Cat({video_entry, audio_entry})), cluster});
  const std::string path =
      dir.Write("fields.mkv", Cat({Element(0x1A45DFA3, Text(0x4282, "matroska")), Element(0x18538067, segment)}));
  MkvReadSession reader;
  ASSERT_EQ(reader.Open(path), 0);
  QueryValue flag;
  ASSERT_EQ(reader.Get(QVA_QID_MKV_IS_INTERLACED, flag), 0);
  EXPECT_EQ(flag.data.flag, 1);
  EXPECT_EQ(reader.ReadStream(BlockType::kVideo, 0).size(), 3u);  // without combining: each field alone
  flag.data.flag = 1;
  ASSERT_EQ(reader.Set(QVA_QID_MKV_COMBINE_FIELDS, flag), 0);
  ASSERT_EQ(reader.SelectTitle(0), 0);
  ASSERT_EQ(reader.Set(QVA_QID_MKV_COMBINE_FIELDS, flag), 0);
  std::vector<ReadFrame> frames = reader.ReadStream(BlockType::kVideo, 0);
  ASSERT_EQ(frames.size(), 2u);
  Bytes both = Cat({top, bottom});
  EXPECT_EQ(frames[0].size, both.size());
  EXPECT_EQ(frames[0].crc, Crc32(both.data(), both.size()));
  EXPECT_EQ(frames[0].time, 0);
  EXPECT_EQ(frames[0].duration, 400'000);
  EXPECT_TRUE(frames[0].key);
  EXPECT_EQ(frames[1].size, frame.size());
  // In file order audio between two fields is not lost: the fields then go out one by one.
  ASSERT_EQ(reader.SelectTitle(0), 0);
  ASSERT_EQ(reader.Set(QVA_QID_MKV_COMBINE_FIELDS, flag), 0);
  std::vector<ReadFrame> all = reader.ReadAll();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].size, top.size());
  EXPECT_EQ(all[1].kind, 1);
  EXPECT_EQ(all[2].size, bottom.size());
  VideoStreamFormat format;
  QueryValue record = RecordValue(format);
  EXPECT_EQ(reader.Get(QVA_QID_VID_STREAM_FORMAT, record), 0);
}

// A video track of 25 frames a second in two Clusters (at 0 and 1 s), key frames every 200 ms, each key-frame
// BlockGroup after the first naming the previous one by a ReferenceFrame (distance back, time in ticks), and Cues
// that list only the first Cluster, as a writer keeping few cue points leaves them. `linked` gives the track a
// MasterTrackUID: it is then a trick track, whose key frames the reader finds along the references.
std::string TrickFile(const TempDir& dir, bool linked) {
  Track track{1, 1, "V_MPEG4/ISO/AVC", 40'000'000};
  if (linked) track.extra = Uint(0xC7, 0x5151);
  const Bytes head = Head({track});
  Bytes clusters;
  uint64_t previous_key = 0;
  int64_t previous_ticks = -1;
  for (int64_t cluster_ms : {0, 1000}) {
    // The Cluster's size takes 8 bytes, so its content starts 12 bytes after its id whatever its length.
    const uint64_t content_start = clusters.size() + 12;
    Bytes content = Uint(0xE7, uint64_t(cluster_ms));
    for (int64_t ms = 0; ms < 1000; ms += 40) {
      Bytes payload = Pattern(30, uint8_t((cluster_ms + ms) / 40));
      if (ms % 200 != 0) {
        content = Cat({content, Element(0xA3, BlockData(1, int16_t(ms), 0, payload))});
        continue;
      }
      const uint64_t at = content_start + content.size();
      Bytes group = Element(0xA1, BlockData(1, int16_t(ms), 0, payload));
      if (previous_ticks >= 0) {
        group = Cat({group, Element(0xC8, Cat({Uint(0xC9, at - previous_key), Uint(0xCA, uint64_t(previous_ticks))}))});
      }
      content = Cat({content, Element(0xA0, group)});
      previous_key = at;
      previous_ticks = cluster_ms + ms;
    }
    EbmlWriter_WriteId(clusters, 0x1F43B675);
    EXPECT_EQ(mkv::EbmlWriter_WriteSizeFixed(clusters, content.size(), 8), 0);
    clusters = Cat({clusters, content});
  }
  // One cue point: the first Cluster, by its position in the Segment's data.
  Bytes positions = Element(0xB7, Cat({Uint(0xF7, 1), Uint(0xF1, head.size())}));
  Bytes cues = Element(0x1C53BB6B, Element(0xBB, Cat({Uint(0xB3, 0), positions})));
  return Write(dir, head, Cat({clusters, cues}));
}

// The answer of a sync query, or its failure code (all codes are negative).
int64_t Sync(MkvReadSession& reader, uint32_t qid, int64_t time) {
  QueryValue value;
  value.data.i64 = time;
  int32_t result = reader.Get(qid, value);
  return result == 0 ? value.data.i64 : result;
}

TEST(MkvReadBlocks, TrickTrackStepsAlongItsReferenceFrames) {
  constexpr int64_t kEnd = int64_t(QVA_ERR_END_OF_STREAM);
  struct Case {
    bool linked;
    // Answers after reading up to the key frame at 1.4 s: next sync after 1.41 s, previous before 1.4 s and before
    // 0.9 s, and the time that positioning to 0.8 s reaches.
    int64_t next, previous, earlier, positioned;
  };
  // A trick track's key frames come from its chain; any other track has what the Cues list.
  const Case cases[] = {{true, 16'000'000, 12'000'000, 8'000'000, 8'000'000}, {false, kEnd, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linked ? "linked" : "not linked");
    TempDir dir;
    MkvReadSession reader;
    ASSERT_EQ(reader.Open(TrickFile(dir, c.linked)), 0);
    ReadFrame frame;
    do {
      ASSERT_EQ(reader.NextOf(BlockType::kVideo, 0, frame), 0);
    } while (frame.time < 14'000'000);
    EXPECT_EQ(Sync(reader, QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME, 14'100'000), c.next);
    EXPECT_EQ(Sync(reader, QVA_QID_TITLEMEDIA_PREV_SYNC_TIME, 14'000'000), c.previous);
    // Three links back, across the Cluster boundary.
    EXPECT_EQ(Sync(reader, QVA_QID_TITLEMEDIA_PREV_SYNC_TIME, 9'000'000), c.earlier);
    int64_t time = 8'000'000;
    ASSERT_EQ(reader.f().SetPosition(reader.handle(), 2, 0, &time), 0);
    EXPECT_EQ(time, c.positioned);
    // Reading starts at that key frame, inside its Cluster, and the frames after it keep the Cluster's times.
    ASSERT_EQ(reader.NextOf(BlockType::kVideo, 0, frame), 0);
    Bytes payload = Pattern(30, uint8_t(c.positioned / 400'000));
    EXPECT_EQ(frame.time, c.positioned);
    EXPECT_TRUE(frame.key);
    EXPECT_EQ(frame.crc, Crc32(payload.data(), payload.size()));
    ASSERT_EQ(reader.NextOf(BlockType::kVideo, 0, frame), 0);
    EXPECT_EQ(frame.time, c.positioned + 400'000);
    EXPECT_FALSE(frame.key);
  }
}

}  // namespace
}  // namespace qva::test
