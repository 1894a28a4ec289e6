// The result codes of the module layer: 0 success, warnings 0x400000xx, errors 0xC00000xx, and the small negative
// codes of the utility layer (util/status.h). One list gives the enum and the table of names and messages; it keeps
// its historical order, which is not the order of the codes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// X(name, code, message) for every result code.
#define QVA_RESULT_CODE_LIST(X)                                                                                      \
  X(QVA_ERR_NO_INDEX_FOUND, 0x40000002, "No index found in file.")                                                   \
  X(QVA_ERR_INVALID_MENU_VERSION, 0x40000003, "Invalid menu version.")                                               \
  X(QVA_WARN_NONFATAL, 0x40000004, "Unknown warning.")                                                               \
  X(QVA_ERR_UNEXPECTED_ERROR, 0xC0000005, "Unknown error.")                                                          \
  X(QVA_ERR_INVALID_HANDLER, 0xC0000006, "Invalid container handle.")                                                \
  X(QVA_ERR_INVALID_STREAM_HANDLE, 0xC0000007, "Invalid stream handle.")                                             \
  X(QVA_ERR_INVALID_STREAM, 0xC0000008, "Invalid stream.")                                                           \
  X(QVA_ERR_BLOCK_READ_FAILURE, 0xC0000009, "Failed to read media block.")                                           \
  X(QVA_ERR_BLOCK_BUFFER_TOO_SMALL, 0xC000000A, "Block buffer too small.")                                           \
  X(QVA_ERR_SEEK_FAILURE, 0xC000000B, "Seek failed.")                                                                \
  X(QVA_ERR_CREATE_INSTANCE, 0xC000000C, "Failed to create instance.")                                               \
  X(QVA_ERR_CREATE_READ_BUFFER, 0xC000000D, "Failed to create read buffer, memory may be low.")                      \
  X(QVA_ERR_INVALID_FILE, 0xC000000E, "Invalid file.")                                                               \
  X(QVA_ERR_HDRL_NOT_FOUND, 0xC000000F, "AVI file struture error, no hdrl found.")                                   \
  X(QVA_ERR_DUPLICATE_STRH_FOUND, 0xC0000010, "AVI file struture error, duplicate strh's.")                          \
  X(QVA_ERR_TOO_MANY_VID_STREAMS, 0xC0000011, "Too many video streams.")                                             \
  X(QVA_ERR_TOO_MANY_AUD_STREAMS, 0xC0000012, "Too many audio streams.")                                             \
  X(QVA_ERR_TOO_MANY_SUB_STREAMS, 0xC0000013, "Too many subtitle streams.")                                          \
  X(QVA_ERR_BAD_STRUCTURE, 0xC0000014, "Bad file structure.")                                                        \
  X(QVA_ERR_INDEX_OUT_OF_RANGE, 0xC0000015, "Index out of range.")                                                   \
  X(QVA_ERR_GET_BLOCK_FAILED, 0xC0000016, "Failed to get block.")                                                    \
  X(QVA_ERR_SET_BLOCK_FAILED, 0xC0000017, "Failed to set block.")                                                    \
  X(QVA_ERR_SET_BY_TIME_FAILED, 0xC0000018, "Failed to set position by time.")                                       \
  X(QVA_ERR_SET_BY_BLOCK_FAILED, 0xC0000019, "Failed to set position by block.")                                     \
  X(QVA_ERR_END_OF_STREAM, 0xC000001A, "End of stream.")                                                             \
  X(QVA_ERR_SET_TITLE_FAILED, 0xC000001B, "Failed to set title.")                                                    \
  X(QVA_ERR_PROCESS_INDEX_FAILED, 0xC000001C, "Failure when processing index.")                                      \
  X(QVA_ERR_INVALID_BLOCK_AND_TIME, 0xC000001D, "Invalid block and time.")                                           \
  X(QVA_ERR_SCAN_RIFF_FAILURE, 0xC000001E, "AVI file struture error, failure when processing headers.")              \
  X(QVA_ERR_NO_METADATA_PRESENT, 0xC000001F, "No metadata present.")                                                 \
  X(QVA_ERR_BUFFER_TOO_SMALL, 0xC0000021, "Buffer too small for data.")                                              \
  X(QVA_ERR_MENU_FUNC_NULL, 0xC0000022, "Menu function does not exist.")                                             \
  X(QVA_ERR_MENU_MODULE_NULL, 0xC0000023, "Menu module not loaded.")                                                 \
  X(QVA_ERR_NO_MENU_FOUND, 0xC0000024, "Menu not found.")                                                            \
  X(QVA_ERR_UNSUPPORTED_QID, 0xC0000025, "Query ID value not supported by module.")                                  \
  X(QVA_ERR_REMOTE_FILE_UNSUPPORTED, 0xC0000026, "Remote file module not loaded.")                                   \
  X(QVA_ERR_INVALID_QUERY_ID, 0xC0000027, "Invalid query ID.")                                                       \
  X(QVA_ERR_INVALID_QUERY_DTYPE, 0xC0000028, "Data type invalid for query.")                                         \
  X(QVA_ERR_INVALID_SUBTITLE, 0xC0000029, "Invalid subtitle.")                                                       \
  X(QVA_ERR_AUDIO_FORMAT_BAD, 0xC000002A, "Unsupported audio format.")                                               \
  X(QVA_ERR_INVALID_HTTP_SERVER, 0xC000002B, "Invalid HTTP server.")                                                 \
  X(QVA_ERR_NO_DATA_STAT_FILES, 0xC000002C, "No data statistics files.")                                             \
  X(QVA_ERR_DATA_NOT_READY, 0xC000002D, "Data not ready to read.")                                                   \
  X(QVA_ERR_GET_MODULE_ID, 0xC000002E, "Failed to get module ID.")                                                   \
  X(QVA_ERR_CODEC_UNSUPPORTED, 0xC000002F, "Unsupported codec.")                                                     \
  X(QVA_ERR_NULL_MODULE_FUNC, 0xC0000030, "Funtion does not exist in module.")                                       \
  X(QVA_ERR_UNSUPPORTED_CONTAINER, 0xC0000031, "Unsupported container type.")                                        \
  X(QVA_ERR_OPEN_CONTAINER, 0xC0000032, "Failed to open container.")                                                 \
  X(QVA_ERR_LAYER1_FUNC_ERR, 0xC0000033, "Generic Layer 1 function error.")                                          \
  X(QVA_ERR_BAD_MODULE_ID, 0xC0000034, "Invalid module ID.")                                                         \
  X(QVA_ERR_MEM_FREE, 0xC0000035, "Failed to free memory.")                                                          \
  X(QVA_ERR_LAYER1_MODULE_INIT, 0xC0000036, "Failed to initialize module.")                                          \
  X(QVA_ERR_UNDEFINED_ENTRY, 0xC0000037, "undefined module entry point.")                                            \
  X(QVA_ERR_NULL_MODULE_ID, 0xC0000038, "Module ID null.")                                                           \
  X(QVA_ERR_BLOCK_BUFFER_NULL, 0xC0000039, "Block buffer NULL.")                                                     \
  X(QVA_ERR_ATTACHMENT_LINK_INVALID, 0xC000003B, "Attachment link invalid.")                                         \
  X(QVA_ERR_UNSUPPORTED_SPS_DATA, 0xC000003C, "unsupported H.264 SPS data.")                                         \
  X(QVA_ERR_OUTSIDE_RANGE, 0xC000003D, "Value outside range.")                                                       \
  X(QVA_ERR_LACING_AUD_TYPE_INVALID, 0xC000003E, "Invalid audio lacing type.  Audio format may not support lacing!") \
  X(QVA_ERR_AR_IDC_INVALID, 0xC000003F, "Invalid aspect ratio idc.")                                                 \
  X(QVA_ERR_AR_EXTENDED_UNSUPPORTED, 0xC0000040, "Extended aspect ratio unsupported.")                               \
  X(QVA_ERR_STRH_NOT_FOUND, 0xC0000043, "AVI file struture error, no strf found.")                                   \
  X(QVA_ERR_DUPLICATE_STRF_FOUND, 0xC0000045, "AVI file struture error, duplicate strf's.")                          \
  X(QVA_ERR_STRL_NOT_FOUND, 0xC0000046, "AVI file struture error, no strl found.")                                   \
  X(QVA_ERR_MOVI_NOT_FOUND, 0xC0000047, "AVI file struture error, no movi list found.")                              \
  X(QVA_ERR_FILE_CORRUPT, 0xC0000048, "File is corrupt.")                                                            \
  X(QVA_ERR_FILE_OPEN_FAILURE, 0xC0000049, "Failed to open file.")                                                   \
  X(QVA_ERR_STREAM_DNE, 0xC000004A, "Stream does not exist.")                                                        \
  X(QVA_ERR_INVALID_TITLE_INDEX, 0xC000004B, "Invalid title index.")                                                 \
  X(QVA_ERR_QF3_PARSE_TRACKS, 0xC000004C, "MKV parser error, in tracks element")                                     \
  X(QVA_ERR_QF3_PARSE_SEGMENTINFO, 0xC000004D, "MKV parser error, in segmentinfo element")                           \
  X(QVA_ERR_QF3_PARSE_CUES, 0xC000004E, "MKV parser error, in cues element")                                         \
  X(QVA_ERR_QF3_PARSE_SEEKHEAD, 0xC000004F, "MKV parser error, in seekhead element")                                 \
  X(QVA_ERR_QF3_PARSE_HIERARCHICAL, 0xC0000050, "MKV parser error, in Hierarchical Index element")                   \
  X(QVA_ERR_QF3_PARSE_TAGS, 0xC0000051, "MKV parser error, in Tags element")                                         \
  X(QVA_ERR_QF3_PARSE_ATTACHMENTS, 0xC0000052, "MKV parser error, in Attachments element")                           \
  X(QVA_ERR_QF3_PARSE_CHAPTERS, 0xC0000053, "MKV parser error, in Chapters element")                                 \
  X(QVA_ERR_FONT_NOT_FOUND, 0xC0000054, "Font not found.")                                                           \
  X(QVA_ERR_RESOLUTION_UNSUPPORTED, 0xC0000055, "Resolution unsupported.")                                           \
  X(QVA_ERR_FRAMERATE_UNSUPPORTED, 0xC0000056, "Frame rate unsupported.")                                            \
  X(QVA_ERR_DECODING_FAILURE, 0xC0000057, "Decoding failure.")                                                       \
  X(QVA_ERR_COMBINE_FIELDS_UNSUPPORTED, 0xC0000058, "Combine fields requested on unsupported bitstream type.")       \
  X(QVA_ERR_FONT_OPTIMIZATION_FAILURE, 0xC000005B, "Font optimization failure.")                                     \
  X(QVA_ERR_INDEX_INCOMPLETE, 0xC000005C, "Index is still building.")                                                \
  X(QVA_ERR_BAD_SUB_ENCODING, 0xC000005D, "Bad subtitle encoding.")                                                  \
  X(QVA_ERR_KILL, 0xC0000064, "Kill command received.")                                                              \
  X(QVA_ERR_AVC_STREAM_NOT_SUPPORTED, 0xC000005E, "AVC stream not supported.")

// Signed and fixed at 32 bits, so the severity shows in the sign: 0xC000001A becomes -1073741798,
// while a warning such as 0x40000002 stays positive at 1073741826. A test for `< 0` therefore
// catches the errors and lets the warnings through, and a test for `!= 0` catches both. The enum
// is unscoped and stands outside namespace qva, so its names are global and convert to int32_t
// without a cast. Success (0) and the small negative utility codes have no enumerator, so a switch
// over these names alone does not cover them.
enum ResultCode : int32_t {
// The cast is required: with int32_t as the fixed type, a value that does not fit, such as
// 0xC0000005u (3221225477), would be a narrowing conversion and would not compile. The cast keeps
// the 32 bits, which gives 3221225477 - 4294967296 = -1073741819. `##u` pastes a suffix onto the
// code, so a row must give a bare literal, not an expression or a named constant. The message is
// unused here, but the parameter must stay because the list passes three arguments per row.
#define QVA_RESULT_CODE_ENUM(name, code, message) name = static_cast<int32_t>(code##u),
  // Each row carries its own value, so moving a row changes no enumerator, only its place in the
  // table that ResultCodes() returns. The values have gaps, for example at 0xC0000020 and
  // 0xC000003A, so a number between two codes need not be a code. A repeated name would not
  // compile, but a repeated value would, and FindResultCode would then reach only the first of the
  // two rows. Adding or removing a row also means changing the count in the static_assert in
  // result_codes.cpp.
  QVA_RESULT_CODE_LIST(QVA_RESULT_CODE_ENUM)
#undef QVA_RESULT_CODE_ENUM
};

namespace qva {

// One row of the table, an aggregate filled by position as code, name, message. The row macro in
// result_codes.cpp relies on this order; the two texts have the same type, so swapping them would
// still compile and would silently exchange names and messages. In the table's rows both views
// point at string literals, which last as long as the program, so a copied entry stays valid and
// owns nothing. The row for 0xC000001A, for example, holds the name QVA_ERR_END_OF_STREAM and the
// message "End of stream."
struct ResultCodeEntry {
  // Unsigned, while ResultCode is signed, but the 32 bits are the same. QVA_ERR_SEEK_FAILURE is
  // -1073741813 as an int32_t; passed to FindResultCode it converts to 0xC000000B and matches this
  // field. Widening both to 64 bits before comparing would break the match, because the signed
  // value becomes 0xFFFFFFFFC000000B and this one 0x00000000C000000B. FindResultCode searches by
  // this field alone, so it has to be unique in the table.
  uint32_t code;
  // Made by turning the list's first argument into text, so renaming a row changes this string
  // too, and with it the outcome of any comparison by name. The characters are UTF-16, so output
  // through an 8-bit function needs a conversion first. The length leaves out the terminating
  // zero, but in a table row the literal has one right after the last character.
  std::u16string_view name;  // equal to the identifier
  // Fixed English text from the list, without the file name or other details of the failure, which
  // a caller has to add. Some messages end with a full stop and some do not, such as "MKV parser
  // error, in cues element", so text joined after one cannot count on it. Decisions belong on the
  // code, as the wording can change without changing any value.
  std::u16string_view message;
};

// The 87 rows, in table order.
std::span<const ResultCodeEntry> ResultCodes();

// The row of a code, or null.
const ResultCodeEntry* FindResultCode(uint32_t code);

}  // namespace qva
