// The query identifiers of the module interface. A QID is 24 bits: bits 0-3 the `QueryValue` type, bits 4-7 the
// media kind (0 none, 1 video, 2 audio, 3 subtitle), bits 8-23 the query within its family. One list, in ascending
// order of id, gives the enum and the name table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// X(name, id) for every query identifier.
#define QVA_QUERY_ID_LIST(X)                                  \
  X(QVA_QID_NUM_CONTAINER_TITLE, 0x100003)                    \
  X(QVA_QID_CONTAINER_TITLE_NAME, 0x10010A)                   \
  X(QVA_QID_CONTAINER_FILE_NAME, 0x10020A)                    \
  X(QVA_QID_CONTAINER_PREV_NAME, 0x10030A)                    \
  X(QVA_QID_CONTAINER_TITLE_ID, 0x100405)                     \
  X(QVA_QID_CONTAINER_NEXT_NAME, 0x10050A)                    \
  X(QVA_QID_CONTAINER_MUX_APP, 0x10060A)                      \
  X(QVA_QID_CONTAINER_WRITE_APP, 0x10070A)                    \
  X(QVA_QID_CONTAINER_TITLE_RIFF_OFFSET, 0x100907)            \
  X(QVA_QID_NUM_TITLE_STREAMS, 0x105003)                      \
  X(QVA_QID_NUM_TITLE_STREAMS_PROP, 0x10510B)                 \
  X(QVA_QID_NUM_ACTIVE_TITLE_STREAMS, 0x105203)               \
  X(QVA_QID_TITLEMEDIA_PREV_SYNC_POINT, 0x105E05)             \
  X(QVA_QID_TITLEMEDIA_NEXT_SYNC_POINT, 0x105F05)             \
  X(QVA_QID_TITLEMEDIA_FILE_OFFSET, 0x106008)                 \
  X(QVA_QID_TITLEMEDIA_VID_ABSOLUTE_TRACK_NUM, 0x106015)      \
  X(QVA_QID_TITLEMEDIA_AUD_ABSOLUTE_TRACK_NUM, 0x106125)      \
  X(QVA_QID_TITLEMEDIA_SUB_ABSOLUTE_TRACK_NUM, 0x106235)      \
  X(QVA_QID_TITLEMEDIA_PREV_SYNC_TIME, 0x106308)              \
  X(QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME, 0x106408)              \
  X(QVA_QID_TITLEDATA_METADATA, 0x11240B)                     \
  X(QVA_QID_TITLEDATA_MENU_INFO, 0x11250B)                    \
  X(QVA_QID_TITLEDATA_STREAM_BLOCKTYPE, 0x112605)             \
  X(QVA_QID_SET_HTTP_AUTH, 0x21010B)                          \
  X(QVA_QID_GET_HTTP_AUTH, 0x21020B)                          \
  X(QVA_QID_GET_PROGRESS, 0x230101)                           \
  X(QVA_QID_GET_BITRATE, 0x240105)                            \
  X(QVA_QID_GET_FILE_SIZE, 0x240208)                          \
  X(QVA_QID_GET_WAIT_TIME, 0x240307)                          \
  X(QVA_QID_GET_CACHE_FILEPATH, 0x24040A)                     \
  X(QVA_QID_GET_CACHE_FILEPATH_LENGTH, 0x240506)              \
  X(QVA_QID_GET_FILE_DOWNLOADED_SIZE, 0x240608)               \
  X(QVA_QID_BLOCK_ON_READ, 0x250102)                          \
  X(QVA_QID_BYTES_AVAILABLE_AHEAD, 0x250208)                  \
  X(QVA_QID_FILE_POSITION, 0x250308)                          \
  X(QVA_QID_IDLE_DOWNLOAD, 0x250402)                          \
  X(QVA_QID_IDLE_DOWNLOAD_AND_RESUME, 0x250502)               \
  X(QVA_QID_CHAPTERS_BEGIN, 0x404B01)                         \
  X(QVA_QID_CHAPTERS_CHAPTER_NAME, 0x404B0B)                  \
  X(QVA_QID_CHAPTERS_CHAPTER_COUNT, 0x404C03)                 \
  X(QVA_QID_GET_AVI_RIFF_SIZE, 0x410106)                      \
  X(QVA_QID_SET_AVI_RIFF_SIZE, 0x410206)                      \
  X(QVA_QID_GET_AVIX_STEP_SIZE, 0x410306)                     \
  X(QVA_QID_SET_AVIX_STEP_SIZE, 0x410406)                     \
  X(QVA_QID_GET_INDX_TYPE, 0x410506)                          \
  X(QVA_QID_SET_INDX_TYPE, 0x410606)                          \
  X(QVA_QID_GET_STD_INDEX_NUM_ENTRIES, 0x410706)              \
  X(QVA_QID_SET_STD_INDEX_NUM_ENTRIES, 0x410806)              \
  X(QVA_QID_NUM_TITLEMEDIA_AUDIOMEDIA, 0x410823)              \
  X(QVA_QID_GET_INDX_GAP, 0x410906)                           \
  X(QVA_QID_SET_INDX_GAP, 0x410A06)                           \
  X(QVA_QID_GET_INDEX_POS, 0x410B06)                          \
  X(QVA_QID_SET_INDEX_POS, 0x410C06)                          \
  X(QVA_QID_GET_SUPER_INDEX_NUM_ENTRIES, 0x410D06)            \
  X(QVA_QID_SET_SUPER_INDEX_NUM_ENTRIES, 0x410E06)            \
  X(QVA_QID_NUM_TITLEMEDIA_SUBTITLEMEDIA, 0x411233)           \
  X(QVA_QID_GET_KEYFRAME_GAP, 0x420106)                       \
  X(QVA_QID_SET_KEYFRAME_GAP, 0x420206)                       \
  X(QVA_QID_USE_INDEX, 0x420302)                              \
  X(QVA_QID_USE_CACHELESS_INDEX, 0x420402)                    \
  X(QVA_QID_GET_MIN_MEM_USAGE, 0x420502)                      \
  X(QVA_QID_SET_MIN_MEM_USAGE, 0x420602)                      \
  X(QVA_QID_USE_HIERARCHICAL_INDEX, 0x420702)                 \
  X(QVA_QID_ON_THE_FLY_INDEX, 0x420802)                       \
  X(QVA_QID_SET_SRT_OUTPUT_TEXT, 0x430002)                    \
  X(QVA_QID_GET_SRT_OUTPUT_TEXT, 0x430102)                    \
  X(QVA_QID_SET_ADVANCED_INDEX_GAP, 0x440006)                 \
  X(QVA_QID_NUM_TITLEMEDIA_VIDEOMEDIA, 0x450513)              \
  X(QVA_QID_TITLEDATA_VIDEOFRAMECOUNT, 0x450B15)              \
  X(QVA_QID_TITLEDATA_VIDEO_FRAME_FROM_TIME, 0x450C15)        \
  X(QVA_QID_TITLE_DURATION, 0x450E07)                         \
  X(QVA_QID_LACEINFO, 0x50002B)                               \
  X(QVA_QID_DELACE_BLOCKS, 0x500106)                          \
  X(QVA_QID_CHAPTERS_CHAPTER_STARTTIME, 0x504C07)             \
  X(QVA_QID_CHAPTERS_CHAPTER_ENDTIME, 0x504D07)               \
  X(QVA_QID_EDITION_ORDERED, 0x504E01)                        \
  X(QVA_QID_CHAPTERS_CHAPTER_HIDDEN, 0x504F01)                \
  X(QVA_QID_CHAPTERS_CHAPTER_LANG, 0x50500A)                  \
  X(QVA_QID_CHAPTERS_CHAPTER_COUNTRY, 0x50510A)               \
  X(QVA_QID_PLAYLISTS_GET_COUNT, 0x50A006)                    \
  X(QVA_QID_PLAYLISTS_GET_PROP, 0x50A10B)                     \
  X(QVA_QID_PLAYLISTS_SET_PLAYLIST_IDX, 0x50A206)             \
  X(QVA_QID_PLAYLISTS_SET_ALLOW_ORDERED_FLAG, 0x50A302)       \
  X(QVA_QID_EDITIONENTRY_GET_COUNT, 0x50A406)                 \
  X(QVA_QID_EDITIONENTRY_GET_PROP, 0x50A50B)                  \
  X(QVA_QID_EDITIONENTRY_SET_PLAYLIST_IDX, 0x50A606)          \
  X(QVA_QID_TAGS_SET_CURRENTTAGIDX, 0x50B005)                 \
  X(QVA_QID_TAGS_SET_SIMPLETAGID, 0x50B105)                   \
  X(QVA_QID_TAGS_GET_INFO, 0x50B202)                          \
  X(QVA_QID_TAGS_GET_TAG_TARGET_TRACK, 0x50B306)              \
  X(QVA_QID_TAGS_GET_TAG_TARGET_EDITION, 0x50B406)            \
  X(QVA_QID_TAGS_GET_TAG_TARGET_CHAPTER, 0x50B506)            \
  X(QVA_QID_TAGS_GET_TAG_TARGET_ATTACHMENT, 0x50B606)         \
  X(QVA_QID_SET_FILE_NAME, 0x50B70A)                          \
  X(QVA_QID_MKV_SET_WRITE_BLOCK_DURATIONS, 0x50B80A)          \
  X(QVA_QID_MKV_SET_WRITE_HIERARCHICAL_INDEX, 0x50B90A)       \
  X(QVA_QID_MKV_SET_INTERLACED, 0x50BA02)                     \
  X(QVA_QID_TAGS_GET_SIMPLETAG_NAME_SIZE, 0x50BB06)           \
  X(QVA_QID_TAGS_GET_SIMPLETAG_NAME, 0x50BC0A)                \
  X(QVA_QID_TAGS_GET_SIMPLETAG_STRING_SIZE, 0x50BD06)         \
  X(QVA_QID_TAGS_GET_SIMPLETAG_STRING, 0x50BE0A)              \
  X(QVA_QID_TAGS_GET_SIMPLETAG_LANGUAGE_SIZE, 0x50BF06)       \
  X(QVA_QID_TAGS_GET_SIMPLETAG_LANGUAGE, 0x50C00A)            \
  X(QVA_QID_TAGS_GET_SIMPLETAG_BINARY_SIZE, 0x50C106)         \
  X(QVA_QID_TAGS_GET_SIMPLETAG_BINARY, 0x50C20B)              \
  X(QVA_QID_TAGS_GET_SIMPLETAG_CHILDID, 0x50C308)             \
  X(QVA_QID_TAGS_GET_SIMPLETAGINFO_BYINDEX, 0x50C40B)         \
  X(QVA_QID_TAGS_GET_SIMPLETAGINFO_BYID, 0x50C50B)            \
  X(QVA_QID_TAGS_GET_NUMTAGS, 0x50C606)                       \
  X(QVA_QID_MKV_SET_QSAS_MODE, 0x50C701)                      \
  X(QVA_QID_MKV_SET_CLUSTER_DURATION_QUVOTIME, 0x50C807)      \
  X(QVA_QID_MKV_SET_CLUSTER_DURATION_FRAMES, 0x50C907)        \
  X(QVA_QID_MKV_SET_WRITE_BLOCK_GROUP_POSITIONS, 0x50D001)    \
  X(QVA_QID_LOG_FILE, 0x50D10B)                               \
  X(QVA_QID_MKV_IS_INTERLACED, 0x510012)                      \
  X(QVA_QID_MKV_COMBINE_FIELDS, 0x510112)                     \
  X(QVA_QID_SET_QSC_FONTFILE, 0x52003A)                       \
  X(QVA_QID_TAGS_SET_TAG, 0x550106)                           \
  X(QVA_QID_TAGS_SET_TAG_TARGET, 0x55020B)                    \
  X(QVA_QID_TAGS_SET_SIMPLE_TAG, 0x55030B)                    \
  X(QVA_QID_GET_TRICK_TRACK_PROP, 0x55110B)                   \
  X(QVA_QID_SET_TRICK_TRACK_PROP, 0x55120B)                   \
  X(QVA_QID_GET_MASTER_TRACK_PROP, 0x55130B)                  \
  X(QVA_QID_SET_MASTER_TRACK_PROP, 0x55140B)                  \
  X(QVA_QID_EDTD, 0x60000B)                                   \
  X(QVA_QID_GET_VID_ATTACHMENT_LINK_COUNT, 0x700006)          \
  X(QVA_QID_GET_AUD_ATTACHMENT_LINK_COUNT, 0x700106)          \
  X(QVA_QID_GET_SUB_ATTACHMENT_LINK_COUNT, 0x700206)          \
  X(QVA_QID_GET_VID_ATTACHMENT_LINKS, 0x700308)               \
  X(QVA_QID_GET_AUD_ATTACHMENT_LINKS, 0x700408)               \
  X(QVA_QID_GET_SUB_ATTACHMENT_LINKS, 0x700508)               \
  X(QVA_QID_GET_ATTACHMENT_COUNT, 0x710006)                   \
  X(QVA_QID_GET_ATTACHMENT_SIZE, 0x710106)                    \
  X(QVA_QID_GET_ATTACHMENTINFO, 0x71020B)                     \
  X(QVA_QID_SET_ATTACHMENT, 0x71030B)                         \
  X(QVA_QID_SET_SUB_ATTACHMENT_LINK, 0x710408)                \
  X(QVA_QID_GET_SUB_ATTACHMENT_LINK, 0x710508)                \
  X(QVA_QID_INTERLEAVER_HANDLE, 0x800005)                     \
  X(QVA_QID_INTERLEAVE_INTERVAL, 0x800105)                    \
  X(QVA_QID_MAX_SUPPORTED_VID_STREAMS, 0x800213)              \
  X(QVA_QID_INTERLEAVE_AUD_STREAM_FIXED, 0x800221)            \
  X(QVA_QID_INTERLEAVE_VID_INFO, 0x800311)                    \
  X(QVA_QID_INTERLEAVE_AUD_INFO, 0x800321)                    \
  X(QVA_QID_MAX_SUPPORTED_AUD_STREAMS, 0x800323)              \
  X(QVA_QID_INTERLEAVE_SUB_INFO, 0x800331)                    \
  X(QVA_QID_MAX_SUPPORTED_SUB_STREAMS, 0x800433)              \
  X(QVA_QID_TOTAL_NUM_TITLEMEDIA_VIDEOMEDIA, 0x800513)        \
  X(QVA_QID_TOTAL_NUM_TITLEMEDIA_AUDIOMEDIA, 0x800623)        \
  X(QVA_QID_TOTAL_NUM_TITLEMEDIA_SUBTITLEMEDIA, 0x800733)     \
  X(QVA_QID_VID_STREAM_FORMAT, 0x80101B)                      \
  X(QVA_QID_AUD_STREAM_FORMAT, 0x80112B)                      \
  X(QVA_QID_SUB_STREAM_FORMAT, 0x80123B)                      \
  X(QVA_QID_GET_CONTAINER_TYPE, 0x801305)                     \
  X(QVA_QID_TITLE_SUGGESTED_BUFFER_SIZE, 0x801405)            \
  X(QVA_QID_MENU_SUGGESTED_BUFFER_SIZE, 0x801505)             \
  X(QVA_QID_VID_STREAM_NAME, 0x80160A)                        \
  X(QVA_QID_VID_MIME_TYPE, 0x80161A)                          \
  X(QVA_QID_AUD_STREAM_NAME, 0x80170A)                        \
  X(QVA_QID_AUD_MIME_TYPE, 0x80172A)                          \
  X(QVA_QID_SUB_STREAM_NAME, 0x80180A)                        \
  X(QVA_QID_SUB_MIME_TYPE, 0x80183A)                          \
  X(QVA_QID_STREAM_NAME, 0x80190A)                            \
  X(QVA_QID_VID_CODEC_ID, 0x801A0A)                           \
  X(QVA_QID_AUD_CODEC_ID, 0x801B0A)                           \
  X(QVA_QID_SUB_CODEC_ID, 0x801C0A)                           \
  X(QVA_QID_VID_CODEC_NAME, 0x801D0A)                         \
  X(QVA_QID_AUD_CODEC_NAME, 0x801E0A)                         \
  X(QVA_QID_SUB_CODEC_NAME, 0x801F0A)                         \
  X(QVA_QID_GET_SUBTITLE_MEDIA_PROP, 0x85003B)                \
  X(QVA_QID_SET_SUBTITLE_MEDIA_PROP, 0x85013B)                \
  X(QVA_QID_GET_HDSUBTITLE_MEDIA_PROP, 0x85033B)              \
  X(QVA_QID_SET_HDSUBTITLE_MEDIA_PROP, 0x85043B)              \
  X(QVA_QID_GET_OVERLAY_MEDIA_PROP, 0x85140B)                 \
  X(QVA_QID_SET_OVERLAY_MEDIA_PROP, 0x85150B)                 \
  X(QVA_QID_GET_AUDIO_MEDIA_PROP, 0x85282B)                   \
  X(QVA_QID_SET_AUDIO_MEDIA_PROP, 0x85292B)                   \
  X(QVA_QID_GET_VIDEO_MEDIA_PROP, 0x852C1B)                   \
  X(QVA_QID_SET_VIDEO_MEDIA_PROP, 0x852D1B)                   \
  X(QVA_QID_GET_TITLE_MEDIA_PROP, 0x85300B)                   \
  X(QVA_QID_SET_TITLE_MEDIA_PROP, 0x85310B)                   \
  X(QVA_QID_GET_STREAMS_PROP, 0x854C0B)                       \
  X(QVA_QID_SET_STREAMS_PROP, 0x854D0B)                       \
  X(QVA_QID_GET_TITLE_PROP, 0x85600B)                         \
  X(QVA_QID_SET_TITLE_PROP, 0x85610B)                         \
  X(QVA_QID_GET_CONTAINER_PROP, 0x85640B)                     \
  X(QVA_QID_SET_CONTAINER_PROP, 0x85650B)                     \
  X(QVA_QID_GET_TITLE_VIDEO_INDEX, 0x856615)                  \
  X(QVA_QID_GET_VID_STREAMNAME_PROP, 0x85691B)                \
  X(QVA_QID_SET_VID_STREAMNAME_PROP, 0x85701B)                \
  X(QVA_QID_GET_AUD_STREAMNAME_PROP, 0x85712B)                \
  X(QVA_QID_SET_AUD_STREAMNAME_PROP, 0x85722B)                \
  X(QVA_QID_GET_SUB_STREAMNAME_PROP, 0x85733B)                \
  X(QVA_QID_SET_SUB_STREAMNAME_PROP, 0x85743B)                \
  X(QVA_QID_SET_TOOL_VERSION, 0x85750A)                       \
  X(QVA_QID_GET_TOOL_VERSION, 0x85760A)                       \
  X(QVA_QID_GET_FORMAT_VERSION, 0x85770A)                     \
  X(QVA_QID_PROFILE_NAME, 0x85780A)                           \
  X(QVA_QID_SET_STREAM_EOS, 0x85790B)                         \
  X(QVA_QID_GET_TRACK_PROP, 0x85800B)                         \
  X(QVA_QID_SET_TRACK_PROP, 0x85810B)                         \
  X(QVA_QID_METADATA_TITLE_INFO, 0x90010B)                    \
  X(QVA_QID_METADATA_BITSTREAM, 0x90020B)                     \
  X(QVA_QID_METADATA_OFFSET, 0x900307)                        \
  X(QVA_QID_MENUMEDIA_OFFSET, 0x900407)                       \
  X(QVA_QID_INPUTSTREAM_SET_HTTP_AUTH, 0x90050B)              \
  X(QVA_QID_INPUTSTREAM_GET_HTTP_AUTH, 0x90060B)              \
  X(QVA_QID_STREAM_GET_STREAMTYPE, 0xA00206)                  \
  X(QVA_QID_STREAM_GET_FILENAME_LENGTH, 0xA00306)             \
  X(QVA_QID_STREAM_GET_FILENAME, 0xA0040A)                    \
  X(QVA_QID_STREAM_SET_FILESIZE, 0xA00508)                    \
  X(QVA_QID_STREAM_SET_BUFFER_MEM, 0xA0060B)                  \
  X(QVA_QID_STREAM_GET_BUFFER_MEM, 0xA0070B)                  \
  X(QVA_QID_STREAM_SET_BUFFER_MEM_SIZE, 0xA00808)             \
  X(QVA_QID_STREAM_GET_BUFFER_MEM_SIZE, 0xA00908)             \
  X(QVA_QID_STREAM_BYTE_RANGE_REQUESTS, 0xA00A06)             \
  X(QVA_QID_STREAM_GET_FILESIZE, 0xA00B08)                    \
  X(QVA_QID_TRACK_VITALS, 0xAE001B)                           \
  X(QVA_QID_TRACK_VITALS_SIZE, 0xAE0116)                      \
  X(QVA_QID_VIDEO_CODEC_PRIVATE_DATA_SIZE, 0xB00006)          \
  X(QVA_QID_VIDEO_CODEC_PRIVATE_DATA, 0xB0010B)               \
  X(QVA_QID_AUDIO_CODEC_PRIVATE_DATA_SIZE, 0xB00206)          \
  X(QVA_QID_AUDIO_CODEC_PRIVATE_DATA, 0xB0030B)               \
  X(QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA_SIZE, 0xB00406)       \
  X(QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA, 0xB0050B)            \
  X(QVA_QID_AUDIO_CONTENT_COMPRESSION_ALGO, 0xB00606)         \
  X(QVA_QID_AUDIO_CONTENT_COMPRESSION_SETTING, 0xB0070B)      \
  X(QVA_QID_AUDIO_CONTENT_COMPRESSION_SETTING_SIZE, 0xB00806) \
  X(QVA_QID_SPS_SIZE, 0xB30006)                               \
  X(QVA_QID_SPS_DATA, 0xB3010B)                               \
  X(QVA_QID_PPS_SIZE, 0xB30206)                               \
  X(QVA_QID_PPS_DATA, 0xB3030B)                               \
  X(QVA_QID_VIDEO_MEDIA_DESCRIPTION, 0xB4001B)                \
  X(QVA_QID_AUDIO_MEDIA_DESCRIPTION, 0xB4012B)                \
  X(QVA_QID_SUBTITLE_MEDIA_DESCRIPTION, 0xB4023B)             \
  X(QVA_QID_ENHANCEDTRACK, 0xE0001B)                          \
  X(QVA_QID_MASTERTRACK, 0xE1001B)

// The enumerators are unscoped and sit in the global namespace, outside qva, so they can be used
// unqualified and must not collide with other global names. They convert implicitly to uint32_t,
// which is what QueryIdToName and the qid parameters of GetInfo and SetInfo take; the way back
// needs a cast. Because the underlying type is fixed, a cast from an id that is not in the list is
// still well defined, so a QueryId value is no proof that the id is known. A new identifier goes
// into the list at its numeric place, and the expected row count asserted in query_ids.cpp has to
// follow.
enum QueryId : uint32_t {
// Each row becomes an enumerator with an explicit value, so the position in the list has no effect
// on the enum; the order matters to the name table alone. A repeated name fails to compile. A
// repeated id does not: both names become aliases of one value, and the sort check in
// query_ids.cpp accepts equal neighbours too. QueryIdToName would then return the name listed
// first, so the second name could never be looked up.
#define QVA_QUERY_ID_ENUM(name, id) name = (id),
  // The list takes a macro as its argument and applies it to each row: QVA_QID_GET_BITRATE with
  // 0x240105 turns into "QVA_QID_GET_BITRATE = (0x240105)," here, while the row macro in
  // query_ids.cpp turns the same row into an entry holding the id and the name as text. Renaming
  // an identifier therefore changes the enumerator and its text together. Only the helper macro is
  // undefined afterwards; the list itself must stay defined, because query_ids.cpp expands it
  // again after including this header.
  QVA_QUERY_ID_LIST(QVA_QUERY_ID_ENUM)
#undef QVA_QUERY_ID_ENUM
};

namespace qva {

// A plain aggregate without constructors, so the table can be built as a compile-time constant.
// The member order is part of the contract with the row macro in query_ids.cpp, which initialises
// by position, id first. Copying an entry is cheap and copies no characters, and an entry taken
// from QueryIdNames can be kept for the life of the program, since its view refers to a string
// literal.
struct QueryIdEntry {
  // The sort key is the whole id, type and media kind included, because the query number alone is
  // ambiguous: 0x410806 and 0x410823 both carry query 0x4108, yet one is a type 6 value without a
  // media kind and the other a type 3 value for audio. As the query number fills the high bits,
  // ascending order sorts by query first, then by media kind, then by type, which is why 0x800323
  // (audio, type 3) stands before 0x800331 (subtitle, type 1). A new row has to be placed by the
  // full number, not by its family.
  uint32_t id;
  // The view covers the characters without the terminating null, so QVA_QID_GET_BITRATE has a size
  // of 19. In table entries it is never empty, which lets QueryIdToName use an empty view to mean
  // an unknown id.
  std::u16string_view name;  // equal to the identifier
};

// Every query identifier with its name, in ascending order of id.
std::span<const QueryIdEntry> QueryIdNames();

// The name of a query identifier, or an empty view for an unknown id.
std::u16string_view QueryIdToName(uint32_t id);

// The `QueryValue` type and the media kind that a QID carries.
constexpr uint8_t QueryIdType(uint32_t id) { return id & 0xF; }
// The shift drops the type bits and the mask drops the query bits: 0x410823 shifted by 4 is
// 0x41082, and its low four bits give 2, audio. The result is not a BlockType and must not be cast
// to one, because BlockType counts audio as 1 and video as 2, the reverse of the kinds here; only
// subtitle is 3 in both. A 0 does not prove that a query has nothing to do with a stream kind
// either: QVA_QID_VID_CODEC_ID is 0x801A0A and yields 0. The id is not checked against the list,
// so an unknown one yields whatever its bits hold, up to 15.
constexpr uint8_t QueryIdMediaKind(uint32_t id) { return (id >> 4) & 0xF; }

}  // namespace qva
