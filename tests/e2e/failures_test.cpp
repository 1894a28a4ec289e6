// Outputs and host streams that fail: a clear error, never a crash, a hang or a false success.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/support/files.h"
#include "tests/support/host_stream.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

TEST(Failures, AFullDiskFailsTheRun) {
  MuxResult result = MuxFiles(2, "/dev/full", {{Ffmpeg("tone_full.mp3", TestTone(2) + "-c:a libmp3lame")}});
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.errors.empty());
}

struct CountingOutput {
  bufstream_tt stream{};
  size_t accepted = 0;
  size_t fail_after = 0;  // bytes taken before every write fails
};

TEST(Failures, AnOutputStreamThatFailsFailsTheRun) {
  const Bytes mp3 = ReadFile(Ffmpeg("tone_stream_fail.mp3", TestTone(2) + "-c:a libmp3lame"));
  for (size_t fail_after : {size_t(0), size_t(100), size_t(5000)}) {
    CountingOutput output;
    output.fail_after = fail_after;
    output.stream.impl = &output;
    output.stream.transfer = [](bufstream_tt* bs, uint8_t*, uint32_t n) -> uint32_t {
      auto& out = *static_cast<CountingOutput*>(bs->impl);
      if (out.accepted + n > out.fail_after) return 0;
      out.accepted += n;
      return n;
    };
    output.stream.message = [](bufstream_tt* bs, uint32_t, uint32_t, void* data, uint32_t size) -> uint32_t {
      if (!data || size != 8) return 0xFFFFFFFF;
      const int64_t position = int64_t(static_cast<CountingOutput*>(bs->impl)->accepted);
      std::memcpy(data, &position, 8);
      return 0;
    };
    Host host;
    qva_mux_tt* mux = host.New(2);
    bool ok = qvaMuxInitStream(mux, nullptr, &output.stream) == 0;
    struct Input {
      bufstream_tt stream{};
      const Bytes* bytes;
      size_t taken = 0;
    } input{{}, &mp3};
    input.stream.impl = &input;
    input.stream.transfer = [](bufstream_tt* bs, uint8_t* data, uint32_t n) -> uint32_t {
      auto& in = *static_cast<Input*>(bs->impl);
      const auto count = uint32_t(std::min<size_t>(n, in.bytes->size() - in.taken));
      std::memcpy(data, in.bytes->data() + in.taken, count);
      in.taken += count;
      return count;
    };
    qva_stream_settings settings{};
    ok = ok && qvaMuxAddStream(mux, &settings, &input.stream) == 0;
    for (size_t at = 0; ok && at < mp3.size(); at += 4096) {
      qva_au_info unit{};
      unit.size = uint32_t(std::min<size_t>(4096, mp3.size() - at));
      ok = input.stream.message(&input.stream, 0, BSMSG_AU_INFO, &unit, sizeof unit) == 0;
    }
    if (ok) ok = input.stream.message(&input.stream, 0, BSMSG_END_OF_STREAM, nullptr, 0) == 0;
    ok = qvaMuxDone(mux, ok ? 0 : 1) == 0 && ok;
    qvaMuxFree(mux);
    EXPECT_FALSE(ok) << "writes fail after " << fail_after << " bytes";
    EXPECT_FALSE(host.errors.empty()) << fail_after;
    EXPECT_EQ(host.live, 0);
  }
}

TEST(Failures, AnInputStreamThatDeliversLessThanItAnnouncedFails) {
  TempDir dir;
  Host host;
  qva_mux_tt* mux = host.New(2);
  ASSERT_EQ(qvaMuxInitFile(mux, nullptr, dir.Path("short.mkv").c_str()), 0);
  bufstream_tt input{};
  input.transfer = [](bufstream_tt*, uint8_t* data, uint32_t n) -> uint32_t {
    std::memset(data, 0xFF, n / 2);
    return n / 2;
  };
  // File-mode instances take no host streams; a stream-mode one does.
  qva_stream_settings settings{};
  EXPECT_EQ(qvaMuxAddStream(mux, &settings, &input), 1);
  qvaMuxFree(mux);

  Host streams;
  mux = streams.New(2);
  bufstream_tt sink{};
  sink.transfer = [](bufstream_tt*, uint8_t*, uint32_t n) { return n; };
  sink.message = [](bufstream_tt*, uint32_t, uint32_t, void* data, uint32_t) -> uint32_t {
    std::memset(data, 0, 8);
    return 0;
  };
  ASSERT_EQ(qvaMuxInitStream(mux, nullptr, &sink), 0);
  ASSERT_EQ(qvaMuxAddStream(mux, &settings, &input), 0);
  qva_au_info unit{};
  unit.size = 1000;
  EXPECT_EQ(input.message(&input, 0, BSMSG_AU_INFO, &unit, sizeof unit), 0xFFFFFFFFu);
  EXPECT_EQ(input.message(&input, 0, BSMSG_MUXER_QUERY, &unit, 4), 0xFFFFFFFFu);  // failed for good
  EXPECT_EQ(streams.errors, std::vector<std::string>{"Could not read 1000 announced bytes from the input stream."});
  EXPECT_EQ(qvaMuxDone(mux, 0), 1);
  qvaMuxFree(mux);
  EXPECT_EQ(streams.live, 0);
}

// An H.264 stream followed by a filler NAL unit (ISO/IEC 14496-10 7.3.2.7) of `filler` bytes, made as it is read.
struct StreamWithFiller {
  bufstream_tt stream{};
  Bytes head;
  size_t filler = 0;
  size_t taken = 0;

  static uint32_t Transfer(bufstream_tt* bs, uint8_t* data, uint32_t n) {
    auto& in = *static_cast<StreamWithFiller*>(bs->impl);
    const size_t total = in.head.size() + in.filler;
    const auto count = uint32_t(std::min<size_t>(n, total - in.taken));
    for (uint32_t i = 0; i < count; ++i, ++in.taken) {
      const size_t at = in.taken - std::min(in.taken, in.head.size());
      if (in.taken < in.head.size()) {
        data[i] = in.head[in.taken];
      } else {
        data[i] = at < 4 ? uint8_t(at == 3) : at == 4 ? 0x0C : at + 1 == in.filler ? 0x80 : 0xFF;
      }
    }
    return count;
  }
};

// An output that refuses every seek (a pipe): a Matroska Cluster that goes out in pieces cannot have its size put
// in behind them, so the run fails there and says why, and what was written stays a file that ffprobe reads to
// where it stops: the Segment and the Cluster carry EBML's unknown size until they are patched.
TEST(Failures, AMatroskaOutputThatRefusesSeeksStaysReadableAsFarAsItWasWritten) {
  const std::string source =
      Ffmpeg("refused_seek.264", TestPicture(8, "640x360") + "-c:v libx264 -b:v 6M -g 250 -f h264");
  const Bytes h264 = ReadFile(source);
  const std::vector<std::string> pictures = DecodedFrames(source, "v:0");
  MemoryHostStream output;
  output.FailSeeks();
  Host host;
  qva_mux_tt* mux = host.New(2);
  ASSERT_EQ(qvaMuxInitStream(mux, nullptr, output.stream()), 0);
  QueuedHostInput input;
  qva_stream_settings settings{};
  ASSERT_EQ(qvaMuxAddStream(mux, &settings, input.stream()), 0);
  bool ok = true;
  for (size_t at = 0; ok && at < h264.size(); at += 65536) {
    qva_au_info unit{};
    unit.size = uint32_t(std::min<size_t>(65536, h264.size() - at));
    ok = input.Push(ByteView(h264).subspan(at, unit.size), BSMSG_AU_INFO, &unit, sizeof unit);
  }
  if (ok) ok = input.Send(BSMSG_END_OF_STREAM);
  EXPECT_NE(qvaMuxDone(mux, ok ? 0 : 1), 0);
  qvaMuxFree(mux);
  ASSERT_FALSE(host.errors.empty());
  EXPECT_EQ(host.errors[0], "Could not write a block, error -7: the output refused a seek.") << host.AllErrors();
  TempDir dir;
  const std::string out = dir.Write("refused_seek.mkv", output.bytes());
  ASSERT_GT(output.bytes().size(), size_t{1} << 20);  // the first Cluster went out in pieces
  const std::vector<std::string> got = DecodedFrames(out, "v:0");
  // The first Cluster holds five seconds; its last pictures wait for B pictures of the next.
  ASSERT_GE(got.size(), 100u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 100, pictures.begin()));
  EXPECT_EQ(host.live, 0);
}

// A video input's buffer grows for a large announced unit up to its limit of 100 MiB, the last step included; a
// unit that even the largest buffer cannot hold fails with a clear message.
TEST(Failures, AVideoUnitFitsUpToTheBufferLimitAndALargerOneFails) {
  constexpr size_t kMiB = 1024 * 1024;
  const Bytes h264 = ReadFile(Ffmpeg("picture_before_filler.264", TestPicture(1) + "-c:v libx264 -f h264"));
  TempDir dir;
  for (const size_t filler : {90 * kMiB, 100 * kMiB + 1}) {
    SCOPED_TRACE(filler);
    const std::string out = dir.Path("filler.mkv");
    FileHostStream sink(out);
    ASSERT_TRUE(sink.is_open());
    Host host;
    qva_mux_tt* mux = host.New(2);
    ASSERT_EQ(qvaMuxInitStream(mux, nullptr, sink.stream()), 0);
    StreamWithFiller input;
    input.head = h264;
    input.filler = filler;
    input.stream.impl = &input;
    input.stream.transfer = &StreamWithFiller::Transfer;
    qva_stream_settings settings{};
    ASSERT_EQ(qvaMuxAddStream(mux, &settings, &input.stream), 0);
    bool ok = true;
    for (size_t at = 0; ok && at < h264.size(); at += 4096) {
      qva_au_info unit{};
      unit.size = uint32_t(std::min<size_t>(4096, h264.size() - at));
      ok = input.stream.message(&input.stream, 0, BSMSG_AU_INFO, &unit, sizeof unit) == 0;
    }
    ASSERT_TRUE(ok) << host.AllErrors();
    qva_au_info unit{};
    unit.size = uint32_t(filler);
    const bool fits = filler <= 100 * kMiB - 128;  // the ring keeps 128 bytes for lookback
    EXPECT_EQ(input.stream.message(&input.stream, 0, BSMSG_AU_INFO, &unit, sizeof unit) == 0, fits);
    if (fits) {
      EXPECT_EQ(input.stream.message(&input.stream, 0, BSMSG_END_OF_STREAM, nullptr, 0), 0u);
      EXPECT_EQ(qvaMuxDone(mux, 0), 0) << host.AllErrors();
      sink.Close();
      // The picture that the filler joins is written whole.
      size_t largest = 0;
      for (const Packet& packet : ProbePackets(out)) largest = std::max<size_t>(largest, packet.size);
      EXPECT_GT(largest, filler);
    } else {
      EXPECT_EQ(host.errors, std::vector<std::string>{"An announced unit of " + std::to_string(filler) +
                                                      " bytes is larger than the input's buffer."});
      EXPECT_EQ(qvaMuxDone(mux, 0), 1);
    }
    qvaMuxFree(mux);
    sink.Close();
    EXPECT_EQ(host.live, 0);
  }
}

TEST(Failures, TheLibraryExportsTheFourteenFunctionsAlone) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&qvaMuxNew), &info), 0);
  const std::string symbols =
      Shell(std::string("nm -D --defined-only '") + info.dli_fname + "' | awk '{print $3}' | sort");
  EXPECT_EQ(symbols,
            "qvaMuxAddFile\nqvaMuxAddStream\nqvaMuxAddTitle\nqvaMuxChkSettings\nqvaMuxChkSettingsEx\nqvaMuxDefaults\n"
            "qvaMuxDone\nqvaMuxFileMux\nqvaMuxFree\nqvaMuxGetAPIExt\nqvaMuxInitFile\nqvaMuxInitStream\nqvaMuxNew\n"
            "qvaMuxNewEx\n");
}

}  // namespace
}  // namespace qva::test
