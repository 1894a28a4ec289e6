// Queries about the titles (Segments), the file and the time line of the selected title.
#include <array>

#include "mkv/read/query_answers.h"
#include "mkv/read/reader_queries.h"
#include "util/io_stream.h"

namespace qva::mkv {
namespace {

// Matroska in the container-type answer.
constexpr int32_t kContainerTypeMatroska = 2;

int32_t AnswerTitleText(const Query& q, const std::string SegmentRecord::*text) {
  const SegmentRecord* title = q.reader.WalkedTitle(q.index);
  if (!title) return kFailure;
  return SetTextOrNull(q.value, title->*text, q.reader.pool());
}

int32_t AnswerSyncTime(const Query& q, bool next) {
  int64_t time = q.value->data.i64;
  int32_t result = next ? q.reader.NextSyncTime(&time) : q.reader.PrevSyncTime(&time);
  if (result == 0) SetU64(q.value, uint64_t(time));
  return result;
}

}  // namespace

const SegmentRecord* MkvReader::WalkedTitle(int32_t index) {
  if (index < 0 || size_t(index) >= segments_.size()) return nullptr;
  SegmentRecord& title = segments_[size_t(index)];
  // Only walked segments know their information.
  if (!title.parsed) (void)ParseSegment(source_, title);
  return &title;
}

int32_t AnswerTitleCount(const Query& q) {
  SetCount(q.value, uint32_t(q.reader.segments().size()));
  return 0;
}
int32_t AnswerTitleName(const Query& q) { return AnswerTitleText(q, &SegmentRecord::title); }
int32_t AnswerPrevName(const Query& q) { return AnswerTitleText(q, &SegmentRecord::prev_filename); }
int32_t AnswerNextName(const Query& q) { return AnswerTitleText(q, &SegmentRecord::next_filename); }
int32_t AnswerMuxingApp(const Query& q) { return AnswerTitleText(q, &SegmentRecord::muxing_app); }
int32_t AnswerWritingApp(const Query& q) { return AnswerTitleText(q, &SegmentRecord::writing_app); }
int32_t AnswerSegmentFileName(const Query& q) { return AnswerTitleText(q, &SegmentRecord::filename); }

int32_t AnswerContainerType(const Query& q) {
  SetI32(q.value, kContainerTypeMatroska);
  return 0;
}
// Progress is not tracked: byte 0.
int32_t AnswerProgress(const Query& q) {
  SetFlag(q.value, false);
  return 0;
}
// Attachments are written, not read, through this query: nothing is done.
int32_t AnswerNothing(const Query&) { return 0; }
int32_t AnswerFileSize(const Query& q) {
  SetU64(q.value, q.reader.source().file_size());
  return 0;
}
int32_t AnswerFilePosition(const Query& q) {
  SetU64(q.value, q.reader.source().position());
  return 0;
}
// What the input stream knows better: its bit rate and the bytes it holds ahead.
int32_t AnswerFromStream(const Query& q) { return IoStream_Query(q.reader.stream(), q.qid, q.value); }

int32_t AnswerTitleMediaProp(const Query& q) {
  std::array<uint8_t, 8> record{};
  record[0] = 16;
  constexpr BlockType kKinds[] = {BlockType::kVideo, BlockType::kAudio, BlockType::kSubtitle};
  for (size_t i = 0; i < 3 && q.seg; ++i) {
    StoreLe<uint16_t>(record.data() + 2 + 2 * i, uint16_t(q.seg->TrackCount(kKinds[i])));
  }
  return SetRecord(q.value, record);
}

int32_t AnswerContainerProp(const Query& q) {
  if (q.index != 0) return kInvalidStream;
  std::array<uint8_t, 12> record{};
  record[0] = 16;
  StoreLe<uint32_t>(record.data() + 4, uint32_t(q.reader.segments().size()));
  return SetRecord(q.value, record);
}

// The ordered editions, the atoms of the first other edition, and the tracks.
int32_t AnswerTitleProp(const Query& q) {
  std::array<uint8_t, 24> record{};
  record[0] = 16;
  if (q.seg) {
    uint32_t ordered = 0, plain_atoms = 0;
    bool plain_seen = false;
    for (const Edition& edition : q.seg->editions) {
      if (edition.ordered) {
        ++ordered;
      } else if (!plain_seen) {
        plain_seen = true;
        plain_atoms = uint32_t(edition.atoms.size());
      }
    }
    StoreLe<uint32_t>(record.data() + 4, ordered);
    StoreLe<uint32_t>(record.data() + 8, plain_atoms);
    StoreLe<uint32_t>(record.data() + 12, uint32_t(q.seg->tracks.size()));
  }
  return SetRecord(q.value, record);
}

int32_t AnswerPrevSyncTime(const Query& q) { return AnswerSyncTime(q, false); }
int32_t AnswerNextSyncTime(const Query& q) { return AnswerSyncTime(q, true); }
int32_t AnswerDuration(const Query& q) {
  SetI64(q.value, q.reader.Duration100ns());
  return 0;
}
// Whether the segment's index is loaded: positioning reads it on first need.
int32_t AnswerUseIndex(const Query& q) {
  SetFlag(q.value,
          q.seg && ((q.seg->cues_loaded && !q.seg->cues.empty()) || (q.seg->hier_loaded && !q.seg->hier.empty())));
  return 0;
}
int32_t AnswerUseHierarchicalIndex(const Query& q) {
  SetFlag(q.value, q.reader.use_hierarchical_index());
  return 0;
}
int32_t AnswerIndexGap(const Query& q) {
  SetU64(q.value, q.reader.index_gap());
  return 0;
}

}  // namespace qva::mkv
