// Writer settings that shape the file: Cluster spans, block durations, block-group cue positions, master-track
// reference frames, attachment times and the interlaced flag.
#include <gtest/gtest.h>

#include "container/query_ids.h"
#include "tests/mkv/write/ebml_walk.h"
#include "tests/mkv/write/mkv_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/record_value.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

constexpr uint64_t kSegment = 0x18538067, kCluster = 0x1F43B675, kBlockGroup = 0xA0, kBlock = 0xA1,
                   kBlockDuration = 0x9B, kCues = 0x1C53BB6B, kCueTrackPositions = 0xB7, kCueBlockGroupPositions = 0xF8,
                   kCueClusterPosition = 0xF1, kReferenceFrame = 0xC8, kReferenceOffset = 0xC9,
                   kReferenceTimeCode = 0xCA, kTimecode = 0xE7;

std::string Video() { return Ffmpeg("settings_video.mp4", TestPicture(6, "64x48") + "-c:v libx264 -g 25 -bf 0"); }
std::string Tone() { return Ffmpeg("settings_tone.ac3", TestTone(6) + "-c:a ac3 -b:a 96k"); }

std::vector<TrackSpec> Tracks() {
  return {{VideoFormat("H264", 64, 48), SourceExtradata(Video(), "v:0")}, {AudioFormat(0x2000, 48000, 2), {}}};
}

EbmlElement FirstSegment(const Bytes& file) {
  for (const EbmlElement& element : EbmlTopLevel(file)) {
    if (element.id == kSegment) return element;
  }
  return {};
}

std::vector<EbmlElement> Children(const Bytes& file, const EbmlElement& parent, uint64_t id) {
  std::vector<EbmlElement> found;
  for (const EbmlElement& child : EbmlChildren(file, parent)) {
    if (child.id == id) found.push_back(child);
  }
  return found;
}

class MkvWriteSettings : public ::testing::Test {
 protected:
  // Writes the title after `configure` ran on the created container.
  template <typename Configure>
  Bytes Write(Configure configure, const std::vector<TrackSpec>& tracks = Tracks()) {
    MkvWriteSession session;
    EXPECT_EQ(session.Create(dir_.Path("out.mkv")), 0);
    configure(session);
    EXPECT_EQ(MuxTitle(session, tracks, Interleaved({SourcePackets(Video()), SourcePackets(Tone())})), 0);
    EXPECT_EQ(session.Close(), 0);
    return ReadFile(dir_.Path("out.mkv"));
  }
  TempDir dir_;
};

// A span of 50 counts Blocks, of every track: also when the audio is laced, eight frames to a Block.
TEST_F(MkvWriteSettings, ABlockSpanGivesClustersOfThatManyBlocks) {
  for (const bool laced : {false, true}) {
    SCOPED_TRACE(laced ? "laced" : "unlaced");
    std::vector<TrackSpec> tracks = Tracks();
    if (laced) tracks[1].lacing = {1, 0, 0, 0, 8};
    const Bytes file = Write(
        [](MkvWriteSession& session) {
          QueryValue span{};
          span.data.i64 = 50;
          ASSERT_EQ(session.SetFlag(QVA_QID_MKV_SET_QSAS_MODE, 1), 0);
          ASSERT_EQ(session.Set(QVA_QID_MKV_SET_CLUSTER_DURATION_FRAMES, span), 0);
        },
        tracks);
    const std::vector<ClusterSummary> clusters = Clusters(file);
    ASSERT_GT(clusters.size(), 3u);
    for (size_t i = 0; i + 1 < clusters.size(); ++i) EXPECT_EQ(clusters[i].blocks, 50u) << "cluster " << i;
    EXPECT_EQ(CheckStoredPositions(file), "");
    const std::string info = Shell("mkvinfo -a '" + dir_.Path("out.mkv") + "' 2>&1 || true");
    EXPECT_EQ(info.find("track number 2, 8 frame(s)") != std::string::npos, laced);
  }
}

TEST_F(MkvWriteSettings, BlockDurationsEqualToTheDefaultCanBeLeftOut) {
  const auto durations = [&](const Bytes& file) {
    size_t count = 0;
    for (const EbmlElement& cluster : Children(file, FirstSegment(file), kCluster)) {
      for (const EbmlElement& group : Children(file, cluster, kBlockGroup))
        count += EbmlChild(file, group, kBlockDuration) ? 1 : 0;
    }
    return count;
  };
  const Bytes all = Write([](MkvWriteSession&) {});
  const Bytes fewer =
      Write([](MkvWriteSession& session) { ASSERT_EQ(session.SetFlag(QVA_QID_MKV_SET_WRITE_BLOCK_DURATIONS, 0), 0); });
  EXPECT_EQ(durations(all), SourcePackets(Video()).size() + SourcePackets(Tone()).size());
  EXPECT_EQ(durations(fewer), 0u);  // 40 ms frames at 25 per second, 32 ms AC-3 frames
  const std::string json = "mkvmerge -J '" + dir_.Path("out.mkv") + "'";
  EXPECT_EQ(JsonQuery(json, "d['tracks'][0]['properties']['default_duration']"), "40000000");
}

TEST_F(MkvWriteSettings, BlockGroupPositionsLandOnTheirBlockGroups) {
  const Bytes file = Write(
      [](MkvWriteSession& session) { ASSERT_EQ(session.SetFlag(QVA_QID_MKV_SET_WRITE_BLOCK_GROUP_POSITIONS, 1), 0); });
  const EbmlElement segment = FirstSegment(file);
  size_t positions = 0;
  for (const EbmlElement& point : EbmlChildren(file, *EbmlChild(file, segment, kCues))) {
    const EbmlElement track = *EbmlChild(file, point, kCueTrackPositions);
    const EbmlElement cluster =
        *ReadEbmlElement(file, segment.data + EbmlUint(file, *EbmlChild(file, track, kCueClusterPosition)));
    ASSERT_EQ(cluster.id, kCluster);
    const auto groups = EbmlChild(file, track, kCueBlockGroupPositions);
    ASSERT_TRUE(groups);
    for (const EbmlElement& entry : EbmlChildren(file, *groups)) {
      const auto group = ReadEbmlElement(file, cluster.offset + EbmlUint(file, entry));
      ASSERT_TRUE(group);
      EXPECT_EQ(group->id, kBlockGroup);
      ++positions;
    }
  }
  // Every block after the first key frame is under a cue point.
  EXPECT_GT(positions, SourcePackets(Video()).size());
  EXPECT_EQ(CheckStoredPositions(file), "");
}

// A title with the video track only, `configure` running after its track was added.
template <typename Configure>
Bytes WriteVideoTitle(const std::string& path, Configure configure) {
  MkvWriteSession session;
  EXPECT_EQ(session.Create(path), 0);
  EXPECT_EQ(session.AddTitle(), 0);
  const std::vector<TrackSpec> tracks = Tracks();
  EXPECT_EQ(session.AddStream(BlockType::kVideo, &std::get<VideoStreamFormat>(tracks[0].format)), 0);
  EXPECT_EQ(session.SetBytes(QVA_QID_VIDEO_CODEC_PRIVATE_DATA, tracks[0].codec_private), 0);
  configure(session);
  for (const SourcePacket& packet : SourcePackets(Video())) EXPECT_EQ(session.Write(BlockType::kVideo, 0, packet), 0);
  EXPECT_EQ(session.Finish(), 0);
  EXPECT_EQ(session.Close(), 0);
  return ReadFile(path);
}

// With a time span, a key frame starts a Cluster only once the Cluster spans that long: key frames each second
// and a span of two seconds give a Cluster each two seconds.
TEST_F(MkvWriteSettings, ATimeSpanCutsClustersAtTheFirstKeyFrameBeyondIt) {
  const auto timecodes = [&](int64_t span) {
    const Bytes file = WriteVideoTitle(dir_.Path("span.mkv"), [&](MkvWriteSession& session) {
      QueryValue value{};
      value.data.i64 = span;
      ASSERT_EQ(session.SetFlag(QVA_QID_MKV_SET_QSAS_MODE, 1), 0);
      ASSERT_EQ(session.Set(QVA_QID_MKV_SET_CLUSTER_DURATION_QUVOTIME, value), 0);
    });
    EXPECT_EQ(CheckStoredPositions(file), "");
    std::vector<uint64_t> found;
    for (const ClusterSummary& cluster : Clusters(file)) found.push_back(cluster.timecode);
    return found;
  };
  EXPECT_EQ(timecodes(2 * 10'000'000), (std::vector<uint64_t>{0, 2000, 4000}));
  EXPECT_EQ(timecodes(0), (std::vector<uint64_t>{0, 1000, 2000, 3000, 4000, 5000}));  // unset: every key frame
}

TEST_F(MkvWriteSettings, AMasterTrackLinkChainsTheKeyFrames) {
  const Bytes file = WriteVideoTitle(dir_.Path("master.mkv"), [](MkvWriteSession& session) {
    uint8_t link[24] = {1, 2, 3};
    StoreLe<uint64_t>(link + 16, 0x1234);
    QueryValue value{.size = 16};
    value.data.pointer = link;
    EXPECT_EQ(session.Set(QVA_QID_MASTERTRACK, value, 0), -2);  // too short to hold the TrackUID
    value.size = 24;
    ASSERT_EQ(session.Set(QVA_QID_MASTERTRACK, value, 0), 0);
  });
  std::vector<std::pair<uint64_t, uint64_t>> key_groups;  // position, block time
  size_t chained = 0;
  for (const EbmlElement& cluster : Children(file, FirstSegment(file), kCluster)) {
    const uint64_t timecode = EbmlUint(file, *EbmlChild(file, cluster, kTimecode));
    for (const EbmlElement& group : Children(file, cluster, kBlockGroup)) {
      const EbmlElement block = *EbmlChild(file, group, kBlock);
      if (!(file[block.data + 3] & 0x80)) continue;
      const auto relative = static_cast<int16_t>(file[block.data + 1] << 8 | file[block.data + 2]);
      if (const auto frame = EbmlChild(file, group, kReferenceFrame)) {
        ASSERT_FALSE(key_groups.empty());
        EXPECT_EQ(EbmlUint(file, *EbmlChild(file, *frame, kReferenceOffset)), group.offset - key_groups.back().first);
        EXPECT_EQ(EbmlUint(file, *EbmlChild(file, *frame, kReferenceTimeCode)), key_groups.back().second);
        ++chained;
      }
      key_groups.emplace_back(group.offset, timecode + relative);
    }
  }
  ASSERT_GT(key_groups.size(), 2u);
  EXPECT_EQ(chained, key_groups.size() - 1);
  EXPECT_EQ(CheckStoredPositions(file), "");
  EXPECT_EQ(DecodedFrames(dir_.Path("master.mkv"), "v:0"), DecodedFrames(Video(), "v:0"));
}

// Turned off before the title, after it was added or after its first block, the hierarchical index is left out
// and no Seek entry names it: MKVToolNix, which does not know the element, reads the file without a fault.
TEST_F(MkvWriteSettings, TheHierarchicalIndexCanBeTurnedOffUntilTheTitleEnds) {
  enum When { kBeforeTheTitle, kAfterAddTitle, kAfterTheFirstBlock };
  for (When when : {kBeforeTheTitle, kAfterAddTitle, kAfterTheFirstBlock}) {
    SCOPED_TRACE(when);
    const std::string path = dir_.Path("no_index.mkv");
    MkvWriteSession session;
    ASSERT_EQ(session.Create(path), 0);
    const auto turn_off = [&] { ASSERT_EQ(session.SetFlag(QVA_QID_MKV_SET_WRITE_HIERARCHICAL_INDEX, 0), 0); };
    if (when == kBeforeTheTitle) turn_off();
    ASSERT_EQ(session.AddTitle(), 0);
    if (when == kAfterAddTitle) turn_off();
    const std::vector<TrackSpec> tracks = Tracks();
    ASSERT_EQ(session.AddStream(BlockType::kVideo, &std::get<VideoStreamFormat>(tracks[0].format)), 0);
    ASSERT_EQ(session.SetBytes(QVA_QID_VIDEO_CODEC_PRIVATE_DATA, tracks[0].codec_private), 0);
    const std::vector<SourcePacket> packets = SourcePackets(Video());
    for (const SourcePacket& packet : packets) {
      ASSERT_EQ(session.Write(BlockType::kVideo, 0, packet), 0);
      if (when == kAfterTheFirstBlock && &packet == &packets[0]) turn_off();
    }
    ASSERT_EQ(session.Finish(), 0);
    ASSERT_EQ(session.Close(), 0);

    const CommandResult info = TryShell("mkvinfo -a '" + path + "' 2>&1");
    EXPECT_EQ(info.exit_code, 0) << info.output.substr(0, 3000);
    const Bytes file = ReadFile(path);
    const EbmlElement segment = FirstSegment(file);
    EXPECT_TRUE(Children(file, segment, 0x2AD1D3).empty());
    // Info, Tracks and Cues.
    EXPECT_EQ(Children(file, Children(file, segment, 0x114D9B74).at(0), 0x4DBB).size(), 3u);
    EXPECT_EQ(CheckStoredPositions(file), "");
    EXPECT_EQ(DecodedFrames(path, "v:0"), DecodedFrames(Video(), "v:0"));
  }
}

// A track marked ended no longer holds the next Cluster's Timecode back; a kind byte other than audio, video or
// subtitle names the title's first track.
TEST_F(MkvWriteSettings, AnEndedTrackNoLongerHoldsClustersBack) {
  const std::string short_tone = Ffmpeg("eos_short.ac3", TestTone(10) + "-c:a ac3 -b:a 96k");
  const std::string long_tone = Ffmpeg("eos_long.ac3", TestTone(20) + "-c:a ac3 -b:a 96k");
  const std::vector<SourcePacket> packets = Interleaved({SourcePackets(short_tone), SourcePackets(long_tone)});
  const size_t short_packets = SourcePackets(short_tone).size();
  // The Cluster timecodes when the short track is marked ended after its last block by `kind`.
  const auto timecodes = [&](std::optional<uint8_t> kind) {
    MkvWriteSession session;
    EXPECT_EQ(session.Create(dir_.Path("eos.mkv")), 0);
    EXPECT_EQ(session.AddTitle(), 0);
    const AudioStreamFormat format = AudioFormat(0x2000, 48000, 2);
    EXPECT_EQ(session.AddStream(BlockType::kAudio, &format), 0);
    EXPECT_EQ(session.AddStream(BlockType::kAudio, &format), 0);
    size_t short_written = 0;
    for (const SourcePacket& packet : packets) {
      EXPECT_EQ(session.Write(BlockType::kAudio, packet.stream, packet), 0);
      if (packet.stream == 0 && ++short_written == short_packets && kind) {
        EXPECT_EQ(session.SetFlag(QVA_QID_SET_STREAM_EOS, *kind, 0), 0);
      }
    }
    EXPECT_EQ(session.Finish(), 0);
    EXPECT_EQ(session.Close(), 0);
    std::vector<uint64_t> found;
    for (const ClusterSummary& cluster : Clusters(ReadFile(dir_.Path("eos.mkv")))) found.push_back(cluster.timecode);
    return found;
  };
  const std::vector<uint64_t> unmarked = timecodes(std::nullopt);
  const std::vector<uint64_t> audio = timecodes(1);
  EXPECT_NE(audio, unmarked);
  EXPECT_EQ(timecodes(0), audio);
  EXPECT_EQ(timecodes(9), audio);
}

TEST_F(MkvWriteSettings, AttachmentEndTimesAreLoweredToTheTitleEnd) {
  const Bytes data = Noise(64);
  const Bytes file = WriteVideoTitle(dir_.Path("attached.mkv"), [&](MkvWriteSession& session) {
    for (uint64_t end : {100ull * 10'000'000, 2ull * 10'000'000}) {
      AttachmentRecord record{
          .data_size = uint32_t(data.size()), .data = data.data(), .start_time = 10'000, .end_time = end};
      std::u16string_view(u"a.bin").copy(record.file_name, 255);
      QueryValue value = RecordValue(record);
      ASSERT_EQ(session.Set(QVA_QID_SET_ATTACHMENT, value), 0);
      EXPECT_EQ(record.end_time, 0u);  // the caller's record is told the time was taken
    }
  });
  const EbmlElement attachments = *EbmlChild(file, FirstSegment(file), 0x1941A469);
  std::vector<std::pair<uint64_t, uint64_t>> times;  // value, width
  for (const EbmlElement& attached : EbmlChildren(file, attachments)) {
    const EbmlElement end = *EbmlChild(file, attached, 0x4662);
    times.emplace_back(EbmlUint(file, end), end.size);
  }
  // The title ends after 6 s: 100 s is lowered in its own three bytes, 2 s stays.
  EXPECT_EQ(times, (std::vector<std::pair<uint64_t, uint64_t>>{{6000, 3}, {2000, 2}}));
}

TEST_F(MkvWriteSettings, TheInterlacedSettingMarksVideoTracks) {
  // Set before the track is added, whatever its data, it reaches the track's Video element.
  MkvWriteSession session;
  ASSERT_EQ(session.Create(dir_.Path("flagged.mkv")), 0);
  ASSERT_EQ(session.SetFlag(QVA_QID_MKV_SET_INTERLACED, 0), 0);
  ASSERT_EQ(MuxTitle(session, {Tracks()[0]}, SourcePackets(Video())), 0);
  ASSERT_EQ(session.Close(), 0);
  EXPECT_NE(Shell("mkvinfo -a '" + dir_.Path("flagged.mkv") + "' 2>&1 || true").find("Interlaced: 1"),
            std::string::npos);
}

}  // namespace
}  // namespace qva::test
