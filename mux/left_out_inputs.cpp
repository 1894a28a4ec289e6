// Inputs the file goes without, each said in one warning: an input that ended without a single unit (a subtitle
// input without a cue, audio that delivered nothing) is left out and the rest is written.
#include "mux/engine.h"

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

}  // namespace qva::mux
