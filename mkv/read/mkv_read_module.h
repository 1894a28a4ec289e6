// The Matroska reader as a container module (module 12): its record for the module layer. The engine's default
// module list adds it beside the writer.
#pragma once

#include <cstdint>

#include "container/module_interface.h"

namespace qva::mkv {

// The answer of QVA_QID_GET_TRICK_TRACK_PROP and QVA_QID_GET_MASTER_TRACK_PROP: the linked track's TrackUID, the
// SegmentUID of its Segment, and where that Segment and track are in the open file (0 when not found there).
struct MkvTrackLinkInfo {
  uint64_t track_uid;
  uint8_t reserved[8];
  uint8_t segment_uid[16];
  uint32_t segment_index;
  uint32_t track_index;
};
static_assert(sizeof(MkvTrackLinkInfo) == 40);

// The record of QVA_QID_GET_*_ATTACHMENT_LINKS: the caller's array of `capacity` entries receives, for each
// AttachmentLink of the track, the index of the attachment it names.
struct MkvAttachmentLinks {
  uint32_t capacity;
  int32_t* indexes;
};

const ModuleDescriptor* MkvReadModuleDescriptor();
// The reader offers no menu operations: an empty table.
const ModuleMenuDescriptor* MkvReadMenuDescriptor();

}  // namespace qva::mkv
