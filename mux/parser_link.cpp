// The engine's input parser is the parser manager.
#include <cstring>

#include "mux/input_parser.h"
#include "mux/parse/parser_manager.h"

namespace qva::mux {
namespace {

// Copies the times whether or not time_valid is 1, so a reader of the record has to check that
// flag before using time.
MuxAuInfo ToParserRecord(const qva_au_info& info) {
  MuxAuInfo record;
  record.time = info.time;
  record.second_time = info.second_time;
  record.byte_count = info.size;
  record.flag = info.flag;
  record.time_valid = info.time_valid;
  record.position = info.position;
  record.extra_valid = info.extra_valid;
  record.extra_value = info.extra;
  return record;
}

ParserSettingsHead HeadOf(const InputParser::Config& config) {
  const qva_stream_settings& settings = config.settings;
  ParserSettingsHead head;
  head.input_kind = settings.input_kind;
  head.stream_type = settings.stream_type;
  head.video_frame_duration = config.video_frame_duration;
  head.video_fixed_frame_ticks = config.video_fixed_frame_ticks;
  const int32_t type = settings.stream_type;
  // The format pointer is untyped, so the stream type decides whether it may be read as an audio
  // record: 143 (AAC ADTS) passes, 10 (H.264) does not. For a null pointer or a type outside both
  // ranges the audio fields stay as constructed.
  if (settings.format && ((type >= 131 && type <= 198) || (type >= 201 && type <= 258))) {
    qva_audio_format format;
    // Copied out because the host's packed record may sit at any address, where reading through a
    // typed pointer could be misaligned.
    std::memcpy(&format, settings.format, sizeof format);
    head.has_audio_format = true;
    head.channels = format.channels;
    head.sample_rate = format.sample_rate;
    head.bits_per_sample = format.bits_per_sample;
  }
  return head;
}

// Adapts the parser manager to the engine's interface and is its sole owner. Calls are forwarded
// directly; what is added here is record conversion, size checks and dropping results that the
// interface has no way to return.
class ParserManagerInput final : public InputParser {
 public:
  explicit ParserManagerInput(std::unique_ptr<CParserManager> manager) : manager_(std::move(manager)) {}

  uint32_t FreeSize() const override { return manager_->GetFreeSize(); }
  uint32_t Capacity() const override { return manager_->Capacity(); }
  bool Grow(uint32_t extra, uint32_t limit) override { return manager_->Grow(extra, limit); }
  bool ShrinkTo(uint32_t capacity) override { return manager_->ShrinkTo(capacity); }
  uint32_t Push(const qva_au_info& info, bufstream_tt* input) override {
    // The manager takes a mutable pointer, so it gets a local copy and the caller's info stays
    // unchanged.
    MuxAuInfo record = ToParserRecord(info);
    return manager_->PushFromStream(&record, input);
  }
  void DetectAndOpen(uint32_t kind_hint, ProbeWhen when) override { (void)manager_->DetectAndOpen(kind_hint, when); }
  void Parse() override { (void)manager_->Parse(0); }
  void SubmitOpaque(const qva_au_info& info) override { (void)manager_->SubmitBlock(ToParserRecord(info), 4); }
  void EndOfStream() override { (void)manager_->EndOfStream(); }
  bool CopyAt(uint8_t* dst, uint32_t n, int64_t position) override {
    // Counts above INT32_MAX would not fit the manager's signed parameter, so they answer true at
    // once, without calling it or touching dst. ReleaseBlock follows the same pattern.
    return n > INT32_MAX || manager_->CopyAt(dst, int32_t(n), position);
  }
  std::span<const uint8_t> View(uint32_t n, int64_t position) const override {
    const uint8_t* bytes = n > INT32_MAX ? nullptr : manager_->ViewAt(position, int32_t(n));
    // A null view becomes an empty span, never a null pointer paired with length n, so callers can
    // test for emptiness alone.
    return bytes ? std::span<const uint8_t>(bytes, n) : std::span<const uint8_t>();
  }
  bool ReleaseBlock(uint32_t n, int64_t position) override {
    return n > INT32_MAX || manager_->ReleaseBlock(int32_t(n), position);
  }
  uint32_t Release(uint32_t n) override { return manager_->Release(n); }
  bool EndedUndetected() const override { return manager_->EndedUndetected(); }
  bool LastUnitCutShort() const override { return manager_->LastUnitCutShort(); }
  bool CarriesMvcViews() const override { return manager_->CarriesMvcViews(); }

 private:
  std::unique_ptr<CParserManager> manager_;
};

}  // namespace

std::unique_ptr<InputParser> InputParser::Create(const Config& config) {
  std::unique_ptr<CParserManager> manager = CParserManager::Create(
      config.ring_size, config.ring_reserve, config.subscriber, HeadOf(config), config.au_queue_capacity);
  // Passes the failure on as null, so a ParserManagerInput never holds a null manager and its
  // methods can use it unchecked.
  if (!manager) return nullptr;
  return std::make_unique<ParserManagerInput>(std::move(manager));
}

}  // namespace qva::mux
