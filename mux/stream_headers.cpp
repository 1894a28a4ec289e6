#include "mux/stream_headers.h"

namespace qva::mux {

// The parsed headers are not reachable in this build yet: no fact is known, so these formats are not set up.
std::optional<AvcSpsFacts> AvcSpsOf(const SPL::init_struct&) { return std::nullopt; }
std::optional<HevcFacts> HevcHeadersOf(const SPL::init_struct&) { return std::nullopt; }
std::optional<Mpeg4VolFacts> Mpeg4VolOf(const SPL::init_struct&) { return std::nullopt; }
bool AacFrameHasSbr(std::span<const uint8_t>) { return false; }

}  // namespace qva::mux
