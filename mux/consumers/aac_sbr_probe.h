// Whether an ADTS frame carries spectral band replication data. ADTS does not say when it carries HE-AAC: the header
// gives the core sampling rate and the SBR data hides in fill elements. AAC elements carry no length field, so the
// probe walks the frame's first raw_data_block with the syntax of ISO/IEC 14496-3 (4.4.2), down to the Huffman-coded
// scale factors and spectral data, decoding no audio.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qva {

struct AacWalk {
  bool sbr = false;          // a fill element with SBR data directly followed a single channel or channel pair element
  bool reached_end = false;  // the walk read ID_END
  size_t end_bit = 0;        // the bit after ID_END, counted from the frame's first byte
  bool probed = false;       // false when the core rate is above 24 kHz and the frame was not walked
};

// `frame` points at the ADTS header of one whole frame of `size` bytes. Only core rates of 24 kHz and below are
// walked. Any syntax error, a coupling channel element or gain control data, or running past the frame ends the
// walk with the answer found so far.
[[nodiscard]] AacWalk WalkAdtsFrame(const uint8_t* frame, size_t size);

// True when the frame carries SBR data.
[[nodiscard]] bool AacFrameHasSbr(const uint8_t* frame, size_t size);

}  // namespace qva
