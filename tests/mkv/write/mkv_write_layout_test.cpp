// The structure of written files: stored positions land on their elements, Clusters stay of ordinary size
// whatever the tracks do, and every packet survives gaps and tracks that end early.
#include <gtest/gtest.h>

#include "container/query_ids.h"
#include "tests/mkv/write/ebml_walk.h"
#include "tests/mkv/write/mkv_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/host_stream.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

constexpr int64_t kSecond = 10'000'000;

std::string Video60() { return Ffmpeg("video60.mp4", TestPicture(60, "64x48") + "-c:v libx264 -g 50 -bf 2"); }
std::string Tone(int seconds, int rate = 48000) {
  return Ffmpeg("tone" + std::to_string(seconds) + "_" + std::to_string(rate) + ".ac3",
                TestTone(seconds, rate) + "-c:a ac3 -b:a 96k");
}

TrackSpec VideoTrack(const std::string& source) {
  return {VideoFormat("H264", 64, 48), SourceExtradata(source, "v:0")};
}
TrackSpec Ac3Track(uint32_t rate = 48000) { return {AudioFormat(0x2000, rate, 2), {}}; }

// Every source packet is in the file, with its bytes and time.
void ExpectEveryPacket(const std::string& out, const std::vector<SourcePacket>& packets, int streams) {
  for (int stream = 0; stream < streams; ++stream) {
    std::vector<const SourcePacket*> sent;
    for (const SourcePacket& packet : packets) {
      if (packet.stream == stream) sent.push_back(&packet);
    }
    const std::vector<SourcePacket> written = SourcePackets(out, "-select_streams " + std::to_string(stream));
    ASSERT_EQ(written.size(), sent.size()) << "stream " << stream;
    for (size_t i = 0; i < written.size(); ++i) {
      EXPECT_EQ(written[i].data, sent[i]->data) << "stream " << stream << " packet " << i;
      EXPECT_NEAR(double(written[i].time), double(sent[i]->time), 10'000) << "stream " << stream << " packet " << i;
    }
  }
}

// No Cluster per block: each holds many blocks and spans at most a few seconds.
void ExpectOrdinaryClusters(const std::string& out, int64_t seconds) {
  const Bytes file = ReadFile(out);
  const std::vector<ClusterSummary> clusters = Clusters(file);
  ASSERT_FALSE(clusters.empty());
  EXPECT_LE(int64_t(clusters.size()), seconds + 2) << "clusters: " << clusters.size();
  for (size_t i = 1; i < clusters.size(); ++i) EXPECT_GE(clusters[i].timecode, clusters[i - 1].timecode);
}

TEST(MkvWriteLayout, WithoutTheHierarchicalIndexEveryStoredPositionLandsOnItsElement) {
  TempDir dir;
  const std::string video = Video60();
  const std::vector<SourcePacket> packets = Interleaved({SourcePackets(video), SourcePackets(Tone(60))});
  const std::string out = dir.Path("plain.mkv");
  MkvWriteSession session;
  ASSERT_EQ(session.Create(out), 0);
  ASSERT_EQ(session.SetFlag(QVA_QID_MKV_SET_WRITE_HIERARCHICAL_INDEX, 0), 0);
  ASSERT_EQ(MuxTitle(session, {VideoTrack(video), Ac3Track()}, packets), 0);
  ASSERT_EQ(session.Close(), 0);
  const CommandResult info = TryShell("mkvinfo -a '" + out + "' 2>&1");
  EXPECT_EQ(info.exit_code, 0) << info.output.substr(0, 2000);
  EXPECT_EQ(CheckStoredPositions(ReadFile(out)), "");
  EXPECT_EQ(info.output.find("AdvancedIndex"), std::string::npos);
  // One cue point per key frame, every two seconds.
  size_t cue_points = 0;
  for (size_t at = 0; (at = info.output.find("+ Cue point", at)) != std::string::npos; ++at) ++cue_points;
  EXPECT_EQ(cue_points, 30u);
  EXPECT_EQ(JsonQuery("mkvmerge -J '" + out + "'", "len(d['tracks'])"), "2");
  ExpectEveryPacket(out, packets, 2);
  ExpectOrdinaryClusters(out, 60);
}

TEST(MkvWriteLayout, WithTheHierarchicalIndexEveryIndexPointLandsOnACuePoint) {
  TempDir dir;
  const std::string video = Video60();
  const std::vector<SourcePacket> packets = Interleaved({SourcePackets(video), SourcePackets(Tone(60))});
  const std::string out = dir.Path("indexed.mkv");
  ASSERT_EQ(MuxFile(out, {VideoTrack(video), Ac3Track()}, packets), 0);
  const Bytes file = ReadFile(out);
  EXPECT_EQ(CheckStoredPositions(file), "");
  // 30 cue points: every 10th (30 / (30 / 10)) has an index point.
  size_t points = 0;
  uint64_t index_position = 0;
  for (const EbmlElement& segment : EbmlTopLevel(file)) {
    for (const EbmlElement& child : EbmlChildren(file, segment)) {
      if (child.id != 0x2AD1D3) continue;
      points = EbmlChildren(file, child).size();
      index_position = child.offset;
    }
  }
  EXPECT_EQ(points, 3u);
  // The extension element is unknown to MKVToolNix, which warns about it, at its position, and nothing else.
  const CommandResult info = TryShell("mkvinfo -a '" + out + "' 2>&1");
  EXPECT_LE(info.exit_code, 1);
  const std::string expected = "Error in the Matroska file structure at position " + std::to_string(index_position);
  const size_t error = info.output.find("rror");
  EXPECT_NE(info.output.find(expected), std::string::npos);
  EXPECT_EQ(info.output.find("rror", error + 1), std::string::npos) << info.output.substr(error);
  EXPECT_EQ(JsonQuery("mkvmerge -J '" + out + "'", "d['container']['recognized']"), "True");
  ExpectEveryPacket(out, packets, 2);
}

TEST(MkvWriteLayout, AudioEndingEarlyKeepsEveryPacketInOrdinaryClusters) {
  TempDir dir;
  const std::string video = Video60();
  const std::vector<SourcePacket> packets = Interleaved({SourcePackets(video), SourcePackets(Tone(10))});
  const std::string out = dir.Path("short_audio.mkv");
  ASSERT_EQ(MuxFile(out, {VideoTrack(video), Ac3Track()}, packets), 0);
  ExpectEveryPacket(out, packets, 2);
  ExpectOrdinaryClusters(out, 60);
  EXPECT_EQ(CheckStoredPositions(ReadFile(out)), "");
  EXPECT_NEAR(std::stod(Probe(out, "format=duration")[0]["duration"]), 60.0, 0.1);
}

TEST(MkvWriteLayout, AGapInEveryTrackKeepsEveryPacket) {
  TempDir dir;
  const std::string before = Ffmpeg("gap_a.mp4", TestPicture(6, "64x48") + "-c:v libx264 -g 50");
  const std::vector<SourcePacket> video = SourcePackets(before);
  std::vector<SourcePacket> video_after = Shifted(video, 46 * kSecond);
  std::vector<SourcePacket> both = video;
  both.insert(both.end(), video_after.begin(), video_after.end());
  std::vector<SourcePacket> audio = SourcePackets(Tone(6));
  std::vector<SourcePacket> audio_after = Shifted(audio, 46 * kSecond);
  audio.insert(audio.end(), audio_after.begin(), audio_after.end());
  const std::vector<SourcePacket> packets = Interleaved({both, audio});
  const std::string out = dir.Path("gap.mkv");
  ASSERT_EQ(MuxFile(out, {VideoTrack(before), Ac3Track()}, packets), 0);
  ExpectEveryPacket(out, packets, 2);
  ExpectOrdinaryClusters(out, 12);
  EXPECT_EQ(CheckStoredPositions(ReadFile(out)), "");
}

TEST(MkvWriteLayout, AudioTracksOfUnequalLengthWithoutVideo) {
  TempDir dir;
  const std::vector<SourcePacket> packets = Interleaved({SourcePackets(Tone(30)), SourcePackets(Tone(8, 44100))});
  const std::string out = dir.Path("audio.mkv");
  ASSERT_EQ(MuxFile(out, {Ac3Track(), Ac3Track(44100)}, packets), 0);
  ExpectEveryPacket(out, packets, 2);
  // Audio-only titles cut every two seconds and index the first block of each Cluster.
  ExpectOrdinaryClusters(out, 30);
  EXPECT_GE(Clusters(ReadFile(out)).size(), 14u);
  EXPECT_EQ(CheckStoredPositions(ReadFile(out)), "");
  EXPECT_NEAR(std::stod(Probe(out, "format=duration")[0]["duration"]), 30.0, 0.1);
}

// A track added after the head was written stays out of the file, and out of how its Clusters are cut: an
// audio-only title keeps its two-second Clusters and their cue points.
TEST(MkvWriteLayout, ATrackAddedLateLeavesTheClustersAsTheyWere) {
  TempDir dir;
  const std::vector<SourcePacket> packets = SourcePackets(Tone(12));
  const auto timecodes = [&](bool late_video) {
    const std::string out = dir.Path("late.mkv");
    MkvWriteSession session;
    EXPECT_EQ(session.Create(out), 0);
    EXPECT_EQ(session.AddTitle(), 0);
    const AudioStreamFormat audio = AudioFormat(0x2000, 48000, 2);
    EXPECT_EQ(session.AddStream(BlockType::kAudio, &audio), 0);
    for (const SourcePacket& packet : packets) {
      EXPECT_EQ(session.Write(BlockType::kAudio, 0, packet), 0);
      const VideoStreamFormat video = VideoFormat("H264");
      if (late_video && &packet == &packets[0]) {
        EXPECT_EQ(session.AddStream(BlockType::kVideo, &video), 0);
      }
    }
    EXPECT_EQ(session.Finish(), 0);
    EXPECT_EQ(session.Close(), 0);
    EXPECT_EQ(CheckStoredPositions(ReadFile(out)), "");
    EXPECT_EQ(JsonQuery("mkvmerge -J '" + out + "'", "len(d['tracks'])"), "1");
    std::vector<uint64_t> found;
    for (const ClusterSummary& cluster : Clusters(ReadFile(out))) found.push_back(cluster.timecode);
    return found;
  };
  const std::vector<uint64_t> alone = timecodes(false);
  EXPECT_EQ(alone.size(), 6u);
  EXPECT_EQ(timecodes(true), alone);
}

TEST(MkvWriteLayout, AudioWithSubtitlesOnly) {
  TempDir dir;
  std::vector<SourcePacket> subtitles;
  for (int i = 0; i < 6; ++i) {
    const std::string text = "line " + std::to_string(i);
    subtitles.push_back(
        {.time = (1 + 4 * i) * kSecond, .duration = 2 * kSecond, .key = true, .data = Bytes(text.begin(), text.end())});
  }
  const std::vector<SourcePacket> packets = Interleaved({SourcePackets(Tone(20)), subtitles});
  const std::string out = dir.Path("audio_subs.mkv");
  ASSERT_EQ(MuxFile(out, {Ac3Track(), {SubtitleFormat("UTF8"), {}}}, packets), 0);
  ExpectEveryPacket(out, packets, 2);
  ExpectOrdinaryClusters(out, 20);
  EXPECT_EQ(CheckStoredPositions(ReadFile(out)), "");
}

TEST(MkvWriteLayout, SubtitlesAloneGetAClusterPerTenSeconds) {
  TempDir dir;
  std::vector<SourcePacket> subtitles;
  for (int i = 0; i < 5; ++i) {
    const std::string text = "cue " + std::to_string(i);
    subtitles.push_back(
        {.time = 11 * i * kSecond, .duration = kSecond, .key = true, .data = Bytes(text.begin(), text.end())});
  }
  const std::string out = dir.Path("subs.mkv");
  ASSERT_EQ(MuxFile(out, {{SubtitleFormat("UTF8"), {}}}, subtitles), 0);
  ExpectEveryPacket(out, subtitles, 1);
  EXPECT_EQ(Clusters(ReadFile(out)).size(), 5u);
  EXPECT_EQ(CheckStoredPositions(ReadFile(out)), "");
  EXPECT_NEAR(std::stod(Probe(out, "format=duration")[0]["duration"]), 45.0, 0.1);
}

// A high bit rate and a long Cluster (a long group of pictures, or a wide span) make a Cluster of many MiB. Its
// bytes reach the output as it fills, so that the writer holds little of it at any time, and every position
// stored into or about it still lands: its size, its cue points and block-group positions, the reference frames
// between its key frames.
TEST(MkvWriteLayout, ALargeClusterReachesTheOutputAsItFills) {
  constexpr size_t kFrameBytes = 300 << 10;
  constexpr int kFrames = 40;  // 1.6 s at 25 per second, a key frame each 10: one Cluster of 12 MB
  MemoryHostStream host;
  MkvWriteSession session;
  ASSERT_EQ(session.CreateOnStream(host.stream()), 0);
  QueryValue span{};
  span.data.i64 = 100 * kSecond;  // key frames do not end the Cluster
  ASSERT_EQ(session.SetFlag(QVA_QID_MKV_SET_QSAS_MODE, 1), 0);
  ASSERT_EQ(session.Set(QVA_QID_MKV_SET_CLUSTER_DURATION_QUVOTIME, span), 0);
  ASSERT_EQ(session.SetFlag(QVA_QID_MKV_SET_WRITE_BLOCK_GROUP_POSITIONS, 1), 0);
  ASSERT_EQ(session.SetFlag(QVA_QID_MKV_SET_WRITE_HIERARCHICAL_INDEX, 0), 0);
  ASSERT_EQ(session.AddTitle(), 0);
  const VideoStreamFormat format = VideoFormat("H264");
  ASSERT_EQ(session.AddStream(BlockType::kVideo, &format), 0);
  uint8_t link[24] = {1, 2, 3};
  ASSERT_EQ(session.Set(QVA_QID_MASTERTRACK, QueryValue{.size = 24, .data = {.pointer = link}}), 0);
  std::vector<Bytes> sent;
  size_t handed = 0;
  size_t most_held = 0;  // bytes handed to the writer that the output did not have yet
  for (int i = 0; i < kFrames; ++i) {
    const SourcePacket packet{
        .time = i * 400'000, .duration = 400'000, .key = i % 10 == 0, .data = Noise(kFrameBytes, uint32_t(i) + 1)};
    ASSERT_EQ(session.Write(BlockType::kVideo, 0, packet), 0);
    handed += packet.data.size();
    most_held = std::max(most_held, handed - std::min(handed, host.bytes().size()));
    sent.push_back(packet.data);
  }
  EXPECT_LE(most_held, size_t{2} << 20);
  ASSERT_EQ(session.Finish(), 0);
  ASSERT_EQ(session.Close(), 0);

  const Bytes& file = host.bytes();
  const std::vector<ClusterSummary> clusters = Clusters(file);
  ASSERT_EQ(clusters.size(), 1u);
  EXPECT_EQ(clusters[0].blocks, size_t{kFrames});
  EXPECT_EQ(CheckStoredPositions(file), "");
  TempDir dir;
  const std::string out = dir.Write("large.mkv", file);
  const CommandResult info = TryShell("mkvinfo '" + out + "' 2>&1");
  EXPECT_EQ(info.exit_code, 0) << info.output.substr(0, 2000);
  // Noise is no H.264 that ffprobe would read: the Blocks' payloads are read here.
  std::vector<Bytes> written;
  for (const EbmlElement& segment : EbmlTopLevel(file)) {
    for (const EbmlElement& cluster : EbmlChildren(file, segment)) {
      if (cluster.id != 0x1F43B675) continue;
      for (const EbmlElement& group : EbmlChildren(file, cluster)) {
        const auto block = group.id == 0xA0 ? EbmlChild(file, group, 0xA1) : std::nullopt;
        if (block)
          written.emplace_back(file.begin() + ptrdiff_t(block->data + 4), file.begin() + ptrdiff_t(block->end()));
      }
    }
  }
  EXPECT_EQ(written, sent);
}

}  // namespace
}  // namespace qva::test
