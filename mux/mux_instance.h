// The objects behind the exported handle: one instance (settings, callbacks, the output container, up to 16
// titles), its titles (chapters and up to 32 inputs each) and its inputs (one elementary stream each, from a host
// stream or a file), with everything each of them owns.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "container/stream_formats.h"
#include "mux/host_callbacks.h"
#include "mux/host_times.h"
#include "mux/input_parser.h"
#include "mux/mux_fifo.h"
#include "mux/qva_mux.h"
#include "mux/ssa_dialogue.h"
#include "mux/stream_hook.h"
#include "spl/core/event_records.h"
#include "spl/core/stream_state.h"
#include "util/ring_queue.h"

struct ContainerHandle;

namespace qva::mux {

inline constexpr int kMaxTitles = 16;
inline constexpr int kMaxInputsPerTitle = 32;
inline constexpr size_t kMaxConfigSize = 65536;
inline constexpr uint32_t kDefaultFontSubsetSize = 4096000;
inline constexpr size_t kFirstBytesSize = 2048;

struct MuxInstance;
struct MuxStream;

// A text owned by the host's allocator, UTF-16 with a terminating zero; `bytes` excludes the terminator.
struct HostText {
  std::unique_ptr<char16_t, HostFree> text;
  int32_t bytes = 0;
  const char16_t* get() const { return text.get(); }
  bool present() const { return text != nullptr; }
  size_t length() const { return size_t(bytes) / 2; }
};

struct MuxNameSet {
  uint32_t flags = 0;
  HostText language, code2, code3, name;
  bool any() const { return language.present() || code2.present() || code3.present() || name.present(); }
};

struct MuxChapter {
  qva_chapter entry{};
  MuxNameSet names;  // language, code 2, no code 3, name
};

struct MuxTitle {
  qva_title_settings settings{};
  int32_t container_index = 0;
  std::vector<MuxChapter> chapters;
  std::vector<HostPtr<MuxStream>> inputs;  // in the order of adding
  // Filled as each input's format becomes known.
  std::vector<MuxStream*> video, audio, other;
};

enum class InputState : uint8_t { kLive = 0, kEnded = 1, kEndedInContainer = 2 };
enum class InputKind : uint8_t { kNone, kVideo, kAudio, kSubtitle };

// Receives the parser's records for one input.
class CEventSubscriber : public SPL::BaseNotify {
 public:
  explicit CEventSubscriber(MuxStream* input) : input_(input) {}
  void Notify(SPL::StreamStateHelper* source) override;

 private:
  MuxStream* input_;
};

struct MuxStream {
  MuxStream() = default;
  MuxStream(const MuxStream&) = delete;
  MuxStream& operator=(const MuxStream&) = delete;
  ~MuxStream() = default;

  MuxInstance* instance = nullptr;
  int32_t title_index = 0;  // the title's container index
  int32_t position = 0;     // position in the title

  bool format_received = false;
  bool ready = false;
  InputState state = InputState::kLive;
  bool parser_ended = false;  // the parser was told the end, after every announced unit was pulled
  bool closed = false;        // ended in the container: what still arrives is pulled and dropped
  bool left_out = false;      // ended without a single unit: the file is written without it
  bool converted_config = false;
  bool packed_video = false;
  bool master_video = false;
  InputKind kind = InputKind::kNone;
  int32_t block_counter = 0;
  bool packed_pair = false;
  uint32_t vop_time_increment_bits = 0;  // MPEG-4 Part 2: to tell a not-coded placeholder picture
  uint64_t byte_position = 0;
  int32_t frame_rate_code = 0;
  int64_t pending_time = 0;
  int64_t pending_second_time = 0;
  HostTimes host_times;
  double running_time = 0;

  qva_stream_settings settings{};
  MuxNameSet names;

  // Font attachment (subtitle inputs).
  std::u16string font_name;
  HostBuffer font_subset;
  uint32_t font_subset_size = 0;
  uint64_t font_out_a = 0, font_out_b = 0;

  std::vector<uint8_t> config;  // decoder configuration, at most kMaxConfigSize bytes
  // H.264: the parameter sets of the configuration. Samples drop copies of them until a different set appears.
  std::vector<uint8_t> config_sps, config_pps;
  bool parameter_sets_changed = false;

  bufstream_tt* input = nullptr;
  uint32_t max_acquire = 0;

  // File mode.
  int64_t file_size = 0;
  int64_t file_remaining = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, std::fclose};
  uint32_t file_read_ahead = 0;  // bytes read into the file fifo and not yet announced
  std::u16string file_name;
  std::unique_ptr<MuxFifo> file_fifo;

  int64_t last_block_time = 0;
  // Units dropped because they start at or after the master video's end, and their playing time (27 MHz ticks).
  uint32_t units_after_video = 0;
  int64_t ticks_after_video = 0;
  std::deque<qva_au_info> au_infos;
  RingQueue<SPL::au_struct> aus;

  AudioStreamFormat audio{};
  VideoStreamFormat video{};
  SubtitleStreamFormat subtitle{};
  double frame_duration = 0;
  SPL::init_struct init;  // init.stream_type is the input's effective type
  std::unique_ptr<CEventSubscriber> subscriber;
  std::unique_ptr<InputParser> parser;
  // The parser's ring as first made. Once the format is found it shrinks to what it holds and grows back towards
  // this size when more must be held, so that only the room really used takes memory.
  uint32_t ring_size = 0;

  // Copy of the per-type format record (at most 26 words).
  uint8_t format_copy[104] = {};

  // Text subtitles.
  std::deque<qva_au_info> sub_units;
  std::unique_ptr<MuxFifo> sub_fifo;
  bool first_unit_seen = false;
  bool text_mode = false;
  bool header_done = false;  // the text's format (and an SSA/ASS script header) is settled
  uint32_t text_bytes_queued = 0;
  int32_t read_order = 1;     // ReadOrder of the next SSA/ASS block
  SsaEventFormat ssa_format;  // of the last [Events] Format line; empty: none yet
  // Parsed cues not yet in the subtitle fifo, by start (in the order of the text among equal starts). One goes on
  // when the writer has taken the one before, and in file mode only once the text has ended, so that the cues
  // reach the writer in time order.
  struct HeldCue {
    qva_au_info info;
    std::string payload;
  };
  std::deque<HeldCue> held_cues;
  int64_t latest_cue_handed_on = INT64_MIN;  // the latest start of a cue gone on to the writer
  int64_t latest_cue_submitted = INT64_MIN;  // and to the container
  bool late_cue_warned = false;

  uint8_t first_bytes[kFirstBytesSize] = {};

  // The hook in the input stream's slots (a host stream, or the file fifo's reader face). Last, so that it is
  // closed or undone before anything it leads to is freed.
  StreamHook hook;

  int32_t effective_type() const { return int32_t(init.stream_type); }
  bool is_video() const { return kind == InputKind::kVideo; }
  bool is_audio() const { return kind == InputKind::kAudio; }
  bool is_subtitle() const { return kind == InputKind::kSubtitle; }
};

// The stream the writer waits for.
struct PendingRequest {
  int32_t block_type = 0;  // 0 none
  int32_t index = -1;
};

struct MuxInstance {
  explicit MuxInstance(const HostCallbacks& set) : host(set) {}
  MuxInstance(const MuxInstance&) = delete;
  MuxInstance& operator=(const MuxInstance&) = delete;

  PlainCallbacks plain;     // qvaMuxNew only; `host` forwards to it
  bool forwarding = false;  // made by qvaMuxNew
  HostCallbacks host;
  InputParserFactory parser_factory = nullptr;  // null: the parser manager

  qva_m_settings settings{};
  qva_init_settings init{};
  int32_t module_id = 0;
  ContainerHandle* container = nullptr;
  bufstream_tt* output = nullptr;

  std::vector<HostPtr<MuxTitle>> titles;

  bool file_mode = false;
  bool initialised = false;
  // Read without the lock where titles and inputs are added, which takes none.
  std::atomic<bool> container_started{false};
  std::atomic<bool> failed{false};
  bool cancelled = false;
  bool master_video_ended = false;
  bool finished = false;  // qvaMuxDone ran: only qvaMuxFree remains
  int32_t last_progress = -1;

  HostBuffer block_buffer;  // units gathered into one block where they cannot be read in place
  // The NAL units that the block being built keeps, reused from block to block.
  std::vector<std::span<const uint8_t>> nal_units;
  int64_t master_end_ticks = 0;  // end of the master video's last block
  PendingRequest pending;
  std::u16string output_name;
  std::mutex lock;

  std::vector<MuxStream*> video, audio, subtitle;  // the container's streams, numbered per kind

  int32_t container_choice() const { return settings.module_id; }
  bool avi_output() const { return settings.module_id == 0 || settings.module_id == 1; }
};

}  // namespace qva::mux
