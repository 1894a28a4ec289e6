/*
 * Parses the header at each MPEG-1/2 start code for the pipeline and decides whether a buffer
 * holds such video. Consume chooses the header from the code byte and, for extensions, the
 * identifier, parses into a member that later calls reuse, and returns its event. Detect scans a
 * buffer with a parser of its own, following the order of headers up to the first picture; between
 * calls it carries over resume_, the offset where scanning starts.
 */
#include "spl/ves/ves_pipeline.h"

#include <algorithm>

namespace SPL_VES {
namespace {

// The most bytes any header needs before it can tell whether it is there (sequence header, display extension).
constexpr uint32_t kFewestBytes = 12;

}  // namespace

SPL::BaseEvent* VESParserConsumer::Consume(int64_t position, const uint8_t* sync, uint32_t available) {
  // Every start code waits until each header could be told apart behind it.
  if (available < kFewestBytes) return &need_more_data_;
  bool incomplete = false;
  switch (sync[3]) {
    case kPictureStart:
      if (picture_.Parse(sync, available)) return pictureEvent_.Publish(&picture_, position, sync, available);
      incomplete = picture_.IsIncomplete();
      break;
    case kExtensionStart:
      // Identifiers other than these three leave `incomplete` false, so the extension is passed
      // over.
      switch (sync[4] >> 4) {
        case 8:
          if (coding_.Parse(sync, available)) return codingEvent_.Publish(&coding_, position, sync, available);
          incomplete = coding_.IsIncomplete();
          break;
        case 1:
          if (extension_.Parse(sync, available)) {
            return extensionEvent_.Publish(&extension_, position, sync, available);
          }
          incomplete = extension_.IsIncomplete();
          break;
        case 2:
          if (display_.Parse(sync, available)) return displayEvent_.Publish(&display_, position, sync, available);
          incomplete = display_.IsIncomplete();
          break;
      }
      break;
    case kSequenceHeaderCode:
      if (sequence_.Parse(sync, available)) return sequenceEvent_.Publish(&sequence_, position, sync, available);
      incomplete = sequence_.IsIncomplete();
      break;
    case kGroupStart:
      if (gop_.Parse(sync, available)) return gopEvent_.Publish(&gop_, position, sync, available);
      incomplete = gop_.IsIncomplete();
      break;
    case kUserDataStart:
      if (userData_.Parse(sync, available)) return userDataEvent_.Publish(&userData_, position, sync, available);
      incomplete = userData_.IsIncomplete();
      break;
  }
  // Null covers codes without a case, such as slices, and headers refused for good; only a cut
  // header asks for more data.
  return incomplete ? &need_more_data_ : nullptr;
}

bool VESStreamDetector::Detect(const uint8_t* data, uint32_t size, bool strict) {
  sequenceHeader.Reset();
  sequenceExtension.Reset();
  if (data == nullptr) return false;
  VESParser parser;
  // The offset comes from an earlier call and may lie past the end of a shorter buffer; the range
  // is then empty.
  const uint32_t from = std::min(resume_, size);
  parser.SetBuffer(data + from, size - from);
  bool clean = true;  // every start code so far fails for good
  const auto left = [&](const uint8_t* at) { return static_cast<uint32_t>(data + size - at); };
  const uint8_t* at = nullptr;
  for (;;) {
    // A sequence header, and the sequence extension right after it when the stream is MPEG-2.
    if ((at = parser.FindNextSync()) == nullptr) return false;
    if (!sequenceHeader.Parse(at, left(at), true)) {
      if (clean && !sequenceHeader.IsIncomplete()) resume_ = static_cast<uint32_t>(at - data) + 1;
      continue;
    }
    // From here resume_ stays put, so a later call with more data meets this sequence header
    // again.
    clean = false;
    if ((at = parser.FindNextSync()) == nullptr) return false;
    // In MPEG-1 the parse fails and `at` stays on the same code for the loop below.
    if (sequenceExtension.Parse(at, left(at), true) && (at = parser.FindNextSync()) == nullptr) return false;
    // The headers that may stand between the sequence header and the first picture.
    for (bool progress = true; progress;) {
      progress = false;
      // Locals, so that repeated headers do not overwrite the members filled from the first ones.
      VESSeqHdr sequence;
      VESSeqExt extension;
      VESGop gop;
      VESHdrUserData userData;
      VESHdrSeqDisplayExt display;
      const auto step = [&](bool parsed) {
        if (!parsed) return true;
        progress = true;
        return (at = parser.FindNextSync()) != nullptr;
      };
      // A parsed header moves `at` to the next code before the next parser looks; a failed one
      // leaves it. With a GOP header and then user data, the first pass takes both, the second
      // takes none and ends the loop. False means the buffer ran out.
      if (!step(sequence.Parse(at, left(at), true)) || !step(extension.Parse(at, left(at), true)) ||
          !step(gop.Parse(at, left(at), strict)) || !step(userData.Parse(at, left(at))) ||
          !step(display.Parse(at, left(at), true))) {
        return false;
      }
    }
    if (!pictureHeader.Parse(at, left(at))) continue;
    // Starts over with the search for another sequence header behind this picture.
    if (pictureHeader.pictureType == VESPictureHdr::kB || pictureHeader.pictureType == VESPictureHdr::kD) continue;
    SetDetected(true);
    // Detection already stands: without a coding extension, as in MPEG-1, this runs to the end of
    // the buffer and the result is still true.
    while ((at = parser.FindNextSync()) != nullptr && !pictureCodingExtension.Parse(at, left(at))) {
    }
    return true;
  }
}

}  // namespace SPL_VES
