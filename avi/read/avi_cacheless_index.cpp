// Lookups without a cached index: with the cacheless option, a title with OpenDML super indexes keeps only their
// entries and reads the one standard index chunk that a seek or a sync-time lookup needs.
#include <algorithm>

#include "avi/read/avi_odml_index.h"
#include "avi/read/avi_reader.h"
#include "container/result_codes.h"
#include "util/status.h"

namespace qva::avi {

const std::vector<OdmlSuperEntry>& AviReader::SuperIndex(AviStream& stream) {
  if (!stream.super_index) {
    stream.super_index.emplace();
    if (stream.indx_size != 0 && OdmlIndexType(source_, stream.indx_position) == kOdmlIndexOfIndexes)
      stream.super_index = ReadOdmlSuperIndex(source_, stream.indx_position, stream.indx_size);
  }
  return *stream.super_index;
}

bool AviReader::Cacheless(AviTitle& title) {
  return cacheless_ && title.has_odml && title.video && !SuperIndex(*title.video).empty();
}

std::optional<AviLocated> AviReader::CachelessKeyFrame(AviTitle& title, uint64_t frame, bool forward) {
  AviStream& video = *title.video;
  const std::vector<OdmlSuperEntry>& supers = SuperIndex(video);
  // The super entry that holds the frame, and the frames before it.
  size_t e = 0;
  uint64_t before = 0;
  while (e + 1 < supers.size() && before + supers[e].duration <= frame) before += supers[e++].duration;
  int64_t i = int64_t(frame) - int64_t(before);
  for (size_t visited = 0; visited < supers.size(); ++visited) {
    const auto chunk = source_.HeaderAt(supers[e].position);
    const auto entries = chunk ? ReadOdmlStandardIndex(source_, supers[e].position, chunk->size) : std::nullopt;
    if (entries && !entries->empty()) {
      i = std::clamp<int64_t>(i, forward ? 0 : -1, int64_t(entries->size()) - 1);
      for (; i >= 0 && i < int64_t(entries->size()); i += forward ? 1 : -1) {
        const OdmlChunkEntry& entry = (*entries)[size_t(i)];
        if (entry.key) return AviLocated{entry.position, before + uint64_t(i), before + uint64_t(i)};
      }
    }
    // Run on into the neighbouring standard index chunk.
    if (forward) {
      if (e + 1 >= supers.size()) break;
      before += supers[e++].duration;
      i = 0;
    } else {
      if (e == 0) break;
      before -= std::min<uint64_t>(before, supers[--e].duration);
      i = INT64_MAX;
    }
  }
  return std::nullopt;
}

namespace {

// Walks a stream's standard index chunks in order to the first chunk that `found`(entry, ticks before it) accepts;
// `passed`(ticks after a whole index chunk) lets an index chunk that holds none be counted without reading it. Past
// the last chunk the answer has no position and the stream's whole counts; a read failure has none.
template <typename Found, typename Passed>
std::optional<AviLocated> FirstChunk(AviByteSource& source, const AviStream& stream,
                                     const std::vector<OdmlSuperEntry>& supers, Found found, Passed passed) {
  uint64_t ticks = 0;
  uint64_t chunks = 0;
  for (const OdmlSuperEntry& super : supers) {
    const auto chunk = source.HeaderAt(super.position);
    if (!chunk) return std::nullopt;
    if (passed(ticks + super.duration)) {
      ticks += super.duration;
      chunks += OdmlEntryCount(source, super.position, chunk->size).value_or(0);
      continue;
    }
    const auto entries = ReadOdmlStandardIndex(source, super.position, chunk->size);
    if (!entries) return std::nullopt;
    for (const OdmlChunkEntry& entry : *entries) {
      if (found(entry, ticks)) return AviLocated{entry.position, chunks, ticks};
      ticks += stream.TicksOf(entry.size);
      ++chunks;
    }
  }
  return AviLocated{kNoPosition, chunks, ticks};
}

}  // namespace

std::optional<AviLocated> AviReader::CachelessChunkAfter(AviStream& stream, int64_t from) {
  const auto located = FirstChunk(
      source_, stream, SuperIndex(stream),
      [&](const OdmlChunkEntry&, uint64_t ticks) { return stream.TimeOfTicks(ticks) > from; },
      [&](uint64_t ticks) { return stream.TimeOfTicks(ticks) <= from; });
  if (!located || located->position == kNoPosition) return std::nullopt;
  return located;
}

std::optional<AviLocated> AviReader::CachelessChunkFrom(AviStream& stream, uint64_t position) {
  auto located = FirstChunk(
      source_, stream, SuperIndex(stream),
      [&](const OdmlChunkEntry& entry, uint64_t) { return entry.position >= position; },
      [](uint64_t) { return false; });
  // No chunk of the stream lies there: it has ended before the position.
  if (located && located->position == kNoPosition) located->position = position;
  return located;
}

void AviReader::PlaceAt(AviTitle& title, AviStream& stream, const AviLocated& at) {
  AviReadState& s = stream.state;
  s.next_position = s.seek_position = at.position;
  s.chunks = at.chunks;
  s.ticks = at.ticks;
  s.time = s.total_duration = stream.TimeOfTicks(at.ticks);
  s.segment = title.SegmentOf(at.position);
}

int32_t AviReader::CachelessSeek(AviTitle& title, AviStream& stream, int64_t* time) {
  AviStream& video = *title.video;
  const int64_t wanted = std::max<int64_t>(*time, 0);
  if (stream.kind == BlockType::kSubtitle) {
    // A subtitle shown up to 5 s before the time is still on screen at it.
    const int64_t from = wanted <= 5'000'000 ? 0 : wanted - 5'010'000;
    const auto key = CachelessKeyFrame(title, video.FramesIn(from), true);
    if (!key) return status::kFailure;
    PlaceAt(title, stream, AviLocated{key->position, 0, 0});
    *time = video.TimeOfTicks(key->ticks);
    return status::kOk;
  }
  const auto key = CachelessKeyFrame(title, video.FramesIn(wanted), false);
  if (!key) return status::kFailure;
  const int64_t key_time = video.TimeOfTicks(key->ticks);
  if (stream.kind == BlockType::kVideo) {
    PlaceAt(title, stream, *key);
    *time = key_time;
    return status::kOk;
  }
  // The first audio chunk that still sounds during the key frame, when it lies near it; else the key frame's place.
  const auto audio = CachelessChunkAfter(stream, key_time - video.FrameDuration());
  const bool near = audio && std::abs(stream.TimeOfTicks(audio->ticks) - key_time) <= kAudioSyncWindow;
  PlaceAt(title, stream, near ? *audio : AviLocated{key->position, 0, stream.TicksAt(key_time)});
  *time = stream.state.time;
  return status::kOk;
}

}  // namespace qva::avi
