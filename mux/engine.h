// The engine's steps, one file each: the instance and its objects, the input hook and pump, stream set-up,
// container start, the writer loop, file mode and text subtitles. All run in the host's calls.
#pragma once

#include <cstdint>

#include "mux/mux_instance.h"

namespace qva::mux {

// Instance, titles and inputs.
[[nodiscard]] uint32_t MuxCheckModuleId(const HostCallbacks* report, const qva_m_settings* settings);
[[nodiscard]] int32_t MuxInitInstance(MuxInstance& instance, const qva_m_settings& settings);
[[nodiscard]] int32_t MuxOpenOutput(MuxInstance& instance, const qva_init_settings* init, bufstream_tt* output,
                                    const void* file_name);
[[nodiscard]] int32_t MuxCreateTitle(MuxInstance& instance, const qva_title_settings* settings);
[[nodiscard]] int32_t MuxAddInput(MuxInstance& instance, const qva_stream_settings& settings, bufstream_tt* input,
                                  const void* file_name);
[[nodiscard]] int32_t MuxCopyNameSet(MuxInstance& instance, const qva_name_set& names, MuxNameSet& out);
[[nodiscard]] int32_t MuxFinish(MuxInstance& instance, bool abort);

// Input hook and pump.
uint32_t MuxOnInputMessage(bufstream_tt* stream, uint32_t arg, uint32_t id, void* data, uint32_t size);
[[nodiscard]] int32_t MuxPump(MuxInstance& instance, MuxStream& input);
// Feeds every input and runs the writer: 0, 1 failure, 2 every stream finished. The locked form takes the lock.
[[nodiscard]] int32_t MuxPumpAll(MuxInstance& instance);
[[nodiscard]] int32_t MuxPumpAllLocked(MuxInstance& instance);
// What feeding an input did: nothing was queued or left to do (idle); units or held cues went into its parser, or
// its parser was told its end (moved, also when it then stopped for room); nothing moved because the front unit
// waits for the writer to free room in the ring (the bytes stay in the input stream); or it failed, after one line.
enum class FeedResult : uint8_t { kIdle, kMoved, kWaitsForRoom, kFailed };
// Pulls the input's queued units into its parser (mux/feed_stream.cpp).
[[nodiscard]] FeedResult MuxFeedStream(MuxInstance& instance, MuxStream& input);
// The input has ended and every announced unit reached the parser: the writer may end it in the container.
bool MuxInputFullyParsed(const MuxStream& input);
// Ends an input under the instance lock (held by the caller); failures set the failed mark.
void MuxEndInputLocked(MuxInstance& instance, MuxStream& input);
// Ends an input whose reading was stopped: what it announced is still written, up to its last whole unit.
void MuxStopInputLocked(MuxStream& input);

// Inputs the file goes without. An input that ended without a single unit is left out with a warning, and the
// container may then start without it; 1 (after reporting) when it is the video or no other input remains.
[[nodiscard]] int32_t MuxLeaveOutEmptyInput(MuxInstance& instance, MuxStream& input);
// One warning per input for the units that the master video's end left out.
void MuxReportUnitsAfterVideo(MuxInstance& instance);

// Stream set-up: 0 ready or not yet possible, 1 refused.
[[nodiscard]] int32_t MuxSetupVideoStream(MuxStream& input);
// The host's frame rate where the video track will take it over the stream's own timing (a frame-rate code, or a
// host description whose record stands), 27 MHz ticks; 0 when the stream's timing decides.
[[nodiscard]] double MuxHostFixedFrameTicks(const MuxStream& input);
[[nodiscard]] int32_t MuxSetupAudioStream(MuxStream& input);
[[nodiscard]] int32_t MuxSetupSubtitleStream(MuxStream& input);

// Container start: 0 started or not yet possible, 1 failure.
[[nodiscard]] int32_t MuxStartContainer(MuxInstance& instance);

// Writer: 0 waiting or nothing to do, 1 failure, 2 every stream finished.
[[nodiscard]] int32_t MuxWriteBlocks(MuxInstance& instance);
[[nodiscard]] int32_t MuxWriteBlocksLocked(MuxInstance& instance);

// File mode: 0 finished, 1 failure or cancelled.
[[nodiscard]] int32_t MuxRunFileMode(MuxInstance& instance);

// Text subtitles (under the instance lock).
[[nodiscard]] int32_t MuxParseSsaHeader(MuxStream& input);
[[nodiscard]] int32_t MuxParseSubtitleText(MuxStream& input);
// End of a text input: what is left is parsed as the last entries; held-back cues are released.
[[nodiscard]] int32_t MuxFlushSubtitleText(MuxStream& input);
// End of a stopped text input: the entries parsed so far go out, the text after them is dropped.
void MuxSettleSubtitleText(MuxStream& input);
// Moves the earliest held cue into the subtitle fifo and the input's unit list once the cue before it has gone to
// the writer and the fifo has room. True when a cue went on.
bool MuxReleaseCues(MuxStream& input);

// Effective-type ranges.
inline bool IsVideoType(int32_t type) { return type >= 1 && type <= 128; }
inline bool IsAudioType(int32_t type) { return type >= 130 && type <= 259; }

}  // namespace qva::mux
