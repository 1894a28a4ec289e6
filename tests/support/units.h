// Test media cut into the units that a host announces one per message.
#pragma once

#include <string>
#include <vector>

#include "util/byte_order.h"

namespace qva::test {

// The ADTS frames of an AAC file (ISO/IEC 14496-3 1.A.2.2: aac_frame_length in bits 30 to 42).
std::vector<ByteView> AdtsFrames(const Bytes& file);

// The packets that ffprobe finds in the elementary-stream file `path` whose bytes are `file`: for a raw H.264
// stream, its access units.
std::vector<ByteView> ProbedUnits(const std::string& path, const Bytes& file);

}  // namespace qva::test
