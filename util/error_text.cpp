/*
 * Turns numeric status codes into fixed English texts by searching one constant table from the
 * front. A code without a row gets the text of -7, so the lookup answers a text for any input. The
 * same table is offered whole as a span. All of it is constant data, so nothing is allocated,
 * callers free nothing, and the texts stay valid for the life of the program.
 */
#include "util/error_text.h"

#include <algorithm>
#include <array>

namespace {

// The size must follow the rows: too many rows fail to compile, but too few would leave rows at
// the end that no line here fills. The search does not need the ascending order, but with a
// repeated code only the first row would be found. Texts are not unique, so they cannot be turned
// back into codes: -14338 and -13314 both read "Invalid handle".
constexpr std::array<qva::UtilErrorCode, 67> kErrorCodes = {{
    {-14382, u"Required input ID is invalid (e.g. MEDS id)"},
    {-14381, u"Container is in an invalid write state for this operation"},
    {-14380, u"Read operations not supported by this module"},
    {-14379, u"Read operation not allowed on this container"},
    {-14378, u"Write operations not supported by this module"},
    {-14377, u"Write operation not allowed on this container"},
    {-14376, u"Attempt to create stream failed"},
    {-14375, u"Stream type specified with AddStream not supported"},
    {-14374, u"Stream type specified with SetBlock not supported"},
    {-14373, u"Invalid data encountered in idx1 entry (AVI)"},
    {-14372, u"Missing or invalid data in audio format"},
    {-14371, u"Missing or invalid data in video format"},
    {-14370, u"Video data is missing required frame rate information"},
    {-14369, u"Invalid stream handle specified (should be origin:1)"},
    {-14368, u"Data (metadata) is optional and not present"},
    {-14367, u"Container write failed due to insufficient disk space"},
    {-14366, u"Failed to create container due to missing required data from callback"},
    {-14365, u"Failed to create container - unspecified error in layer 1"},
    {-14364, u"Unexpected FourCC in container"},
    {-14363, u"Other container file i/o operation failed"},
    {-14362, u"Container file write failed"},
    {-14361, u"Container file read failed"},
    {-14360, u"Container missing required microsec/frame value"},
    {-14359, u"Operation requires a timecode value"},
    {-14358, u"Supplied buffer size is insufficient"},
    {-14357, u"Invalid frame rate in container"},
    {-14356, u"Invalid stream index"},
    {-14355, u"Invalid index supplied with query"},
    {-14354, u"Container initial low-level parse failed"},
    {-14353, u"Container open failed"},
    {-14352, u"Invalid data type component of query ID"},
    {-14351, u"A required argument pointer was null"},
    {-14350, u"Invalid query ID specified"},
    {-14349, u"Memory allocation failure"},
    {-14348, u"General query failure"},
    {-14347, u"Unable to read specified title"},
    {-14346, u"Invalid title handle specified"},
    {-14345, u"Invalid title index specified"},
    {-14344, u"Menu not found"},
    {-14343, u"Unable to get title count"},
    {-14342, u"Embedded handle has invalid module ID"},
    {-14341, u"Required data for OpenContainer invalid"},
    {-14340, u"Filename not supplied"},
    {-14339, u"Container not opened"},
    {-14338, u"Invalid handle"},
    {-14337, u"Module not initialized"},
    {-13320, u"Data requested via callback from CreateContainer not specified"},
    {-13319, u"No L1 module found to support specified container"},
    {-13318, u"Null pointer supplied for required argument"},
    {-13317, u"Module ID out of range"},
    {-13316, u"Cannot perform operation with null module ID"},
    {-13315, u"Entry point undefined"},
    {-13314, u"Invalid handle"},
    {-13313, u"Module not initialized"},
    {-9, u"End of file reached while reading"},
    {-8, u"Invalid request"},
    {-7, u"Error code out of range"},
    {-6, u"Invalid state"},
    {-5, u"General write failure"},
    {-4, u"General read failure"},
    {-3, u"Open file or container failed"},
    {-2, u"Supplied argument invalid"},
    {-1, u"General undefined error"},
    {1, u"General nonfatal warning"},
    {2, u"Nonfatal warning for invalid handle"},
    {14337, u"Reached EOF on ReadNextBlock()"},
    {14338, u"SetBlock() attempted past end"},
}};

}  // namespace

namespace qva {

// A view of the table itself in its written order, from -14382 up to 14338.
std::span<const UtilErrorCode> UtilErrorCodes() { return kErrorCodes; }

}  // namespace qva

const char16_t* utilErrorText(int32_t code) {
  // For example -2, the answer of utilDirOpenEx to null arguments, gives "Supplied argument
  // invalid".
  auto row = std::ranges::find(kErrorCodes, code, &qva::UtilErrorCode::code);
  // The result is read without a further check, so the -7 row must stay in the table. Zero has no
  // row either and gives "Error code out of range", as does -10.
  if (row == kErrorCodes.end()) row = std::ranges::find(kErrorCodes, -7, &qva::UtilErrorCode::code);
  return row->text;
}
