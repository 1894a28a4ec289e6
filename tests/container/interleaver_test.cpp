// The interleaver under both writers' interleave answers, fed the way the engine feeds it: every byte inside the
// video's span reaches the module once and in order, and no stream runs more than 0.6 s from the video.
#include "container/interleaver.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "container/container_layer.h"
#include "container/stream_formats.h"
#include "tests/support/recording_module.h"
#include "util/byte_order.h"
#include "util/status.h"

namespace {

using qva::Bytes;
using qva::test::RecordingModule;

constexpr int64_t kSecond = 10'000'000;
constexpr int64_t kMaxSkew = 6'000'000;  // 0.6 s

struct InputBlock {
  int64_t time;
  int64_t duration;
  Bytes bytes;
  uint32_t flags = 0;
};

// A stream the test feeds: its format and its blocks in order.
struct Source {
  BlockType kind;
  VideoStreamFormat video{};
  AudioStreamFormat audio{};
  SubtitleStreamFormat subtitle{};
  std::vector<InputBlock> blocks;
  int32_t index = 0;  // within its kind, set when added
  size_t next = 0;
  bool ended = false;
  // What the interleaver says the master's end left out, asked just before the title's end.
  int64_t left_out_blocks = -1;
  int64_t left_out_duration = -1;

  const void* format() const {
    return kind == BlockType::kVideo   ? static_cast<const void*>(&video)
           : kind == BlockType::kAudio ? static_cast<const void*>(&audio)
                                       : static_cast<const void*>(&subtitle);
  }
  Bytes AllBytes() const {
    Bytes all;
    for (const InputBlock& block : blocks) qva::Append(all, block.bytes);
    return all;
  }
};

// Frames of a constant rate: frame i starts at start + i * num / den (100-ns units).
std::vector<InputBlock> Frames(int64_t start, int64_t count, int64_t num, int64_t den,
                               const std::function<uint32_t(int64_t)>& size, uint32_t seed) {
  std::vector<InputBlock> frames;
  uint32_t state = seed;
  for (int64_t i = 0; i < count; ++i) {
    int64_t time = start + i * num / den;
    int64_t end = start + (i + 1) * num / den;
    Bytes bytes(size(i));
    for (uint8_t& byte : bytes) byte = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    frames.push_back({time, end - time, std::move(bytes), i % 12 == 0 ? kBlockKeyFrame : 0u});
  }
  return frames;
}

struct VideoRate {
  const char* name;
  int64_t num, den;  // frame period in 100-ns units
};
constexpr VideoRate k23976 = {"23.976", 10'010'000, 24};
constexpr VideoRate k25 = {"25", 400'000, 1};
constexpr VideoRate k60 = {"60", 10'000'000, 60};

// With `reordered`, frames come in decode order with two B pictures after each reference picture: I0 P3 B1 B2 P6 B4
// B5 ..., each block carrying its presentation time.
Source Video(VideoRate rate, int64_t start, int64_t seconds, bool reordered = false) {
  Source source{.kind = BlockType::kVideo};
  source.video.width = 320;
  source.video.height = 240;
  int64_t count = seconds * kSecond * rate.den / rate.num;
  source.blocks = Frames(
      start, count, rate.num, rate.den, [](int64_t i) { return i % 12 ? 900 + i % 7 * 150 : 6000; }, 7);
  if (reordered) {
    for (size_t i = 1; i + 2 < source.blocks.size(); i += 3) {
      std::swap(source.blocks[i].time, source.blocks[i + 2].time);
      std::swap(source.blocks[i + 1].time, source.blocks[i + 2].time);
    }
  }
  return source;
}

int64_t SpanEnd(const Source& video) {
  int64_t end = INT64_MIN;
  for (const InputBlock& block : video.blocks) end = std::max(end, block.time + block.duration);
  return end;
}

enum class AudioCodec { kAac, kAc3, kMp3, kPcm16000 };

Source Audio(AudioCodec codec, int64_t start, int64_t seconds, uint32_t seed = 11) {
  Source source{.kind = BlockType::kAudio};
  AudioStreamFormat& format = source.audio;
  format.channels = 2;
  std::function<uint32_t(int64_t)> size;
  int64_t num = 0, den = 1;
  switch (codec) {
    case AudioCodec::kAac:  // 1024 samples at 48 kHz, variable size
      format = {.format_tag = 0xFF, .channels = 2, .sample_rate = 48000, .bytes_per_second = 16000};
      num = 1024 * kSecond, den = 48000;
      size = [](int64_t i) { return uint32_t(250 + (i * 37) % 180); };
      break;
    case AudioCodec::kAc3:  // 1536 samples at 48 kHz, 384 kbit/s
      format = {.format_tag = 0x2000, .channels = 6, .sample_rate = 48000, .bytes_per_second = 48000};
      num = 1536 * kSecond, den = 48000;
      size = [](int64_t) { return 1536u; };
      break;
    case AudioCodec::kMp3:  // 1152 samples at 44.1 kHz, 128 kbit/s: block alignment 1152 keeps frames whole
      format = {
          .format_tag = 0x55, .channels = 2, .sample_rate = 44100, .bytes_per_second = 16000, .block_align = 1152};
      num = 1152 * kSecond, den = 44100;
      size = [](int64_t i) { return i % 3 ? 417u : 418u; };
      break;
    case AudioCodec::kPcm16000:  // 1024-byte blocks of 64 ms
      format = {.format_tag = 1, .channels = 1, .sample_rate = 8000, .bytes_per_second = 16000};
      num = 640'000, den = 1;
      size = [](int64_t) { return 1024u; };
      break;
  }
  source.blocks = Frames(start, seconds * kSecond * den / num, num, den, size, seed);
  return source;
}

Source Subtitles(int64_t start, int64_t seconds, int64_t step) {
  Source source{.kind = BlockType::kSubtitle};
  source.subtitle.compression = qva::FourCc("UTF8");
  source.blocks = Frames(
      start + kSecond / 3, (seconds * kSecond - kSecond / 3) / step, step, 1,
      [](int64_t i) { return uint32_t(20 + i % 30); }, 3);
  for (InputBlock& block : source.blocks) block.duration = std::min<int64_t>(block.duration, 2 * kSecond);
  return source;
}

class Mux {
 public:
  explicit Mux(bool matroska) {
    matroska ? module_.AnswerAsMatroska() : module_.AnswerAsAvi();
    const ModuleDescriptor* list[] = {&RecordingModule::Descriptor()};
    ModuleRegistration registration{.modules = list, .count = 1};
    EXPECT_EQ(L1_RegisterModules(&registration), 0);
    RecordingModule::SetNextContainer(&module_);
    EXPECT_EQ(L1_CreateContainer(&handle_, 13, u"out.rec", nullptr), 0);
    EXPECT_EQ(L1_AddTitle(handle_), 0);
    EXPECT_EQ(L1_SelectTitle(handle_, 0), 0);
  }
  ~Mux() {
    if (handle_) {
      EXPECT_EQ(L1_CloseContainer(handle_), 0);
    }
  }

  RecordingModule& module() { return module_; }
  const RecordingModule& module() const { return module_; }
  ContainerHandle* handle() { return handle_; }

  void Add(Source& source) {
    std::array<int32_t, 5> per_kind{};
    for (Source* other : sources_) ++per_kind[size_t(other->kind)];
    source.index = per_kind[size_t(source.kind)];
    ASSERT_EQ(L1_AddStream(handle_, int32_t(source.kind), source.format()), 0);
    sources_.push_back(&source);
  }

  // Hands a copy of the block over, or builds it in the room the interleaver gives (asking for a little more room
  // than it fills), as the engine does.
  int32_t Push(int32_t kind, int32_t index, ContainerBlock& block, bool in_place) {
    if (!in_place) return L1_WriteNextBlock(handle_, kind, index, &block);
    qva::ByteRoom room;
    if (int32_t result = L1_ReserveBlock(handle_, kind, index, block.size + 3, &room)) return result;
    EXPECT_EQ(room.first.size() + room.second.size(), block.size + 3u);
    qva::RoomWriter(room).Put(block.data, block.size);
    block.data = nullptr;
    return L1_WritePlacedBlock(handle_, kind, index, &block);
  }

  // Feeds the streams as the engine does: the one the interleaver names, ending it when its input is done, and
  // writes what is due; then finishes the title.
  int32_t Run() {
    if (int32_t result = L1_ConfigureInterleaver(handle_)) return result;
    for (int guard = 0; guard < 1'000'000; ++guard) {
      int32_t kind = 0, index = -1;
      int32_t next = L1_GetNextStream(handle_, &kind, &index);
      if (next < 0) return next;
      if (next == qva::status::kOk) {
        Source& source = Find(kind, index);
        if (source.next == source.blocks.size()) {
          if (int32_t result = L1_EndStream(handle_, kind, index)) return result;
          source.ended = true;
          continue;
        }
        InputBlock& input = source.blocks[source.next++];
        ContainerBlock block{.data = input.bytes.data(),
                             .size = uint32_t(input.bytes.size()),
                             .capacity = uint32_t(input.bytes.size()),
                             .flags = input.flags,
                             .time = input.time,
                             .duration = input.duration,
                             .kind = uint32_t(kind)};
        if (int32_t result = Push(kind, index, block, source.next % 2 == 0)) return result;
      }
      int32_t due = L1_WriteDueBlocks(handle_);
      if (due == qva::status::kEndOfData) {
        for (Source* source : sources_)
          EXPECT_EQ(L1_LeftOutBlocks(handle_, int32_t(source->kind), source->index, &source->left_out_blocks,
                                     &source->left_out_duration),
                    0);
        return L1_FinishTitle(handle_);
      }
      if (due < 0) return due;
    }
    return -1000;  // the interleaver never finished
  }

  Source& Find(int32_t kind, int32_t index) {
    for (Source* source : sources_)
      if (int32_t(source->kind) == kind && source->index == index) return *source;
    throw std::logic_error("the interleaver named a stream it was not given");
  }

  std::vector<qva::test::WrittenBlock> WrittenOf(const Source& source) const {
    std::vector<qva::test::WrittenBlock> written;
    for (const auto& block : module_.blocks)
      if (block.kind == int32_t(source.kind) && block.stream == source.index) written.push_back(block);
    return written;
  }

 private:
  RecordingModule module_;
  ContainerHandle* handle_ = nullptr;
  std::vector<Source*> sources_;
};

Bytes Concatenated(const std::vector<qva::test::WrittenBlock>& blocks) {
  Bytes all;
  for (const auto& block : blocks) qva::Append(all, block.bytes);
  return all;
}

// Every stream's bytes inside the video's span arrive once, in order; the video's all of them.
void ExpectSpanDelivered(const Mux& mux, const Source& video, const std::vector<const Source*>& others) {
  Bytes video_written = Concatenated(mux.WrittenOf(video));
  EXPECT_EQ(video_written, video.AllBytes());
  int64_t span_end = SpanEnd(video);
  for (const Source* source : others) {
    Bytes written = Concatenated(mux.WrittenOf(*source));
    Bytes input = source->AllBytes();
    ASSERT_LE(written.size(), input.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), input.begin())) << "bytes out of order or repeated";
    size_t inside = 0, started = 0;
    for (const InputBlock& block : source->blocks) {
      if (block.time + block.duration <= span_end) inside += block.bytes.size();
      // AVI audio runs up to its first window ahead of the video, so that much may follow the video's end.
      if (block.time < span_end + kMaxSkew) started += block.bytes.size();
    }
    EXPECT_GE(written.size(), inside) << "bytes inside the video's span were lost";
    EXPECT_LE(written.size(), started) << "bytes long after the video's end were written";
  }
}

// No block of another stream is written more than 0.6 s away from where the video has got to.
void ExpectSkewBelow(const Mux& mux, const Source& video) {
  int64_t progress = video.blocks.front().time;
  for (const auto& block : mux.module().blocks) {
    if (block.kind == int32_t(BlockType::kVideo)) {
      progress = std::max(progress, block.time + block.duration);
      continue;
    }
    EXPECT_LT(std::abs(block.time - progress), kMaxSkew)
        << "kind " << block.kind << " block at " << block.time << " written when the video was at " << progress;
  }
}

struct Case {
  bool matroska;
  VideoRate rate;
  AudioCodec codec;
  int64_t start;
  bool reordered = false;
};

std::string Name(const Case& c) {
  static const char* kCodecs[] = {"AAC", "AC-3", "MP3", "PCM"};
  return std::string(c.matroska ? "Matroska" : "AVI") + " " + c.rate.name + " fps " + kCodecs[int(c.codec)] +
         (c.start ? " starting late" : "");
}

TEST(Interleaver, EveryByteInsideTheVideoSpanArrivesOnceInOrderWithLittleSkew) {
  std::vector<Case> cases;
  for (bool matroska : {false, true})
    for (VideoRate rate : {k23976, k25, k60})
      for (AudioCodec codec : {AudioCodec::kAac, AudioCodec::kAc3, AudioCodec::kMp3})
        cases.push_back({matroska, rate, codec, 0});
  cases.push_back({false, k25, AudioCodec::kAac, 3600 * kSecond});
  cases.push_back({true, k23976, AudioCodec::kAc3, 3600 * kSecond});
  cases.push_back({false, k23976, AudioCodec::kAac, 0, true});
  cases.push_back({true, k25, AudioCodec::kMp3, 0, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c));
    Mux mux(c.matroska);
    // Audio as long as the video (the ordinary case), a second track a little longer, and subtitles.
    Source video = Video(c.rate, c.start, 8, c.reordered);
    Source audio = Audio(c.codec, c.start, 8);
    Source longer = Audio(AudioCodec::kAac, c.start, 9, 23);
    Source subtitles = Subtitles(c.start, 8, 1'300'000);
    mux.Add(video);
    mux.Add(audio);
    mux.Add(longer);
    mux.Add(subtitles);
    ASSERT_EQ(mux.Run(), 0);
    ExpectSpanDelivered(mux, video, {&audio, &longer, &subtitles});
    ExpectSkewBelow(mux, video);
    EXPECT_EQ(mux.module().finished_titles, 1);
  }
}

// Audio runs ahead by its first window only: 0.5 s for AVI, none for Matroska.
TEST(Interleaver, AudioLeadsByItsFirstWindow) {
  for (bool matroska : {false, true}) {
    Mux mux(matroska);
    Source video = Video(k25, 0, 4);
    Source audio = Audio(AudioCodec::kMp3, 0, 4);
    mux.Add(video);
    mux.Add(audio);
    ASSERT_EQ(mux.Run(), 0);
    const auto& first = mux.module().blocks;
    int64_t audio_before_video = 0;
    for (const auto& block : first) {
      if (block.kind == int32_t(BlockType::kVideo)) break;
      audio_before_video += block.duration;
    }
    if (matroska) {
      EXPECT_EQ(first.front().kind, int32_t(BlockType::kVideo));
    } else {
      EXPECT_GE(audio_before_video, 5'000'000);
    }
  }
}

// Streams that are not fixed are cut to the byte: a first window of 0.5 s, then one video frame's worth.
TEST(Interleaver, ByteRateAudioIsCutToTheVideoFrames) {
  Mux mux(false);
  Source video = Video(k25, 0, 3);
  Source audio = Audio(AudioCodec::kPcm16000, 0, 3);
  mux.Add(video);
  mux.Add(audio);
  ASSERT_EQ(mux.Run(), 0);
  auto written = mux.WrittenOf(audio);
  ASSERT_GT(written.size(), 10u);
  EXPECT_EQ(written[0].bytes.size(), 8000u);
  for (size_t i = 1; i + 1 < written.size(); ++i) EXPECT_EQ(written[i].bytes.size(), 640u) << i;
  ExpectSpanDelivered(mux, video, {&audio});
}

// Byte-rate audio that outlasts the video ends on a frame boundary, after every frame that started inside the
// video's span: a frame cut part-way cannot be decoded.
TEST(Interleaver, ByteRateAudioOutlastingTheVideoEndsOnAWholeFrame) {
  for (AudioCodec codec : {AudioCodec::kAc3, AudioCodec::kPcm16000}) {
    Mux mux(false);
    Source video = Video(k25, 0, 3);
    Source audio = Audio(codec, 0, 5);
    mux.Add(video);
    mux.Add(audio);
    ASSERT_EQ(mux.Run(), 0);
    const size_t written = Concatenated(mux.WrittenOf(audio)).size();
    size_t frame_end = 0, started = 0;
    for (const InputBlock& block : audio.blocks) {
      if (block.time < SpanEnd(video)) started += block.bytes.size();
      if (frame_end < written) frame_end += block.bytes.size();
    }
    EXPECT_EQ(written, frame_end) << "the last frame was cut";
    EXPECT_GE(written, started);
  }
}

// What the master's end leaves out of each stream is tallied, whether dropped when the stream ended or still pending
// when the title ends: exactly the frames it was given, and their duration, that never reached the module. (Those
// it never asked for stay with the caller, who counts them.)
TEST(Interleaver, WhatTheMastersEndLeavesOutIsTallied) {
  for (bool matroska : {false, true}) {
    for (AudioCodec codec : {AudioCodec::kAc3, AudioCodec::kPcm16000}) {
      SCOPED_TRACE(std::string(matroska ? "Matroska" : "AVI") + (codec == AudioCodec::kAc3 ? ", AC-3" : ", PCM"));
      Mux mux(matroska);
      Source video = Video(k25, 0, 3);
      Source audio = Audio(codec, 0, 5);
      Source subtitles = Subtitles(0, 5, 1'300'000);
      mux.Add(video);
      mux.Add(audio);
      mux.Add(subtitles);
      ASSERT_EQ(mux.Run(), 0);
      EXPECT_EQ(video.left_out_blocks, 0);
      EXPECT_GT(subtitles.left_out_blocks, 0);  // a cue given ahead of the master, after its end
      for (const Source* source : {&audio, &subtitles}) {
        const size_t written = Concatenated(mux.WrittenOf(*source)).size();
        int64_t frames = 0, duration = 0;
        size_t end = 0;
        for (size_t i = 0; i < source->next; ++i) {
          const InputBlock& block = source->blocks[i];
          end += block.bytes.size();
          if (end <= written) continue;
          frames += 1;
          duration += block.duration;
        }
        EXPECT_EQ(source->left_out_blocks, frames) << int32_t(source->kind);
        EXPECT_EQ(source->left_out_duration, duration) << int32_t(source->kind);
      }
    }
  }
}

// 1000 bytes a second in windows of 33.3667 ms: 33-byte cuts, with a 34th byte whenever the fractions pass one.
TEST(Interleaver, ByteCarryAddsTheFractionalBytes) {
  Mux mux(false);
  Source video{.kind = BlockType::kVideo};
  video.blocks = Frames(
      0, 90, 333'667, 1, [](int64_t) { return 100u; }, 5);
  Source audio = Audio(AudioCodec::kPcm16000, 0, 4);
  audio.audio.bytes_per_second = 1000;
  for (InputBlock& block : audio.blocks) block.bytes.resize(64);
  mux.Add(video);
  mux.Add(audio);
  ASSERT_EQ(mux.Run(), 0);
  auto written = mux.WrittenOf(audio);
  ASSERT_GT(written.size(), 20u);
  EXPECT_EQ(written[0].bytes.size(), 500u);
  double total = 0;
  for (size_t i = 1; i + 1 < written.size(); ++i) {
    EXPECT_TRUE(written[i].bytes.size() == 33 || written[i].bytes.size() == 34) << written[i].bytes.size();
    total += double(written[i].bytes.size());
    EXPECT_LT(std::abs(total - double(i) * 33.3667), 2.0) << i;
  }
}

// Without video the stream furthest behind is fed and the earliest block written first.
TEST(Interleaver, AudioOnlyIsWrittenInTimeOrder) {
  for (bool matroska : {false, true}) {
    Mux mux(matroska);
    Source first = Audio(AudioCodec::kAac, 0, 5, 1);
    Source second = Audio(AudioCodec::kAc3, 2'000'000, 5, 2);
    mux.Add(first);
    mux.Add(second);
    ASSERT_EQ(mux.Run(), 0);
    EXPECT_EQ(Concatenated(mux.WrittenOf(first)), first.AllBytes());
    EXPECT_EQ(Concatenated(mux.WrittenOf(second)), second.AllBytes());
    int64_t last = INT64_MIN;
    for (const auto& block : mux.module().blocks) {
      EXPECT_GE(block.time, last);
      last = block.time;
    }
  }
}

// Frames of five seconds need more than a hundred audio frames queued beside each.
TEST(Interleaver, SlideShowsQueueAsMuchAudioAsAFrameLasts) {
  Mux mux(false);
  Source video{.kind = BlockType::kVideo};
  video.blocks = Frames(
      0, 4, 5 * kSecond, 1, [](int64_t) { return 5000u; }, 9);
  Source audio = Audio(AudioCodec::kMp3, 0, 20);
  mux.Add(video);
  mux.Add(audio);
  ASSERT_EQ(mux.Run(), 0);
  ExpectSpanDelivered(mux, video, {&audio});
}

// Dense subtitles (one every 40 ms) keep up with the video instead of one per frame.
TEST(Interleaver, DenseSubtitlesKeepUp) {
  Mux mux(true);
  Source video = Video(k60, 0, 5);
  Source subtitles = Subtitles(0, 5, 400'000);
  mux.Add(video);
  mux.Add(subtitles);
  ASSERT_EQ(mux.Run(), 0);
  ExpectSpanDelivered(mux, video, {&subtitles});
  ExpectSkewBelow(mux, video);
}

TEST(Interleaver, AFailedWriteIsReported) {
  struct FailCase {
    int64_t at;
    int32_t code;
    int32_t expected;
  };
  // A module's -9 would read as "all finished", and a positive answer as success: both arrive as -5.
  for (FailCase c : std::vector<FailCase>{{40, -51, -51}, {40, -9, -5}, {40, 1, -5}}) {
    Mux mux(false);
    mux.module().fail_write_at = c.at;
    mux.module().fail_code = c.code;
    Source video = Video(k25, 0, 3);
    Source audio = Audio(AudioCodec::kAac, 0, 3);
    mux.Add(video);
    mux.Add(audio);
    EXPECT_EQ(mux.Run(), c.expected) << c.code;
  }
}

TEST(Interleaver, AModuleWarningIsNoFailedWrite) {
  // 0x40000004 at the 41st write: the block was written, but an index of the module could not list it. Every
  // block arrives as without it.
  std::vector<size_t> written;
  for (const int32_t code : {0, int32_t(0x40000004u)}) {
    Mux mux(false);
    mux.module().fail_write_at = 40;
    mux.module().fail_code = code;
    Source video = Video(k25, 0, 3);
    Source audio = Audio(AudioCodec::kAac, 0, 3);
    mux.Add(video);
    mux.Add(audio);
    ASSERT_EQ(mux.Run(), 0) << code;
    written.push_back(mux.module().blocks.size());
  }
  EXPECT_EQ(written[1], written[0]);
}

TEST(Interleaver, AFailedWriteWhileEndingAStreamIsReported) {
  Mux mux(false);
  Source video = Video(k25, 0, 2);
  Source audio = Audio(AudioCodec::kMp3, 0, 2);
  mux.Add(video);
  mux.Add(audio);
  // The last video frames are written when the video ends.
  mux.module().fail_write_at = int64_t(video.blocks.size() + audio.blocks.size()) - 3;
  EXPECT_EQ(mux.Run(), -5);
}

TEST(Interleaver, PacedPushesMustBeForTheNamedStream) {
  Mux mux(false);
  Source video = Video(k25, 0, 1);
  Source audio = Audio(AudioCodec::kAac, 0, 1);
  mux.Add(video);
  mux.Add(audio);
  ASSERT_EQ(L1_ConfigureInterleaver(mux.handle()), 0);
  int32_t kind = 0, index = -1;
  ASSERT_EQ(L1_GetNextStream(mux.handle(), &kind, &index), 0);
  EXPECT_EQ(kind, int32_t(BlockType::kVideo));
  InputBlock& input = audio.blocks[0];
  ContainerBlock block{.data = input.bytes.data(), .size = uint32_t(input.bytes.size()), .duration = input.duration};
  EXPECT_EQ(L1_WriteNextBlock(mux.handle(), int32_t(BlockType::kAudio), 0, &block), -1);
  qva::ByteRoom room;
  EXPECT_EQ(L1_ReserveBlock(mux.handle(), int32_t(BlockType::kAudio), 0, block.size, &room), -1);
  // A block built in place goes into the room just given for its stream, and no larger than that room.
  ASSERT_EQ(L1_ReserveBlock(mux.handle(), int32_t(BlockType::kVideo), 0, 10, &room), 0);
  block.size = 11;
  EXPECT_EQ(L1_WritePlacedBlock(mux.handle(), int32_t(BlockType::kVideo), 0, &block), qva::status::kBadArgument);
  block.size = 10;
  EXPECT_EQ(L1_WritePlacedBlock(mux.handle(), int32_t(BlockType::kVideo), 0, &block), -1);  // the room is gone
  ASSERT_EQ(L1_ReserveBlock(mux.handle(), int32_t(BlockType::kVideo), 0, 10, &room), 0);
  ASSERT_EQ(L1_WriteDueBlocks(mux.handle()), 0);
  EXPECT_EQ(L1_WritePlacedBlock(mux.handle(), int32_t(BlockType::kVideo), 0, &block), -1);
  EXPECT_EQ(L1_EndStream(mux.handle(), int32_t(BlockType::kAudio), 3), -1);
}

TEST(Interleaver, RingKeepsWrappedBytesInOrderWhenItGrows) {
  qva::RingBuf ring;
  Bytes written, read;
  uint8_t counter = 0;
  std::vector<uint8_t> chunk, scratch;
  for (int round = 0; round < 200; ++round) {
    chunk.resize(size_t(round * 97 % 3000 + 1));
    for (uint8_t& byte : chunk) byte = counter++;
    ASSERT_TRUE(ring.Write(chunk.data(), chunk.size()));
    qva::Append(written, chunk);
    size_t take = ring.Fill() / 2;
    auto piece = ring.Peek(take, scratch);
    read.insert(read.end(), piece.begin(), piece.end());
    ring.Skip(take);
  }
  std::vector<uint8_t> rest(ring.Fill());
  ring.Read(rest.data(), rest.size());
  qva::Append(read, rest);
  EXPECT_EQ(read, written);
  EXPECT_EQ(RingBuf_Fill(nullptr), 0u);
}

}  // namespace
