// The parser manager over arbitrary bytes, driven as the engine drives it: the input announced in pieces, format
// detection until the init record arrives, the chosen parser over every piece, and each access unit read back out
// of the ring as it is announced. This reaches every format detector and parser of spl/ much faster than a whole
// mux. The first byte picks the piece size, the probing hint and whether the input is a program stream.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mux/parse/parser_manager.h"

namespace {

using qva::CParserManager;

constexpr uint32_t kRingBytes = 0x80000;  // as the feed tests; the engine's ring is larger
constexpr uint32_t kRingReserve = 128;    // as the engine
constexpr uint32_t kQueueCapacity = 500;  // as the engine
// Not smaller than a transport packet: until a format is found, detection rescans every unparsed byte for each
// piece, so with byte-sized pieces a 50 KiB input takes minutes under the sanitizers and every run times out.
constexpr size_t kPieces[] = {4096, 1000, 65536, 188, 500, 7000, 32768, 2048};
constexpr uint32_t kHints[] = {0, qva::kKindHintVideo, qva::kKindHintAudio, 0};

// The unparsed bytes of one fuzz input, handed out as a host input stream.
class MemoryInput {
 public:
  MemoryInput(const uint8_t* data, size_t size) : data_(data), size_(size) {
    stream_.transfer = &Transfer;
    stream_.impl = this;
  }
  bufstream_tt* stream() { return &stream_; }

 private:
  static uint32_t Transfer(bufstream_tt* bs, uint8_t* out, uint32_t n) {
    auto* self = static_cast<MemoryInput*>(bs->impl);
    const size_t take = std::min<size_t>(n, self->size_ - self->at_);
    std::memcpy(out, self->data_ + self->at_, take);
    self->at_ += take;
    return static_cast<uint32_t>(take);
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  bufstream_tt stream_{};
};

// Keeps the init record's arrival and the access units announced since the last drain.
class Subscriber : public SPL::BaseNotify {
 public:
  void Notify(SPL::StreamStateHelper* source) override {
    if (source->GetState() == SPL::GenericInit) {
      has_init = true;
    } else if (source->GetState() == SPL::GenericAccessUnit) {
      pending.push_back(*static_cast<SPL::BaseEventParser<SPL::au_struct>*>(source->GetEvent())->GetPayload());
    }
  }
  bool has_init = false;
  std::vector<SPL::au_struct> pending;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  const size_t piece = kPieces[choice % std::size(kPieces)];
  const uint32_t hint = kHints[(choice >> 3) % std::size(kHints)];
  qva::ParserSettingsHead settings;
  settings.input_kind = (choice & 0x20) ? 1 : 0;  // MPEG program stream
  ++data, --size;

  Subscriber subscriber;
  const auto manager = CParserManager::Create(kRingBytes, kRingReserve, &subscriber, settings, kQueueCapacity);
  if (!manager) return 0;
  static std::vector<uint8_t> unit;
  // The writer copies every announced unit out of the ring; a unit that cannot be read ends the feed.
  auto drain = [&] {
    bool ok = true;
    for (const SPL::au_struct& au : subscriber.pending) {
      unit.resize(au.size);
      if (ok && manager->ReadBlock(unit.data(), static_cast<int32_t>(au.size), au.position)) ok = false;
    }
    subscriber.pending.clear();
    return ok;
  };
  MemoryInput input(data, size);
  for (size_t at = 0; at < size;) {
    qva::MuxAuInfo info;
    info.byte_count = static_cast<uint32_t>(std::min(piece, size - at));
    if (manager->PushFromStream(&info, input.stream()) != info.byte_count) return 0;
    if (!subscriber.has_init) (void)manager->DetectAndOpen(hint);
    if (subscriber.has_init && manager->Parse(0)) break;
    if (!drain()) return 0;
    at += info.byte_count;
  }
  (void)manager->EndOfStream();
  (void)drain();
  return 0;
}
