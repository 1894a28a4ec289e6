// The writer: asks the interleaver which stream is due, turns that stream's next access unit (or, for packed AVI
// video, a P picture and the B picture after it) into one block and hands it over; when the due stream has no
// unit yet, it remembers the request and returns until more data arrives.
#include <algorithm>
#include <cstring>

#include "container/container_layer.h"
#include "mux/consumers/video_consumer.h"
#include "mux/engine.h"
#include "mux/nal_units.h"
#include "mux/ticks.h"
#include "spl/core/bitstream_reader.h"
#include "util/byte_order.h"
#include "util/status.h"

namespace qva::mux {
namespace {

constexpr int32_t kAudio = int32_t(BlockType::kAudio);
constexpr int32_t kVideo = int32_t(BlockType::kVideo);
constexpr int32_t kSubtitle = int32_t(BlockType::kSubtitle);
constexpr uint8_t kPictureI = 1, kPictureP = 2, kPictureB = 3;
// A not-coded picture (an MPEG-4 VOP with vop_coded 0) stands in for the B picture packed before it: a start code
// and a few header bits.
constexpr uint32_t kPlaceholderMaxSize = 16;

// What a module's result says beyond its number: a Matroska Cluster that went out in pieces has its size put in
// by a seek back, which an output such as a pipe refuses.
const char* FailureReason(int32_t result) {
  return result == status::kSeekFailure ? ": the output refused a seek" : "";
}

const char* KindName(int32_t block_type) {
  return block_type == kVideo ? "video" : block_type == kAudio ? "audio" : "subtitle";
}

// Buffers grow geometrically, so that growing stops early.
bool GrowTo(MuxInstance& instance, HostBuffer& buffer, size_t size) {
  if (buffer.size() >= size && buffer) return true;
  const size_t grown = std::max<size_t>({size, buffer.size() * 2, 1});
  buffer.reset();
  buffer = HostBuffer::Allocate(instance.host, grown);
  if (!buffer) {
    instance.host.Error("Unable to allocate %zu bytes for a block buffer.", size);
    return false;
  }
  return true;
}

bool SameBytes(std::span<const uint8_t> a, const std::vector<uint8_t>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// H.264 samples drop the parameter sets that the configuration carries, as long as the stream repeats only those;
// from the first different set on, every set stays in the samples, where a decoder finds it.
bool KeepAvcUnit(MuxStream& input, std::span<const uint8_t> nal) {
  const int type = AvcNalType(nal[0]);
  if (type != 7 && type != 8) return true;
  if (input.parameter_sets_changed) return true;
  if (SameBytes(nal, type == 7 ? input.config_sps : input.config_pps)) return false;
  input.parameter_sets_changed = true;
  return true;
}

const char* ReadFailure(int32_t unit) {
  return unit == 0 ? "Read block request failed" : "Second block request failed";
}

// The bytes of `count` units as one piece: a lone unit where it lies in the parser's ring, else the units copied
// into the block buffer. They stay held in the ring.
int32_t BlockBytes(MuxInstance& instance, MuxStream& input, const SPL::au_struct* units, int32_t count,
                   std::span<const uint8_t>* bytes) {
  size_t size = 0;
  for (int32_t i = 0; i < count; ++i) size += units[i].size;
  if (size > UINT32_MAX) {
    instance.host.Error("Unable to allocate %zu bytes for a block buffer.", size);
    return 1;
  }
  if (count == 1 && size) {
    *bytes = input.parser->View(units[0].size, units[0].position);
    if (!bytes->empty()) return 0;
  }
  if (!GrowTo(instance, instance.block_buffer, size)) return 1;
  uint8_t* at = instance.block_buffer.data();
  for (int32_t i = 0; i < count; ++i) {
    if (units[i].size && input.parser->CopyAt(at, units[i].size, units[i].position)) {
      instance.host.Error("%s", ReadFailure(i));
      return 1;
    }
    at += units[i].size;
  }
  *bytes = {instance.block_buffer.data(), size};
  return 0;
}

// What the container takes of a block: its bytes from `skip` on, or, when `nal_units` is set, the NAL units that
// instance.nal_units lists, behind 4-byte sizes.
struct BlockForm {
  size_t skip = 0;
  bool nal_units = false;
  size_t size = 0;
};

// An H.264 or HEVC block is rewritten with 4-byte length prefixes, or an ADTS header is stripped, as the decoder
// configuration the engine built requires.
int32_t FormOf(MuxInstance& instance, MuxStream& input, std::span<const uint8_t> bytes, BlockForm* form) {
  *form = {0, false, bytes.size()};
  if (!input.converted_config) return 0;
  const bool avc = input.is_video() && input.video.compression == FourCc("H264");
  const bool hevc = input.is_video() && input.video.compression == FourCc("HEVC");
  if (avc || hevc) {
    // AVI stores no configuration: HEVC keeps its start codes there.
    if (hevc && instance.avi_output()) return 0;
    auto keep = [&](std::span<const uint8_t> nal) { return hevc || KeepAvcUnit(input, nal); };
    form->nal_units = true;
    form->size = CollectNalUnits(bytes, keep, instance.nal_units);
    return 0;
  }
  if (input.is_audio() && input.audio.format_tag == 0xFF) {
    const size_t header = bytes.size() < 2 ? 2 : (bytes[1] & 1) ? 7 : 9;
    if (bytes.size() < header) {
      instance.host.Error("An AAC frame is shorter than its header.");
      return 1;
    }
    form->skip = header;
    form->size = bytes.size() - header;
  }
  return 0;
}

// Builds the block out of `count` units of the input's parser straight into the container's queue, converting
// it on the way, and releases the units.
int32_t MuxSubmitBlock(MuxInstance& instance, MuxStream& input, ContainerBlock& block, int32_t index,
                       const SPL::au_struct* units, int32_t count) {
  std::span<const uint8_t> bytes;
  BlockForm form;
  if (BlockBytes(instance, input, units, count, &bytes) || FormOf(instance, input, bytes, &form)) return 1;
  const auto kind = int32_t(block.kind);
  ByteRoom room;
  int32_t result = L1_ReserveBlock(instance.container, kind, index, uint32_t(form.size), &room);
  if (result == 0) {
    RoomWriter out(room);
    if (form.nal_units)
      WriteLengthPrefixed(instance.nal_units, out);
    else
      out.Put(bytes.data() + form.skip, form.size);
    for (int32_t i = 0; i < count; ++i) {
      if (units[i].size && input.parser->ReleaseBlock(units[i].size, units[i].position)) {
        instance.host.Error("%s", ReadFailure(i));
        return 1;
      }
    }
    block.size = uint32_t(out.written());
    result = L1_WritePlacedBlock(instance.container, kind, index, &block);
  }
  if (result != 0 && result != 1) {
    instance.host.Error("Could not submit a block, error %d.", result);
    return 1;
  }
  input.block_counter += 1;
  return 0;
}

// Units that can no longer be written leave the ring unread. Those the master video's end leaves out are counted,
// with their playing time, for the warning that says so.
void DropUnits(const MuxInstance& instance, MuxStream& input) {
  const bool after_video = instance.master_video_ended && !input.master_video;
  while (!input.aus.empty()) {
    const SPL::au_struct& unit = input.aus.front();
    if (after_video) {
      input.units_after_video += 1;
      input.ticks_after_video += unit.duration > 0 ? unit.duration : int64_t(input.frame_duration);
    }
    input.parser->Release(unit.size);
    input.aus.pop_front();
  }
}

void MuxDropQueuedAus(MuxInstance& instance) {
  for (auto& title : instance.titles)
    for (auto& input : title->inputs)
      if (input->closed && input->parser) DropUnits(instance, *input);
}

MuxStream* StreamOf(MuxInstance& instance, int32_t block_type, int32_t index) {
  auto& table = block_type == kVideo ? instance.video : block_type == kAudio ? instance.audio : instance.subtitle;
  if (index < 0 || size_t(index) >= table.size()) {
    instance.host.Error("Invalid %s stream number %d.", KindName(block_type), index);
    return nullptr;
  }
  return table[size_t(index)];
}

enum class Step { kSubmitted, kMissing, kFailed };

// Ends the stream in the container; what the input still delivers is dropped.
int32_t CloseStream(MuxInstance& instance, MuxStream& input, int32_t block_type, int32_t index) {
  int32_t result = L1_EndStream(instance.container, block_type, index);
  if (result != 0) {
    instance.host.Error("Could not end %s stream, error %d.", KindName(block_type), result);
    return 1;
  }
  input.closed = true;
  if (input.master_video) {
    instance.master_video_ended = true;
    instance.master_end_ticks = input.last_block_time;
  }
  if (input.parser) DropUnits(instance, input);
  return 0;
}

// Every stream is finished in the container, some (after the master video's end) without being asked for more:
// what their inputs still hold or deliver is dropped.
void CloseFinishedInputs(MuxInstance& instance) {
  for (auto* table : {&instance.video, &instance.audio, &instance.subtitle}) {
    for (MuxStream* input : *table) {
      input->closed = true;
      if (input->parser) DropUnits(instance, *input);
    }
  }
}

// ISO/IEC 14496-2 6.2.5: vop_coding_type, modulo_time_base, marker, vop_time_increment, marker, vop_coded.
bool IsNotCodedVop(MuxStream& input, const SPL::au_struct& unit) {
  if (unit.size > kPlaceholderMaxSize || unit.size < 5 || input.vop_time_increment_bits == 0) return false;
  uint8_t bytes[kPlaceholderMaxSize];
  if (input.parser->CopyAt(bytes, unit.size, unit.position)) return false;
  if (bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1 || bytes[3] != 0xB6) return false;
  SPL::BitstreamReader bits(false);
  bits.SetData(bytes + 4, unit.size - 4);
  bits.SkipBits(2);
  while (bits.ReadBit() == 1 && !bits.error()) {
  }
  bits.SkipBits(1);
  bits.SkipBits(input.vop_time_increment_bits);
  bits.SkipBits(1);
  return bits.ReadBit() == 0 && !bits.error();
}

// The consumer marks a not-coded picture that repeats its anchor's time; a P picture may also be one in bytes.
bool IsPlaceholder(MuxStream& input, const SPL::au_struct& unit) {
  if (unit.header_flags & CEventConsumerVideo::kRepeatsPrevious) return true;
  return unit.picture_type == kPictureP && IsNotCodedVop(input, unit);
}

// How far the writer looks for the placeholder after a run of B pictures.
constexpr size_t kPackLookahead = 16;

// Packed video: an I or P picture and the first of the B pictures after it travel as one block when the stream marks
// the pair with a not-coded placeholder picture after the run of B pictures (as packed streams with one or more
// B pictures do); the placeholder then holds the anchor's place. Every block lasts one frame, so the blocks
// are as many as the pictures.
Step VideoBlockPacked(MuxInstance& instance, MuxStream& input, int32_t index) {
  const SPL::au_struct& first = input.aus.front();
  int32_t count = 1;
  if (IsPlaceholder(input, first)) {
    input.packed_pair = false;
  } else if ((first.picture_type == kPictureP || first.picture_type == kPictureI) && !input.packed_pair) {
    size_t next = 1;
    while (next < input.aus.size() && next < kPackLookahead && input.aus[next].picture_type == kPictureB) ++next;
    if (next == input.aus.size() && next < kPackLookahead && !MuxInputFullyParsed(input))
      return Step::kMissing;  // the next units decide whether this P is packed
    if (next >= 2 && next < input.aus.size() && IsPlaceholder(input, input.aus[next])) {
      count = 2;
      input.packed_pair = true;
    }
  }
  SPL::au_struct units[2] = {input.aus[0], count == 2 ? input.aus[1] : SPL::au_struct()};
  input.aus.pop_front(size_t(count));
  ContainerBlock block;
  block.kind = kVideo;
  block.time = TicksTo100ns(int64_t(input.running_time));
  block.duration = TicksTo100ns(int64_t(input.frame_duration));
  block.flags = units[0].picture_type == kPictureI ? kBlockKeyFrame : 0;
  input.last_block_time = int64_t(input.running_time + input.frame_duration);
  input.running_time += input.frame_duration;
  return MuxSubmitBlock(instance, input, block, index, units, count) ? Step::kFailed : Step::kSubmitted;
}

Step NextBlock(MuxInstance& instance, MuxStream& input, int32_t block_type, int32_t index) {
  if (input.aus.empty()) return Step::kMissing;
  if (block_type == kVideo && input.packed_video) return VideoBlockPacked(instance, input, index);
  const SPL::au_struct unit = input.aus.front();
  // After the master video ended, what starts at or after its end has no picture to go with.
  if (instance.master_video_ended && !input.master_video && unit.pts >= instance.master_end_ticks) {
    return CloseStream(instance, input, block_type, index) ? Step::kFailed : Step::kSubmitted;
  }
  input.aus.pop_front();
  if (block_type == kSubtitle) input.latest_cue_submitted = std::max(input.latest_cue_submitted, unit.pts);
  ContainerBlock block;
  block.kind = uint32_t(block_type);
  int64_t duration = unit.duration;
  if (block_type == kVideo) {
    if (double(duration) <= input.frame_duration / 2) duration = int64_t(input.frame_duration);
    if (unit.picture_type == kPictureI) block.flags = kBlockKeyFrame;
  } else if (duration <= 0) {
    duration = int64_t(input.frame_duration);
  }
  block.time = TicksTo100ns(std::max<int64_t>(unit.pts, 0));
  block.duration = TicksTo100ns(duration);
  input.last_block_time = std::max(input.last_block_time, unit.pts + duration);
  return MuxSubmitBlock(instance, input, block, index, &unit, 1) ? Step::kFailed : Step::kSubmitted;
}

// A text cue that came after a later cue of its input went to the interleaver is not asked for while that one
// waits for its time: it goes now, and the interleaver writes it by its own time.
int32_t SubmitLateCues(MuxInstance& instance) {
  for (size_t index = 0; index < instance.subtitle.size(); ++index) {
    MuxStream& input = *instance.subtitle[index];
    while (input.text_mode && !input.closed && !input.aus.empty() &&
           input.aus.front().pts < input.latest_cue_submitted) {
      if (NextBlock(instance, input, kSubtitle, int32_t(index)) == Step::kFailed) return 1;
      if (MuxFeedStream(instance, input) == FeedResult::kFailed) return 1;  // the next held cue
    }
  }
  return 0;
}

}  // namespace

int32_t MuxWriteBlocks(MuxInstance& instance) {
  MuxDropQueuedAus(instance);
  instance.pending = PendingRequest{};
  if (SubmitLateCues(instance)) return 1;
  for (;;) {
    int32_t block_type = 0, index = -1;
    int32_t next = L1_GetNextStream(instance.container, &block_type, &index);
    if (next < 0) return 0;
    if (next == 0 && (block_type == kVideo || block_type == kAudio || block_type == kSubtitle)) {
      MuxStream* input = StreamOf(instance, block_type, index);
      if (!input) return 1;
      if (!input->closed) {
        Step step = NextBlock(instance, *input, block_type, index);
        if (step == Step::kFailed) return 1;
        if (step == Step::kMissing) {
          // What the writer waits for may already be announced: units that arrived while the input's buffer was
          // full stay in its stream until room is made, and writing has just made some. Once the input has ended
          // and everything is pulled, the parser completes its last unit.
          const FeedResult fed = MuxFeedStream(instance, *input);
          if (fed == FeedResult::kFailed) return 1;
          if (fed == FeedResult::kMoved) continue;
          if (!MuxInputFullyParsed(*input) || !input->aus.empty()) {
            instance.pending = PendingRequest{block_type, index};
            return 0;
          }
          if (CloseStream(instance, *input, block_type, index)) return 1;
        }
      }
    }
    int32_t due = L1_WriteDueBlocks(instance.container);
    if (due == -9) {
      CloseFinishedInputs(instance);
      return 2;
    }
    if (due < 0) {
      instance.host.Error("Could not write a block, error %d%s.", due, FailureReason(due));
      return 1;
    }
  }
}

int32_t MuxWriteBlocksLocked(MuxInstance& instance) {
  std::lock_guard guard(instance.lock);
  if (!instance.container_started) return 0;
  return MuxWriteBlocks(instance);
}

}  // namespace qva::mux
