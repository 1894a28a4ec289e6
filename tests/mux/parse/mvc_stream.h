// A two-view MVC stream (ISO/IEC 14496-10 Annex H) built by hand, as no encoder here writes one: base view 4:2:0
// main-like sets, the second view's slices (nal_unit_type 20) against a subset set of the same id.
#pragma once

#include <cstdint>

#include "tests/support/bit_writer.h"
#include "util/byte_order.h"

namespace qva::test {

inline BitWriter MvcSps(bool subset) {
  BitWriter w;
  w.Bits(3, 3).Bits(subset ? 15 : 7, 5).Bits(subset ? 118 : 100, 8).Bits(0, 8).Bits(30, 8).Ue(0);
  w.Ue(1).Ue(0).Ue(0).Flag(false).Flag(false);
  w.Ue(0).Ue(0).Ue(0).Ue(2).Flag(false).Ue(9).Ue(7).Flag(true).Flag(true).Flag(false).Flag(false);
  if (subset) w.Flag(true).Ue(1);
  return w;
}

inline Bytes MvcSlice(uint8_t nal_type, uint32_t frame_num, uint32_t poc_lsb, uint16_t view_id) {
  BitWriter w;
  w.Bits(3, 3).Bits(nal_type, 5);
  if (nal_type == 20) w.Flag(false).Flag(true).Bits(0, 6).Bits(view_id, 10).Bits(0, 3).Bits(7, 3);
  const bool idr = nal_type == 5;
  w.Ue(0).Ue(idr ? 7 : 5).Ue(0).Bits(frame_num, 4);
  if (idr) w.Ue(0);
  w.Bits(poc_lsb, 4);
  if (!idr) w.Flag(false).Flag(false);
  if (idr) {
    w.Flag(false).Flag(false);
  } else {
    w.Flag(false);
  }
  w.Se(0).Bits(0x5A5A, 16);
  return w.NalUnit();
}

// `frames` access units of both views; `second_view_bytes`, when given, receives the bytes of view 1's slices.
inline Bytes TwoViewStream(uint32_t frames, int64_t* second_view_bytes = nullptr) {
  BitWriter pps;
  pps.Bits(0x68, 8).Ue(0).Ue(0).Flag(false).Flag(false).Ue(0).Ue(0).Ue(0).Flag(false).Bits(0, 2);
  pps.Se(0).Se(0).Se(0).Flag(false).Flag(false).Flag(false);
  BitWriter prefix;
  prefix.Bits(3, 3).Bits(14, 5).Flag(false).Flag(false).Bits(0, 6).Bits(0, 10).Bits(0, 3).Bits(7, 3);
  Bytes stream;
  int64_t second_view = 0;
  auto append = [&](const Bytes& bytes) { stream.insert(stream.end(), bytes.begin(), bytes.end()); };
  for (uint32_t k = 0; k < frames; ++k) {
    append(Bytes{0, 0, 0, 1, 0x09, 0x10});
    if (k == 0) {
      append(MvcSps(false).NalUnit());
      append(MvcSps(true).NalUnit());
      append(pps.NalUnit());
    }
    append(prefix.NalUnit());
    append(MvcSlice(k == 0 ? 5 : 1, k % 16, (2 * k) % 16, 0));
    const Bytes other = MvcSlice(20, k % 16, (2 * k) % 16, 1);
    second_view += static_cast<int64_t>(other.size());
    append(other);
  }
  if (second_view_bytes) *second_view_bytes = second_view;
  return stream;
}

}  // namespace qva::test
