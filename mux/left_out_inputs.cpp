// Inputs the file goes without, each said in one warning: an input that ended without a single unit (a subtitle
// input without a cue, audio that delivered nothing) is left out and the rest is written, and what the master
// video's end cuts from the other inputs is counted.
#include <utility>
#include <vector>

#include "container/container_layer.h"
#include "mux/engine.h"
#include "mux/ticks.h"

namespace qva::mux {
namespace {

// By InputKind.
constexpr const char* kKindNames[] = {"unknown kind", "video", "audio", "subtitle"};

const char* KindName(InputKind kind) { return kKindNames[size_t(kind)]; }

bool AnotherInputRemains(const MuxInstance& instance, const MuxStream& input) {
  for (const auto& title : instance.titles)
    for (const auto& each : title->inputs)
      if (each.get() != &input && !each->left_out) return true;
  return false;
}

}  // namespace

int32_t MuxLeaveOutEmptyInput(MuxInstance& instance, MuxStream& input) {
  // Without the video's pictures, or without any input at all, there is no file to write.
  if (input.is_video() || !AnotherInputRemains(instance, input)) {
    instance.host.Error("The input holds no data.");
    return 1;
  }
  input.left_out = true;
  instance.host.Warning("Input %d (%s) ended without a single unit: it is left out.", input.position,
                        KindName(input.kind));
  // It may have been the last input the container waited for.
  return MuxStartContainer(instance);
}

void MuxReportUnitsAfterVideo(MuxInstance& instance) {
  const std::pair<BlockType, std::vector<MuxStream*>*> tables[] = {{BlockType::kVideo, &instance.video},
                                                                   {BlockType::kAudio, &instance.audio},
                                                                   {BlockType::kSubtitle, &instance.subtitle}};
  for (const auto& [type, table] : tables) {
    for (size_t i = 0; i < table->size(); ++i) {
      const MuxStream& input = *(*table)[i];
      // What the engine dropped before handing it over, and what the container holds back from the video's end on.
      int64_t blocks = 0, duration = 0;
      if (L1_LeftOutBlocks(instance.container, int32_t(type), int32_t(i), &blocks, &duration) != 0) blocks = 0;
      const int64_t units = input.units_after_video + blocks;
      if (units == 0) continue;
      const double seconds =
          double(input.ticks_after_video) / double(kTicksPerSecond) + double(duration) / double(kHundredNsPerSecond);
      const bool one = units == 1;
      instance.host.Warning("The video ends before %lld %s of input %d (%s), %.3f s: %s left out.",
                            static_cast<long long>(units), one ? "unit" : "units", input.position, KindName(input.kind),
                            seconds, one ? "it is" : "they are");
    }
  }
}

}  // namespace qva::mux
