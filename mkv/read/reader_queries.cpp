// The queries of an open Matroska file: one table from query id to the handler that answers it (the handlers are
// declared in reader_queries.h), and the settings the reader takes.
#include "mkv/read/reader_queries.h"

#include <algorithm>

#include "container/query_ids.h"
#include "container/result_codes.h"
#include "util/io_stream.h"

namespace qva::mkv {
namespace {

// The chapter queries that have no name in the query list.
constexpr uint32_t kQidChapterInfo = 0x85040B;
constexpr uint32_t kQidCurrentChapterInfo = 0x85050B;
constexpr uint32_t kQidChapterDisplayCount = 0x856806;
constexpr uint32_t kQidChapterDisplay = 0x85680B;
// Taken by SetInfo alone. It has no row in kQueries, so GetInfo answers it as an unsupported id.
constexpr uint32_t kQidSelectChapter = 0x622903;

// Binds one query id to its handler. The kind lets one handler serve several ids: AnswerStreamName
// has three rows that differ only in id and kind. A row that leaves the kind out passes kOther on,
// and Query::track() then searches under kOther.
struct QueryRow {
  uint32_t qid;
  QueryHandler answer;
  BlockType kind = BlockType::kOther;  // of the stream that `index` counts in, where the query has one
};

constexpr BlockType kVideo = BlockType::kVideo;
constexpr BlockType kAudio = BlockType::kAudio;
constexpr BlockType kSubtitle = BlockType::kSubtitle;

// Row order has no effect on the answers, because ids are unique; the groups are for the reader.
// Where rows share a handler and name no kind, as the bitrate and bytes-ahead rows do with
// AnswerFromStream, Query::qid is what tells the calls apart.
constexpr QueryRow kQueries[] = {
    // Titles, the file and the time line.
    {QVA_QID_NUM_CONTAINER_TITLE, AnswerTitleCount},
    {QVA_QID_CONTAINER_TITLE_NAME, AnswerTitleName},
    {QVA_QID_CONTAINER_PREV_NAME, AnswerPrevName},
    {QVA_QID_CONTAINER_NEXT_NAME, AnswerNextName},
    {QVA_QID_CONTAINER_MUX_APP, AnswerMuxingApp},
    {QVA_QID_CONTAINER_WRITE_APP, AnswerWritingApp},
    {QVA_QID_CONTAINER_FILE_NAME, AnswerSegmentFileName},
    {QVA_QID_GET_CONTAINER_TYPE, AnswerContainerType},
    {QVA_QID_GET_PROGRESS, AnswerProgress},
    {QVA_QID_SET_ATTACHMENT, AnswerNothing},
    {QVA_QID_GET_FILE_SIZE, AnswerFileSize},
    {QVA_QID_GET_FILE_DOWNLOADED_SIZE, AnswerFileSize},
    {QVA_QID_FILE_POSITION, AnswerFilePosition},
    {QVA_QID_GET_BITRATE, AnswerFromStream},
    {QVA_QID_BYTES_AVAILABLE_AHEAD, AnswerFromStream},
    {QVA_QID_GET_TITLE_MEDIA_PROP, AnswerTitleMediaProp},
    {QVA_QID_GET_CONTAINER_PROP, AnswerContainerProp},
    {QVA_QID_GET_TITLE_PROP, AnswerTitleProp},
    {QVA_QID_TITLEMEDIA_PREV_SYNC_TIME, AnswerPrevSyncTime},
    {QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME, AnswerNextSyncTime},
    {QVA_QID_TITLE_DURATION, AnswerDuration},
    {QVA_QID_USE_INDEX, AnswerUseIndex},
    {QVA_QID_USE_HIERARCHICAL_INDEX, AnswerUseHierarchicalIndex},
    {QVA_QID_GET_INDX_GAP, AnswerIndexGap},
    // Streams.
    {QVA_QID_NUM_TITLEMEDIA_VIDEOMEDIA, AnswerStreamCount, kVideo},
    {QVA_QID_NUM_TITLEMEDIA_AUDIOMEDIA, AnswerStreamCount, kAudio},
    {QVA_QID_NUM_TITLEMEDIA_SUBTITLEMEDIA, AnswerStreamCount, kSubtitle},
    {QVA_QID_VID_STREAM_FORMAT, AnswerVideoFormat, kVideo},
    {QVA_QID_AUD_STREAM_FORMAT, AnswerAudioFormat, kAudio},
    {QVA_QID_SUB_STREAM_FORMAT, AnswerSubtitleFormat, kSubtitle},
    {QVA_QID_VID_STREAM_NAME, AnswerStreamName, kVideo},
    {QVA_QID_AUD_STREAM_NAME, AnswerStreamName, kAudio},
    {QVA_QID_SUB_STREAM_NAME, AnswerStreamName, kSubtitle},
    {QVA_QID_VID_CODEC_NAME, AnswerCodecName, kVideo},
    {QVA_QID_AUD_CODEC_NAME, AnswerCodecName, kAudio},
    {QVA_QID_SUB_CODEC_NAME, AnswerCodecName, kSubtitle},
    {QVA_QID_VID_CODEC_ID, AnswerCodecId, kVideo},
    {QVA_QID_AUD_CODEC_ID, AnswerCodecId, kAudio},
    {QVA_QID_SUB_CODEC_ID, AnswerCodecId, kSubtitle},
    {QVA_QID_VID_MIME_TYPE, AnswerMimeType, kVideo},
    {QVA_QID_AUD_MIME_TYPE, AnswerMimeType, kAudio},
    {QVA_QID_SUB_MIME_TYPE, AnswerMimeType, kSubtitle},
    {QVA_QID_GET_VID_STREAMNAME_PROP, AnswerStreamNameProp, kVideo},
    {QVA_QID_GET_AUD_STREAMNAME_PROP, AnswerStreamNameProp, kAudio},
    {QVA_QID_GET_SUB_STREAMNAME_PROP, AnswerStreamNameProp, kSubtitle},
    {QVA_QID_GET_AUDIO_MEDIA_PROP, AnswerMediaProp, kAudio},
    {QVA_QID_GET_SUBTITLE_MEDIA_PROP, AnswerMediaProp, kSubtitle},
    {QVA_QID_GET_HDSUBTITLE_MEDIA_PROP, AnswerMediaProp, kSubtitle},
    {QVA_QID_GET_VIDEO_MEDIA_PROP, AnswerVideoMediaProp, kVideo},
    {QVA_QID_VIDEO_CODEC_PRIVATE_DATA_SIZE, AnswerCodecPrivateSize, kVideo},
    {QVA_QID_AUDIO_CODEC_PRIVATE_DATA_SIZE, AnswerCodecPrivateSize, kAudio},
    {QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA_SIZE, AnswerCodecPrivateSize, kSubtitle},
    {QVA_QID_VIDEO_CODEC_PRIVATE_DATA, AnswerCodecPrivate, kVideo},
    {QVA_QID_AUDIO_CODEC_PRIVATE_DATA, AnswerCodecPrivate, kAudio},
    {QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA, AnswerCodecPrivate, kSubtitle},
    {QVA_QID_AUDIO_CONTENT_COMPRESSION_ALGO, AnswerCompressionAlgo, kAudio},
    {QVA_QID_AUDIO_CONTENT_COMPRESSION_SETTING_SIZE, AnswerCompressionSettingSize, kAudio},
    {QVA_QID_AUDIO_CONTENT_COMPRESSION_SETTING, AnswerCompressionSetting, kAudio},
    {QVA_QID_MKV_IS_INTERLACED, AnswerInterlaced},
    {QVA_QID_MKV_COMBINE_FIELDS, AnswerCombineFields},
    {QVA_QID_GET_TRACK_PROP, AnswerTrackProp, kVideo},
    {QVA_QID_GET_TRICK_TRACK_PROP, AnswerTrickTrackProp},
    {QVA_QID_GET_MASTER_TRACK_PROP, AnswerMasterTrackProp},
    // Editions and chapters.
    {QVA_QID_EDITIONENTRY_GET_COUNT, AnswerCountOf<&SegmentRecord::editions>},
    {QVA_QID_PLAYLISTS_GET_COUNT, AnswerPlaylistCount},
    {kQidChapterInfo, AnswerChapterInfo},
    {kQidCurrentChapterInfo, AnswerCurrentChapterInfo},
    {QVA_QID_PLAYLISTS_GET_PROP, AnswerPlaylistProp},
    {kQidChapterDisplayCount, AnswerChapterDisplayCount},
    {kQidChapterDisplay, AnswerChapterDisplay},
    // Tags: the selected tag and simple tag.
    {QVA_QID_TAGS_GET_NUMTAGS, AnswerCountOf<&SegmentRecord::tags>},
    {QVA_QID_TAGS_GET_INFO, AnswerTagInfo},
    {QVA_QID_TAGS_GET_TAG_TARGET_TRACK, AnswerTagTargetTrack},
    {QVA_QID_TAGS_GET_TAG_TARGET_EDITION, AnswerTagTargetEdition},
    {QVA_QID_TAGS_GET_TAG_TARGET_CHAPTER, AnswerTagTargetChapter},
    {QVA_QID_TAGS_GET_TAG_TARGET_ATTACHMENT, AnswerTagTargetAttachment},
    {QVA_QID_TAGS_GET_SIMPLETAGINFO_BYINDEX, AnswerSimpleTagByIndex},
    {QVA_QID_TAGS_GET_SIMPLETAGINFO_BYID, AnswerSimpleTagById},
    {QVA_QID_TAGS_GET_SIMPLETAG_NAME_SIZE, AnswerSimpleTagNameSize},
    {QVA_QID_TAGS_GET_SIMPLETAG_NAME, AnswerSimpleTagName},
    {QVA_QID_TAGS_GET_SIMPLETAG_STRING_SIZE, AnswerSimpleTagStringSize},
    {QVA_QID_TAGS_GET_SIMPLETAG_STRING, AnswerSimpleTagString},
    {QVA_QID_TAGS_GET_SIMPLETAG_LANGUAGE_SIZE, AnswerSimpleTagLanguageSize},
    {QVA_QID_TAGS_GET_SIMPLETAG_LANGUAGE, AnswerSimpleTagLanguage},
    {QVA_QID_TAGS_GET_SIMPLETAG_BINARY_SIZE, AnswerSimpleTagBinarySize},
    {QVA_QID_TAGS_GET_SIMPLETAG_BINARY, AnswerSimpleTagBinary},
    {QVA_QID_TAGS_GET_SIMPLETAG_CHILDID, AnswerSimpleTagChild},
    // Attachments, and the links of the tracks to them.
    {QVA_QID_GET_ATTACHMENT_COUNT, AnswerCountOf<&SegmentRecord::attachments>},
    {QVA_QID_GET_ATTACHMENT_SIZE, AnswerAttachmentSize},
    {QVA_QID_GET_ATTACHMENTINFO, AnswerAttachmentInfo},
    {QVA_QID_GET_VID_ATTACHMENT_LINK_COUNT, AnswerAttachmentLinkCount, kVideo},
    {QVA_QID_GET_AUD_ATTACHMENT_LINK_COUNT, AnswerAttachmentLinkCount, kAudio},
    {QVA_QID_GET_SUB_ATTACHMENT_LINK_COUNT, AnswerAttachmentLinkCount, kSubtitle},
    {QVA_QID_GET_VID_ATTACHMENT_LINKS, AnswerAttachmentLinks, kVideo},
    {QVA_QID_GET_AUD_ATTACHMENT_LINKS, AnswerAttachmentLinks, kAudio},
    {QVA_QID_GET_SUB_ATTACHMENT_LINKS, AnswerAttachmentLinks, kSubtitle},
};

// Compares each row with the rows after it, so three rows give the pairs 0-1, 0-2 and 1-2. The
// static_assert below runs it during compilation, and the quadratic cost never reaches a query.
constexpr bool EachQueryOnce() {
  for (size_t i = 0; i < std::size(kQueries); ++i) {
    for (size_t j = i + 1; j < std::size(kQueries); ++j) {
      if (kQueries[i].qid == kQueries[j].qid) return false;
    }
  }
  return true;
}
// GetInfo stops at the first matching row, so a second row with the same id could never be
// reached. The comparison is by number, which means two differently named ids with equal values
// stop the build too.
static_assert(EachQueryOnce(), "a query answered twice");

}  // namespace

// Finds the row by a linear search and returns its handler's result code unchanged. The index is
// passed on unchecked, since its meaning differs by query: a stream for some, something else or
// nothing for others.
int32_t MkvReader::GetInfo(uint32_t qid, QueryValue* value, int32_t index) {
  if (!value) return kBadArgument;
  const QueryRow* row =
      std::find_if(std::begin(kQueries), std::end(kQueries), [qid](const QueryRow& r) { return r.qid == qid; });
  if (row == std::end(kQueries)) {
    // Clears only the data, so a caller that overlooks the code reads zero or a null pointer; type
    // and size keep what the caller put there.
    value->data.u64 = 0;
    return int32_t(QVA_ERR_UNSUPPORTED_QID);
  }
  // segment() is null when no title is selected, so a handler has to test seg before using it. The
  // Query is a temporary that ends with this call, and a handler must not keep a reference to it.
  return row->answer(Query{*this, segment(), qid, value, index, row->kind});
}

// Applies one setting. The id alone decides which member of value->data is read, and type is not
// consulted here, so the caller must fill the matching member. value must be non-null even for ids
// that use only the index.
int32_t MkvReader::SetInfo(uint32_t qid, QueryValue* value, int32_t index) {
  if (!value) return kBadArgument;
  switch (qid) {
    case QVA_QID_DELACE_BLOCKS: set_delace(value->data.u32 != 0); return 0;
    case QVA_QID_USE_HIERARCHICAL_INDEX: set_use_hierarchical_index(value->data.flag != 0); return 0;
    case QVA_QID_SET_INDX_GAP: set_index_gap(value->data.u64); return 0;
    // The edition and chapter selections take the query's index, not its value.
    case kQidSelectChapter: {
      SegmentRecord* seg = segment();
      // The order of the tests matters: the title must exist and edition_ must be in range before
      // editions[edition_] is touched. With five atoms the indices 0 to 4 pass; an edition without
      // atoms refuses every index. A refusal keeps the earlier atom_.
      if (!seg || edition_ >= seg->editions.size() || index < 0 ||
          size_t(index) >= seg->editions[edition_].atoms.size()) {
        return kNoChapter;
      }
      atom_ = size_t(index);
      return 0;
    }
    case QVA_QID_MKV_COMBINE_FIELDS: {
      SegmentRecord* seg = segment();
      // Applies to the first video track of the selected title, whatever index the caller gave.
      TrackRecord* video = seg ? seg->TrackAt(BlockType::kVideo, 0) : nullptr;
      if (!video) return kFailure;
      if (video->codec_id != "V_MPEG4/ISO/AVC") return int32_t(QVA_ERR_COMBINE_FIELDS_UNSUPPORTED);
      // Kept in the track record rather than in the reader, so it belongs to this title's track.
      // Both refusals above leave it as it was.
      video->combine_fields = value->data.flag != 0;
      return 0;
    }
    // A negative index becomes 0, because the cast to size_t would turn it into a huge number.
    // Nothing is looked up here, so success does not mean that the title has such a tag.
    case QVA_QID_TAGS_SET_CURRENTTAGIDX: tag_ = size_t(std::max<int32_t>(value->data.i32, 0)); return 0;
    case QVA_QID_TAGS_SET_SIMPLETAGID: simple_tag_key_ = value->data.u64; return 0;
    // Negative values are turned away before the cast; for the rest the result is SelectEdition's
    // own.
    case QVA_QID_EDITIONENTRY_SET_PLAYLIST_IDX: return index < 0 ? kNoChapter : SelectEdition(size_t(index));
    case QVA_QID_PLAYLISTS_SET_PLAYLIST_IDX: {
      // The first ordered edition at that position or later.
      SegmentRecord* seg = segment();
      if (!seg) return kNoChapter;
      // The index counts all editions, not just the ordered ones. If only editions 1 and 3 of four
      // are ordered, index 0 or 1 selects 1, index 2 selects 3, and -5 starts from 0 and selects
      // 1.
      for (size_t i = size_t(std::max<int32_t>(index, 0)); i < seg->editions.size(); ++i) {
        if (seg->editions[i].ordered) return SelectEdition(i);
      }
      // The search does not wrap round: with no ordered edition from the index onwards, the
      // current selection stays.
      return kNoChapter;
    }
    // The flag travels in the index; the contents of value are ignored.
    case QVA_QID_PLAYLISTS_SET_ALLOW_ORDERED_FLAG: set_allow_ordered(index != 0); return 0;
    // The one setting handed on to the stream, with the id and the whole record; without a stream
    // it fails.
    case QVA_QID_SET_HTTP_AUTH: return stream_ ? IoStream_Set(stream_, qid, *value) : kFailure;
    // Unlike GetInfo, an unknown id counts as success, so a zero result does not prove that a
    // setting was applied.
    default: return 0;
  }
}

}  // namespace qva::mkv
