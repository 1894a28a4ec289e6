// Files written from ffmpeg-made streams decode in ffmpeg to the sources' frames, with their times, key flags,
// duration and track properties.
#include <cmath>

#include <gtest/gtest.h>

#include "container/query_ids.h"
#include "tests/mkv/write/mkv_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

// A track's address in the session: video and audio are numbered separately, so the first of each
// kind has index 0.
struct Track {
  BlockType kind;
  int32_t index;  // within its kind
};

// Writes every packet of the source in file order; `tracks` maps source stream indexes.
void WriteAll(MkvWriteSession& session, const std::vector<SourcePacket>& packets, const std::vector<Track>& tracks) {
  for (const SourcePacket& packet : packets) {
    // The cast turns a negative stream number into a huge one, so this single check covers both
    // ends of the range. A failed ASSERT returns from this helper only, and the calling test
    // carries on.
    ASSERT_LT(size_t(packet.stream), tracks.size());
    const Track& track = tracks[size_t(packet.stream)];
    ASSERT_EQ(session.Write(track.kind, track.index, packet), 0) << "packet at " << packet.time;
  }
}

// The path is put between single quotes in a shell command, so it must not contain one itself.
std::string Json(const std::string& path, const std::string& expression) {
  return JsonQuery("mkvmerge -J '" + path + "'", expression);
}

TEST(MkvWriteAv, H264AndAacDecodeToTheSourceFramesWithTheirTimes) {
  // Up to two B-frames in a row make the packets' file order differ from their display order, so
  // the time checks below cover reordered video too.
  const std::string source =
      Ffmpeg("h264_aac.mp4", TestPicture(4) + TestTone(4) + "-c:v libx264 -g 25 -bf 2 -c:a aac -b:a 96k -shortest");
  TempDir dir;
  const std::string out = dir.Path("out.mkv");
  MkvWriteSession session;
  ASSERT_EQ(session.Create(out), 0);
  ASSERT_EQ(session.AddTitle(), 0);
  const VideoStreamFormat video = VideoFormat("H264");
  // The AAC configuration is used twice: inside the audio format here and as the codec private
  // data below.
  const Bytes config = SourceExtradata(source, "a:0");
  const AudioStreamFormat audio = AudioFormat(0xFF, 48000, 2, config);
  ASSERT_EQ(session.AddStream(BlockType::kVideo, &video), 0);
  ASSERT_EQ(session.AddStream(BlockType::kAudio, &audio), 0);
  ASSERT_EQ(session.SetBytes(QVA_QID_VIDEO_CODEC_PRIVATE_DATA, SourceExtradata(source, "v:0")), 0);
  ASSERT_EQ(session.SetBytes(QVA_QID_AUDIO_CODEC_PRIVATE_DATA, config), 0);
  const std::vector<SourcePacket> packets = SourcePackets(source);
  // The list position is the source's stream number: stream 0 is the video, stream 1 the audio.
  WriteAll(session, packets, {{BlockType::kVideo, 0}, {BlockType::kAudio, 0}});
  ASSERT_EQ(session.Finish(), 0);
  ASSERT_EQ(session.Close(), 0);

  EXPECT_EQ(DecodedFrames(out, "v:0"), DecodedFrames(source, "v:0"));
  // The source's edit list hides the encoder delay, which Matroska without CodecDelay keeps.
  EXPECT_EQ(DecodedFrames(out, "a:0"), DecodedFrames(source, "a:0", "-ignore_editlist 1"));
  for (const char* stream : {"v:0", "a:0"}) {
    const std::vector<Packet> written = ProbePackets(out, std::string("-select_streams ") + stream);
    const std::vector<Packet> original = ProbePackets(source, std::string("-select_streams ") + stream);
    // Equal counts must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(written.size(), original.size()) << stream;
    for (size_t i = 0; i < written.size(); ++i) {
      ASSERT_TRUE(written[i].pts && original[i].pts);
      // One millisecond of tolerance leaves room for rounded times: an AAC frame of 1024 samples
      // at 48000 Hz lasts 21.333 ms, so most audio times are not whole milliseconds.
      EXPECT_NEAR(*written[i].pts, *original[i].pts, 0.001) << stream << " packet " << i;
      EXPECT_EQ(written[i].key, original[i].key) << stream << " packet " << i;
      EXPECT_EQ(written[i].crc, original[i].crc) << stream << " packet " << i;
    }
  }
  const double duration = std::stod(Probe(out, "format=duration")[0]["duration"]);
  // The margin of 50 ms is a little more than one video frame of 40 ms.
  EXPECT_NEAR(duration, 4.0, 0.05);
  EXPECT_EQ(Json(out, "d['tracks'][0]['properties']['codec_id']"), "V_MPEG4/ISO/AVC");
  EXPECT_EQ(Json(out, "d['tracks'][1]['properties']['codec_id']"), "A_AAC");
  // In nanoseconds: 40000000 is one frame at 25 per second, and 1024 samples at 48000 Hz are
  // 21333333.3, cut to 21333333.
  EXPECT_EQ(Json(out, "d['tracks'][0]['properties']['default_duration']"), "40000000");
  EXPECT_EQ(Json(out, "d['tracks'][1]['properties']['default_duration']"), "21333333");
  EXPECT_EQ(Json(out, "d['tracks'][0]['properties']['language']"), "eng");
}

}  // namespace
}  // namespace qva::test
