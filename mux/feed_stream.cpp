// Feeding one input: the units its host announced move, in order and exactly as announced, from its stream into its
// parser, which finds the format and the access units; the input is set up, and the container started, once its
// format is known. Runs under the instance lock.
#include <algorithm>

#include "mux/engine.h"

namespace qva::mux {
namespace {

constexpr uint32_t kRingGrowth = 2 * 1024 * 1024;
constexpr uint32_t kRingAfterDetection = 1024 * 1024;
constexpr uint32_t kRingLimit = 100 * 1024 * 1024;
constexpr uint32_t kKindHintVideo = 0x10000;
constexpr uint32_t kKindHintAudio = 0x20000;

// Sets up the input once its format is known and starts the container when it was the last one.
int32_t SetUpWhenKnown(MuxInstance& instance, MuxStream& input) {
  if (input.ready || !input.format_received) return 0;
  const int32_t type = input.effective_type();
  int32_t result = IsVideoType(type)   ? MuxSetupVideoStream(input)
                   : IsAudioType(type) ? MuxSetupAudioStream(input)
                                       : MuxSetupSubtitleStream(input);
  if (result) return 1;
  if (!input.ready) return 0;
  return MuxStartContainer(instance);
}

// The input's format is now known: it joins its title's table of its kind.
int32_t JoinKindTable(MuxInstance& instance, MuxStream& input) {
  if (input.settings.title >= instance.titles.size()) {
    instance.host.Error("Invalid title number %d.", input.settings.title);
    return 1;
  }
  MuxTitle& title = *instance.titles[input.settings.title];
  const int32_t type = input.effective_type();
  auto& table = IsVideoType(type) ? title.video : IsAudioType(type) ? title.audio : title.other;
  table.push_back(&input);
  // The kind follows the format found, whatever the host's flags said.
  input.kind = IsVideoType(type) ? InputKind::kVideo : IsAudioType(type) ? InputKind::kAudio : InputKind::kSubtitle;
  return 0;
}

// MVC views cannot be written: their units go to per-view stores, so refuse the input as soon as it is known.
bool RefuseMultiview(MuxInstance& instance, const InputParser& parser) {
  if (!parser.CarriesMvcViews()) return false;
  instance.host.Error("Unsupported stream");
  return true;
}

uint32_t KindHintOf(const MuxStream& input) {
  if (input.settings.names.flags & QVA_KIND_VIDEO) return kKindHintVideo;
  if (input.settings.names.flags & QVA_KIND_AUDIO) return kKindHintAudio;
  return 0;
}

// Detection may have needed much of the ring; what follows needs only what the writer has not yet taken.
void ShrinkRing(MuxStream& input) {
  const uint32_t held = input.parser->Capacity() - input.parser->FreeSize();
  uint32_t size = kRingAfterDetection;
  while (size < input.ring_size && size / 2 < held) size *= 2;
  (void)input.parser->ShrinkTo(size);
}

// After every probe, wherever it ran (a unit pushed, a full ring, the input's end): the first time the format is
// known, the input joins its kind's table and its ring shrinks to what it holds. False on failure.
bool SettleFormat(MuxInstance& instance, MuxStream& input, bool had_format) {
  if (instance.failed) return false;
  if (had_format || !input.format_received) return true;
  if (RefuseMultiview(instance, *input.parser) || JoinKindTable(instance, input)) return false;
  ShrinkRing(input);
  return true;
}

// Lets the parser look for the input's format. False on failure.
bool Probe(MuxInstance& instance, MuxStream& input, ProbeWhen when) {
  const bool had_format = input.format_received;
  input.parser->DetectAndOpen(KindHintOf(input), when);
  return SettleFormat(instance, input, had_format);
}

// Parses what the parser holds and sets the input up once its format is known. False on failure.
bool ParseHeld(MuxInstance& instance, MuxStream& input) {
  input.parser->Parse();
  return !instance.failed && !SetUpWhenKnown(instance, input);
}

enum class Room : uint8_t { kFits, kWaits, kFailed };

// Room in the ring for a unit of `size` bytes. After detection the ring holds only what it needs, so it first
// grows back towards its first size; a video ring then grows towards its limit; a ring that fills before the format
// is known is probed once more. `parsed` tells that the probe found the format and its bytes were parsed.
Room MakeRoom(MuxInstance& instance, MuxStream& input, uint32_t size, bool& parsed) {
  InputParser& parser = *input.parser;
  while (parser.FreeSize() < size) {
    if (parser.Capacity() < input.ring_size &&
        parser.Grow(std::min(parser.Capacity(), input.ring_size - parser.Capacity()), input.ring_size))
      continue;
    // A video buffer doubles (up to its limit) so that its bytes are copied a few times, not once per step.
    const uint32_t growth = std::min(std::max(kRingGrowth, parser.Capacity()), kRingLimit - parser.Capacity());
    if (input.format_received && input.is_video() && parser.Grow(growth, kRingLimit)) continue;
    // A unit larger than the whole buffer never fits.
    if (size >= parser.Capacity()) {
      instance.host.Error("An announced unit of %u bytes is larger than the input's buffer.", size);
      return Room::kFailed;
    }
    if (input.format_received) return Room::kWaits;  // the writer frees room; the bytes stay in the input stream
    if (!Probe(instance, input, ProbeWhen::kNow)) return Room::kFailed;
    if (!input.format_received) {
      instance.host.Error("The format of the input was not found within its first %u bytes.",
                          static_cast<unsigned>(input.byte_position));
      return Room::kFailed;
    }
    if (!ParseHeld(instance, input)) return Room::kFailed;
    parsed = true;
  }
  return Room::kFits;
}

// Pulls the front unit's bytes into the parser, from the subtitle fifo in text mode, else from the input stream.
// False on failure.
bool Push(MuxInstance& instance, MuxStream& input, qva_au_info& info) {
  info = input.au_infos.front();
  input.au_infos.pop_front();
  info.position = input.byte_position;
  bufstream_tt* source = input.text_mode ? input.sub_fifo->reader() : input.input;
  const uint32_t moved = input.parser->Push(info, source);
  input.byte_position += moved;
  if (moved == info.size) return true;
  instance.host.Error("Could not read %u announced bytes from the input stream.", info.size);
  return false;
}

// A unit just pushed: until the format is known the parser probes; then what it holds is parsed (types 260 and
// above: the unit is one access unit). False on failure.
bool TakeIn(MuxInstance& instance, MuxStream& input, const qva_au_info& info) {
  if (!input.format_received) {
    if (!Probe(instance, input, ProbeWhen::kWhenItMayTellMore)) return false;
    if (!input.format_received) return true;  // the next units may tell
  }
  if (input.effective_type() < 260) return ParseHeld(instance, input);
  input.parser->SubmitOpaque(info);
  return !instance.failed && !SetUpWhenKnown(instance, input);
}

// Once the input has ended and every announced unit is in, the parser is told, which completes the last unit.
FeedResult EndInput(MuxInstance& instance, MuxStream& input) {
  if (input.state == InputState::kLive || input.parser_ended || !input.held_cues.empty()) return FeedResult::kIdle;
  input.parser_ended = true;
  const bool had_format = input.format_received;
  InputParser& parser = *input.parser;
  parser.EndOfStream();
  if (!SettleFormat(instance, input, had_format)) return FeedResult::kFailed;
  if (parser.LastUnitCutShort())
    instance.host.Warning("The last frame of an input is cut short by its end: it is left out.");
  if (SetUpWhenKnown(instance, input)) return FeedResult::kFailed;
  // Unrecognised to the end, or recognised without a single access unit.
  if (parser.EndedUndetected() || !input.format_received || !input.ready) {
    instance.host.Error("Unsupported stream");
    return FeedResult::kFailed;
  }
  return FeedResult::kMoved;
}

// Text mode: the earliest held cue goes in once the writer took the one before. True when it did.
bool ReleaseHeldCues(MuxStream& input) { return input.text_mode && MuxReleaseCues(input); }

}  // namespace

FeedResult MuxFeedStream(MuxInstance& instance, MuxStream& input) {
  if (!input.parser) return FeedResult::kIdle;  // nothing was ever announced
  bool moved = false;
  for (;;) {
    moved = ReleaseHeldCues(input) || moved;
    if (input.au_infos.empty()) break;
    const Room room = MakeRoom(instance, input, input.au_infos.front().size, moved);
    if (room == Room::kFailed) return FeedResult::kFailed;
    if (room == Room::kWaits) return moved ? FeedResult::kMoved : FeedResult::kWaitsForRoom;
    qva_au_info info;
    if (!Push(instance, input, info) || !TakeIn(instance, input, info)) return FeedResult::kFailed;
    moved = true;
  }
  const FeedResult end = EndInput(instance, input);
  if (end != FeedResult::kIdle) return end;
  return moved ? FeedResult::kMoved : FeedResult::kIdle;
}

}  // namespace qva::mux
