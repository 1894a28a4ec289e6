// The data chunk ids of an AVI 'movi' list: the stream number in two decimal digits and a type code, in either
// order ('00dc' in a first title, 'dc00' in later titles and menu media).
#pragma once

#include <cstdint>
#include <optional>

#include "container/module_interface.h"

namespace qva::avi {

struct AviChunkId {
  BlockType kind;
  uint32_t number;
};

// 'NNdc', 'NNdb', 'NNxx' and 'dcNN', 'dbNN' are video, 'NNwb' and 'wbNN' audio, 'NNsb' and 'sbNN' subtitles.
std::optional<AviChunkId> ParseChunkId(uint32_t code);

}  // namespace qva::avi
