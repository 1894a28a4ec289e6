// Splitting Annex B byte streams into NAL units and rebuilding them, for tests that edit encoder output.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/bit_writer.h"
#include "util/byte_order.h"

namespace qva::test {

struct Nal {
  Bytes bytes;  // start code included
  uint8_t type() const;
  uint8_t hevc_type() const;
};

std::vector<Nal> SplitNalUnits(ByteView stream);
Bytes JoinNalUnits(const std::vector<Nal>& units);

// The payload bits of a NAL unit without start code, header and emulation prevention.
Bytes RbspOf(const Nal& nal, size_t header_bytes);

// An MSB-first reader of Exp-Golomb syntax over an RBSP, for rewriting parameter sets.
class BitCopier {
 public:
  explicit BitCopier(Bytes rbsp) : rbsp_(std::move(rbsp)) {}
  uint32_t Bits(int n);
  uint32_t Ue();
  int32_t Se();
  // Reads and writes `n` bits / one Exp-Golomb value unchanged.
  uint32_t CopyBits(int n) {
    const uint32_t v = Bits(n);
    out.Bits(v, n);
    return v;
  }
  uint32_t CopyUe() {
    const uint32_t v = Ue();
    out.Ue(v);
    return v;
  }
  void CopySe() { out.Se(Se()); }
  // Copies the rest of the RBSP up to its stop bit (left out: NalUnit() adds it).
  void CopyRest();
  BitWriter out;

 private:
  Bytes rbsp_;
  size_t pos_ = 0;
};

// An H.264 SPS of 4:2:0 8-bit content without scaling matrices (what x264 writes), with its VUI timing removed.
Nal WithoutVuiTiming(const Nal& sps);

enum class NalSyntax { kH264, kHevc };

// An SEI NAL unit holding one user_data_unregistered message of `size` payload bytes (H.264 7.3.2.3 and D.1.6;
// for H.265 a prefix SEI, 7.3.2.4 and D.2.7).
Nal LongSei(size_t size, NalSyntax syntax = NalSyntax::kH264);

// `stream` with a long SEI of some KiB before every key frame's first parameter set (the SPS of H.264, the VPS of
// H.265), so that some straddle the end of a small ring.
Bytes WithLongSeis(ByteView stream, NalSyntax syntax = NalSyntax::kH264);

}  // namespace qva::test
