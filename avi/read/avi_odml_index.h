// The OpenDML indexes of an AVI 2.0 file as stored: a super index (an index of standard index chunks) and a standard
// index (the chunks of one stream in one RIFF segment). Entry counts are bounded by their chunk and by the file.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "avi/read/avi_byte_source.h"

namespace qva::avi {

inline constexpr uint8_t kOdmlIndexOfIndexes = 0;
inline constexpr uint8_t kOdmlIndexOfChunks = 1;

struct OdmlChunkEntry {
  uint64_t position = 0;  // the chunk header
  uint32_t size = 0;
  bool key = false;
};

struct OdmlSuperEntry {
  uint64_t position = 0;  // the standard index chunk
  uint32_t size = 0;
  uint32_t duration = 0;  // in stream ticks
};

// The index type byte of the index chunk at `position`.
std::optional<uint8_t> OdmlIndexType(AviByteSource& source, uint64_t position);
// The entries of a standard index chunk ('indx' in a 'strl' or 'ixNN') of `size` data bytes.
std::optional<std::vector<OdmlChunkEntry>> ReadOdmlStandardIndex(AviByteSource& source, uint64_t position,
                                                                 uint32_t size);
// The entries in use of a standard index chunk, bounded by the chunk and the file.
std::optional<uint32_t> OdmlEntryCount(AviByteSource& source, uint64_t position, uint32_t size);
std::vector<OdmlSuperEntry> ReadOdmlSuperIndex(AviByteSource& source, uint64_t position, uint32_t size);

}  // namespace qva::avi
