// The handlers of the Matroska reader's GetInfo, one per query, grouped by what they answer. reader_queries.cpp
// holds the one table from query id to handler; the groups live in title_, track_, chapter_, tag_ and
// attachment_queries.cpp.
#pragma once

#include <cstdint>

#include "mkv/read/mkv_reader.h"
#include "mkv/read/query_answers.h"

namespace qva::mkv {

// One GetInfo call as its handler sees it. `kind` is the media kind of the query's table row.
struct Query {
  MkvReader& reader;
  const SegmentRecord* seg;  // the selected title, or null
  uint32_t qid;
  QueryValue* value;
  int32_t index;
  BlockType kind;
  // The track `index` of the row's kind in the selected title, or null.
  const TrackRecord* track() const { return seg ? seg->TrackAt(kind, index) : nullptr; }
};

using QueryHandler = int32_t (*)(const Query& query);

// How many editions, tags or attachments the selected title has.
template <auto List>
[[nodiscard]] int32_t AnswerCountOf(const Query& q) {
  SetU32(q.value, q.seg ? uint32_t((q.seg->*List).size()) : 0);
  return 0;
}

// ---- Titles, the file and the time line (title_queries.cpp) ----
[[nodiscard]] int32_t AnswerTitleCount(const Query& q);
[[nodiscard]] int32_t AnswerTitleName(const Query& q);
[[nodiscard]] int32_t AnswerPrevName(const Query& q);
[[nodiscard]] int32_t AnswerNextName(const Query& q);
[[nodiscard]] int32_t AnswerMuxingApp(const Query& q);
[[nodiscard]] int32_t AnswerWritingApp(const Query& q);
[[nodiscard]] int32_t AnswerSegmentFileName(const Query& q);
[[nodiscard]] int32_t AnswerContainerType(const Query& q);
[[nodiscard]] int32_t AnswerProgress(const Query& q);
[[nodiscard]] int32_t AnswerNothing(const Query& q);
[[nodiscard]] int32_t AnswerFileSize(const Query& q);
[[nodiscard]] int32_t AnswerFilePosition(const Query& q);
[[nodiscard]] int32_t AnswerFromStream(const Query& q);
[[nodiscard]] int32_t AnswerTitleMediaProp(const Query& q);
[[nodiscard]] int32_t AnswerContainerProp(const Query& q);
[[nodiscard]] int32_t AnswerTitleProp(const Query& q);
[[nodiscard]] int32_t AnswerPrevSyncTime(const Query& q);
[[nodiscard]] int32_t AnswerNextSyncTime(const Query& q);
[[nodiscard]] int32_t AnswerDuration(const Query& q);
[[nodiscard]] int32_t AnswerUseIndex(const Query& q);
[[nodiscard]] int32_t AnswerUseHierarchicalIndex(const Query& q);
[[nodiscard]] int32_t AnswerIndexGap(const Query& q);

// ---- Streams: counts, formats, names and codec data (track_queries.cpp) ----
[[nodiscard]] int32_t AnswerStreamCount(const Query& q);
[[nodiscard]] int32_t AnswerVideoFormat(const Query& q);
[[nodiscard]] int32_t AnswerAudioFormat(const Query& q);
[[nodiscard]] int32_t AnswerSubtitleFormat(const Query& q);
[[nodiscard]] int32_t AnswerStreamName(const Query& q);
[[nodiscard]] int32_t AnswerCodecName(const Query& q);
[[nodiscard]] int32_t AnswerCodecId(const Query& q);
[[nodiscard]] int32_t AnswerMimeType(const Query& q);
[[nodiscard]] int32_t AnswerStreamNameProp(const Query& q);
[[nodiscard]] int32_t AnswerMediaProp(const Query& q);
[[nodiscard]] int32_t AnswerVideoMediaProp(const Query& q);
[[nodiscard]] int32_t AnswerCodecPrivateSize(const Query& q);
[[nodiscard]] int32_t AnswerCodecPrivate(const Query& q);
[[nodiscard]] int32_t AnswerCompressionAlgo(const Query& q);
[[nodiscard]] int32_t AnswerCompressionSettingSize(const Query& q);
[[nodiscard]] int32_t AnswerCompressionSetting(const Query& q);
[[nodiscard]] int32_t AnswerInterlaced(const Query& q);
[[nodiscard]] int32_t AnswerCombineFields(const Query& q);
[[nodiscard]] int32_t AnswerTrackProp(const Query& q);
[[nodiscard]] int32_t AnswerTrickTrackProp(const Query& q);
[[nodiscard]] int32_t AnswerMasterTrackProp(const Query& q);

// ---- Editions and chapters (chapter_queries.cpp) ----
[[nodiscard]] int32_t AnswerPlaylistCount(const Query& q);
[[nodiscard]] int32_t AnswerChapterInfo(const Query& q);
[[nodiscard]] int32_t AnswerCurrentChapterInfo(const Query& q);
[[nodiscard]] int32_t AnswerPlaylistProp(const Query& q);
[[nodiscard]] int32_t AnswerChapterDisplayCount(const Query& q);
[[nodiscard]] int32_t AnswerChapterDisplay(const Query& q);

// ---- Tags: the selected tag and simple tag (tag_queries.cpp) ----
[[nodiscard]] int32_t AnswerTagInfo(const Query& q);
[[nodiscard]] int32_t AnswerTagTargetTrack(const Query& q);
[[nodiscard]] int32_t AnswerTagTargetEdition(const Query& q);
[[nodiscard]] int32_t AnswerTagTargetChapter(const Query& q);
[[nodiscard]] int32_t AnswerTagTargetAttachment(const Query& q);
[[nodiscard]] int32_t AnswerSimpleTagByIndex(const Query& q);
[[nodiscard]] int32_t AnswerSimpleTagById(const Query& q);
[[nodiscard]] int32_t AnswerSimpleTagNameSize(const Query& q);
[[nodiscard]] int32_t AnswerSimpleTagName(const Query& q);
[[nodiscard]] int32_t AnswerSimpleTagStringSize(const Query& q);
[[nodiscard]] int32_t AnswerSimpleTagString(const Query& q);
[[nodiscard]] int32_t AnswerSimpleTagLanguageSize(const Query& q);
[[nodiscard]] int32_t AnswerSimpleTagLanguage(const Query& q);
[[nodiscard]] int32_t AnswerSimpleTagBinarySize(const Query& q);
[[nodiscard]] int32_t AnswerSimpleTagBinary(const Query& q);
[[nodiscard]] int32_t AnswerSimpleTagChild(const Query& q);

// ---- Attachments and the tracks' links to them (attachment_queries.cpp) ----
[[nodiscard]] int32_t AnswerAttachmentSize(const Query& q);
[[nodiscard]] int32_t AnswerAttachmentInfo(const Query& q);
[[nodiscard]] int32_t AnswerAttachmentLinkCount(const Query& q);
[[nodiscard]] int32_t AnswerAttachmentLinks(const Query& q);

}  // namespace qva::mkv
