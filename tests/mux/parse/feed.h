// Drives a parser manager the way the engine does: the input is announced in pieces, detection runs until the
// init record arrives, every piece is parsed, and each access unit is read back out of the ring as it comes.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "mux/parse/parser_manager.h"
#include "util/byte_order.h"

namespace qva::test {

// A host stream over bytes in memory.
class MemoryInput {
 public:
  explicit MemoryInput(ByteView bytes) : bytes_(bytes) {
    stream_.transfer = &Transfer;
    stream_.max_acquire = [](bufstream_tt*) -> uint32_t { return 1000; };
    stream_.impl = this;
  }
  bufstream_tt* stream() { return &stream_; }

 private:
  static uint32_t Transfer(bufstream_tt* bs, uint8_t* data, uint32_t n) {
    auto* self = static_cast<MemoryInput*>(bs->impl);
    const size_t take = std::min<size_t>(n, self->bytes_.size() - self->at_);
    std::memcpy(data, self->bytes_.data() + self->at_, take);
    self->at_ += take;
    return static_cast<uint32_t>(take);
  }

  ByteView bytes_;
  size_t at_ = 0;
  bufstream_tt stream_{};
};

struct Unit {
  SPL::au_struct au;
  Bytes bytes;
};

class Collector : public SPL::BaseNotify {
 public:
  void Notify(SPL::StreamStateHelper* source) override {
    SPL::BaseEvent* event = source->GetEvent();
    if (source->GetState() == SPL::GenericInit) {
      init = *static_cast<SPL::BaseEventParser<SPL::init_struct>*>(event)->GetPayload();
    } else if (source->GetState() == SPL::GenericAccessUnit) {
      pending.push_back(*static_cast<SPL::BaseEventParser<SPL::au_struct>*>(event)->GetPayload());
    } else if (source->GetState() == SPL::GenericBitrateChange) {
      ++bitrate_changes;
    }
  }
  std::optional<SPL::init_struct> init;
  std::vector<SPL::au_struct> pending;
  int bitrate_changes = 0;
};

// Bytes at the head of the ring that the manager keeps for lookback, as the engine asks; a ring of `ring` bytes
// wraps every `ring - kRingReserve` stream bytes.
constexpr uint32_t kRingReserve = 128;

struct FeedOptions {
  size_t piece = 4096;
  uint32_t ring = 0x80000;
  uint32_t input_kind = 0;
  int32_t stream_type = 0;
  // PCM inputs: the audio format.
  uint16_t channels = 0;
  int32_t sample_rate = 0;
  int32_t bits_per_sample = 0;
  uint32_t kind_hint = 0;
  int64_t video_frame_duration = 0;
  // Host times per piece, 27 MHz ticks: time of piece i when set.
  std::vector<int64_t> times;
  // Piece sizes in order, in place of `piece` (the last one repeats).
  std::vector<size_t> pieces;
};

struct FeedResult {
  std::optional<SPL::init_struct> init;
  std::vector<Unit> units;
  bool ended_undetected = false;
  bool mvc = false;
  int64_t view_bytes[2] = {};  // bytes routed into the MVC view stores
};

// Feeds `bytes` through a parser manager in pieces and reads every unit back out as the writer would.
inline FeedResult Feed(ByteView bytes, const FeedOptions& options = {}) {
  Collector collector;
  ParserSettingsHead settings;
  settings.input_kind = options.input_kind;
  settings.stream_type = options.stream_type;
  settings.video_frame_duration = options.video_frame_duration;
  settings.has_audio_format = options.sample_rate > 0;
  settings.channels = options.channels;
  settings.sample_rate = options.sample_rate;
  settings.bits_per_sample = options.bits_per_sample;
  auto manager = CParserManager::Create(options.ring, kRingReserve, &collector, settings, 500);
  EXPECT_TRUE(manager);
  FeedResult result;
  auto drain = [&] {
    for (const SPL::au_struct& au : collector.pending) {
      Unit unit{au, Bytes(au.size)};
      EXPECT_FALSE(manager->ReadBlock(unit.bytes.data(), static_cast<int32_t>(au.size), au.position))
          << "unit at " << au.position << " of " << au.size << " bytes";
      result.units.push_back(std::move(unit));
    }
    collector.pending.clear();
  };
  MemoryInput input(bytes);
  size_t piece_index = 0;
  for (size_t at = 0; at < bytes.size(); ++piece_index) {
    const size_t piece =
        options.pieces.empty() ? options.piece : options.pieces[std::min(piece_index, options.pieces.size() - 1)];
    MuxAuInfo info;
    info.byte_count = static_cast<uint32_t>(std::min(piece, bytes.size() - at));
    info.position = at;
    if (piece_index < options.times.size() && options.times[piece_index] >= 0) {
      info.time = options.times[piece_index];
      info.time_valid = 1;
    }
    EXPECT_EQ(manager->PushFromStream(&info, input.stream()), info.byte_count) << "piece at " << at;
    if (!collector.init) manager->DetectAndOpen(options.kind_hint);
    if (collector.init) {
      if (options.stream_type < 260) {
        manager->Parse(0);
      } else {
        manager->SubmitBlock(info, 4);
      }
    }
    drain();
    at += info.byte_count;
  }
  result.ended_undetected = manager->EndOfStream();
  drain();
  result.init = collector.init;
  result.mvc = manager->CarriesMvcViews();
  for (uint32_t view = 0; view < 2; ++view)
    if (CParserManager* store = manager->MvcViewParser(view)) result.view_bytes[view] = store->WritePosition();
  return result;
}

}  // namespace qva::test

namespace qva::test {

// The units in presentation order: by time, ties in decode order.
inline std::vector<const SPL::au_struct*> InPresentationOrder(const FeedResult& result) {
  std::vector<const SPL::au_struct*> units;
  for (const Unit& unit : result.units) units.push_back(&unit.au);
  std::stable_sort(units.begin(), units.end(), [](auto* a, auto* b) { return a->pts < b->pts; });
  return units;
}

// Two feeds of the same stream cut it into the same units with the same times.
inline void ExpectSameUnits(const FeedResult& result, const FeedResult& reference, const std::string& what) {
  ASSERT_EQ(result.units.size(), reference.units.size()) << what;
  for (size_t i = 0; i < reference.units.size(); ++i) {
    const SPL::au_struct& a = result.units[i].au;
    const SPL::au_struct& b = reference.units[i].au;
    ASSERT_EQ(a.position, b.position) << what << ", unit " << i;
    ASSERT_EQ(a.size, b.size) << what << ", unit " << i;
    ASSERT_EQ(a.pts, b.pts) << what << ", unit " << i;
    ASSERT_EQ(result.units[i].bytes, reference.units[i].bytes) << what << ", unit " << i;
  }
}

// Pieces of 1, 7 and 4096 bytes through a ring of `ring` bytes cut `bytes` into the `unit_count` units of a whole
// feed through the default ring.
inline void ExpectPiecesGiveTheSameUnits(ByteView bytes, uint32_t ring, size_t unit_count) {
  const FeedResult reference = Feed(bytes);
  ASSERT_TRUE(reference.init);
  ASSERT_EQ(reference.units.size(), unit_count);
  for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
    FeedOptions options;
    options.piece = piece;
    options.ring = ring;
    ExpectSameUnits(Feed(bytes, options), reference,
                    "pieces of " + std::to_string(piece) + ", ring of " + std::to_string(ring));
  }
}

// A stream without timing of its own takes the host's frame duration (29.97 frames per second here).
inline void ExpectHostFrameDurationTimes(ByteView stream) {
  FeedOptions options;
  options.video_frame_duration = 333'667;
  const FeedResult result = Feed(stream, options);
  ASSERT_TRUE(result.init);
  EXPECT_EQ(result.init->frame_duration, 333'667);
  const std::vector<const SPL::au_struct*> shown = InPresentationOrder(result);
  ASSERT_GT(shown.size(), 2u);
  EXPECT_EQ(shown[1]->pts - shown[0]->pts, 900'900);
}

}  // namespace qva::test
