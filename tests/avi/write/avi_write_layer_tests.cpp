// The AVI writers behind the container layer and its interleaver, as the engine drives them.
#include <gtest/gtest.h>

#include "avi/write/avi_write_modules.h"
#include "container/container_layer.h"
#include "container/result_codes.h"
#include "tests/avi/write/avi_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva::test {
namespace {

constexpr int64_t kSecond = 10000000;  // 100-ns units

// `next` is both the feeding progress and the source of timestamps: a block's time is `next` times
// `frame_duration`.
struct TimedStream {
  BlockType kind;
  std::vector<Frame> frames;
  int64_t frame_duration;
  size_t next = 0;
};

// Feeds the streams the interleaver asks for until every one has ended.
void Feed(ContainerHandle* handle, std::vector<TimedStream>& streams) {
  // Bounds the loop so that an interleaver that never finishes fails the test instead of hanging
  // it.
  for (int guard = 0; guard < 100000; ++guard) {
    int32_t kind = 0;
    int32_t index = -1;
    // When no stream is wanted, the turn still goes on to write whatever is due.
    if (L1_GetNextStream(handle, &kind, &index) == 0 && index >= 0) {
      // Video must be at index 0; any other kind is taken from index 1.
      TimedStream& stream = streams[kind == int32_t(BlockType::kVideo) ? 0 : 1];
      if (stream.next == stream.frames.size()) {
        ASSERT_EQ(L1_EndStream(handle, kind, index), 0);
      } else {
        Frame& frame = stream.frames[stream.next];
        // The block points into the frame's own buffer, which `streams` keeps alive for the whole
        // feed. Video frame 25 gets 25 * 400000 = one second.
        ContainerBlock block{.data = frame.data.data(),
                             .size = uint32_t(frame.data.size()),
                             .capacity = uint32_t(frame.data.size()),
                             .flags = frame.key ? kBlockKeyFrame : 0u,
                             .time = int64_t(stream.next) * stream.frame_duration,
                             .duration = stream.frame_duration,
                             .kind = uint32_t(kind)};
        ASSERT_EQ(L1_WriteNextBlock(handle, kind, index, &block), 0);
        ++stream.next;
      }
    }
    const int32_t due = L1_WriteDueBlocks(handle);
    // -9 is the normal way out and any other non-zero result is a failure. A failed ASSERT leaves
    // only Feed, so the calling test carries on after it.
    if (due == -9) return;
    ASSERT_EQ(due, 0);
  }
  FAIL() << "the interleaver never finished";
}

TEST(AviWriteLayer, AacFramesReachTheFileWholeThroughTheInterleaver) {
  const ModuleDescriptor* modules[] = {Avi1WriteModuleDescriptor(), Avi2WriteModuleDescriptor()};
  const ModuleRegistration registration{.modules = modules, .count = 2};
  ASSERT_EQ(L1_RegisterModules(&registration), 0);
  const std::string aac = Ffmpeg("avi_write_layer.aac", TestTone(4) + "-c:a aac -b:a 128k -f adts");
  const std::string video = Ffmpeg("avi_write_mpeg4.m4v", TestPicture(4) + "-c:v mpeg4 -bf 0 -g 12 -q:v 6 -f m4v");
  std::vector<Frame> aac_frames = Frames(aac);
  // Cuts the 7-byte ADTS header (the form without a CRC) off each frame, leaving raw AAC; the
  // decoder gets its configuration from the extra bytes that AacAudio sets.
  for (Frame& frame : aac_frames) frame.data.erase(frame.data.begin(), frame.data.begin() + 7);

  for (const ModuleDescriptor* module : modules) {
    HostOutput host;
    ContainerHandle* handle = nullptr;
    ASSERT_EQ(L1_CreateContainerOnStream(&handle, module->id, host.stream(), nullptr), 0);
    ASSERT_EQ(L1_AddTitle(handle), 0);
    ASSERT_EQ(L1_SelectTitle(handle, 0), 0);
    const VideoStreamFormat video_format = Mpeg4Video(176, 144);
    const AudioStreamFormat audio_format = AacAudio(48000, 2);
    ASSERT_EQ(L1_AddStream(handle, int32_t(BlockType::kVideo), &video_format), 0);
    ASSERT_EQ(L1_AddStream(handle, int32_t(BlockType::kAudio), &audio_format), 0);
    ASSERT_EQ(L1_StartInterleaver(handle), 0);
    ASSERT_EQ(L1_ConfigureInterleaver(handle), 0);
    // Durations are whole 100-ns units: 400000 for video, and 213333 for an AAC frame with the
    // remaining third dropped.
    std::vector<TimedStream> streams = {{BlockType::kVideo, Frames(video), kSecond / 25},
                                        {BlockType::kAudio, aac_frames, 1024 * kSecond / 48000}};
    Feed(handle, streams);
    ASSERT_EQ(L1_FinishTitle(handle), 0);
    ASSERT_EQ(L1_CloseContainer(handle), 0);

    TempDir dir;
    // The bytes are taken after closing, so whatever the writer stores at the end is included.
    const std::string path = dir.Write("layer.avi", host.bytes());
    const std::vector<Packet> packets = ProbePackets(path, "-select_streams a:0");
    ASSERT_EQ(packets.size(), aac_frames.size());
    // Equal counts and sizes show that no frame was split, joined or padded on its way through the
    // interleaver.
    for (size_t i = 0; i < packets.size(); ++i) ASSERT_EQ(packets[i].size, aac_frames[i].data.size()) << i;
    // Decoding both files catches damage that keeps the sizes intact but makes frames undecodable.
    EXPECT_EQ(DecodedFrames(path, "a:0").size(), DecodedFrames(aac, "a:0").size());
  }
}

}  // namespace
}  // namespace qva::test
