// Module 16, the logging module: every container the layer opens for reading is opened through it. It picks the
// real reader by probing, forwards every call to it, and writes a UTF-16 trace of the calls into "L1log.txt" in the
// current directory when that file already exists (creating an empty one switches tracing on).
#pragma once

#include <cstdint>
#include <string>

#include "container/module_interface.h"

namespace qva {

const ModuleDescriptor& LoggingModuleDescriptor();

// The name of a query identifier, or its signed decimal number when it has none.
std::u16string QidName(uint32_t qid);

// CRC-32 of ISO-HDLC (as zlib and PNG compute it).
uint32_t Crc32(const uint8_t* data, size_t size);

}  // namespace qva
