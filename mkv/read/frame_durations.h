// The frame durations of audio and video tracks that declare no DefaultDuration, measured from the times of their
// first blocks, so that blocks, laces and format records have one.
#pragma once

#include "mkv/read/ebml_source.h"
#include "mkv/read/mkv_document.h"

namespace qva::mkv {

// Sets the measured duration of each such track of the walked Segment.
void MeasureFrameDurations(EbmlSource& source, SegmentRecord& segment);

}  // namespace qva::mkv
