/*
 * Cuts an Annex B byte stream into NAL units, start codes included, and joins them again, so that
 * tests can edit single units in between. WithoutVuiTiming takes a unit's payload through RbspOf
 * and re-encodes it field by field with BitCopier, while LongSei builds a unit from scratch and
 * WithLongSeis puts such units into an existing stream. Units own copies of their bytes, and the
 * code that reads a header expects each to begin with a three- or four-byte start code.
 */
#include "tests/mux/parse/nal_units.h"

#include <stdexcept>

namespace qva::test {

uint8_t Nal::type() const {
  const size_t header = bytes[2] == 1 ? 3 : 4;
  return bytes[header] & 0x1F;
}

uint8_t Nal::hevc_type() const {
  const size_t header = bytes[2] == 1 ? 3 : 4;
  return (bytes[header] >> 1) & 0x3F;
}

// Bytes before the first start code are dropped. One zero before a 00 00 01 goes to the unit it
// opens; further zeros stay at the end of the unit before, so joining the result restores
// everything from the first start code on.
std::vector<Nal> SplitNalUnits(ByteView stream) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
      starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
      i += 2;
    }
  }
  std::vector<Nal> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : stream.size();
    units.push_back({Bytes(stream.begin() + starts[k], stream.begin() + end)});
  }
  return units;
}

Bytes JoinNalUnits(const std::vector<Nal>& units) {
  Bytes out;
  for (const Nal& nal : units) out.insert(out.end(), nal.bytes.begin(), nal.bytes.end());
  return out;
}

Bytes RbspOf(const Nal& nal, size_t header_bytes) {
  const size_t start = (nal.bytes[2] == 1 ? 3 : 4) + header_bytes;
  Bytes rbsp;
  int zeros = 0;
  for (size_t i = start; i < nal.bytes.size(); ++i) {
    const uint8_t byte = nal.bytes[i];
    // A 3 after two zeros is an emulation prevention byte: 00 00 03 01 yields 00 00 01. The count
    // restarts, so zeros after it are counted afresh.
    if (zeros >= 2 && byte == 3) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    rbsp.push_back(byte);
  }
  while (!rbsp.empty() && rbsp.back() == 0) rbsp.pop_back();  // trailing zero bytes of the byte stream
  return rbsp;
}

uint32_t BitCopier::Bits(int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i, ++pos_) {
    if (pos_ / 8 >= rbsp_.size()) throw std::runtime_error("read past the RBSP");
    v = (v << 1) | ((rbsp_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
  }
  return v;
}

// Exp-Golomb: 00101 has two leading zeros, then 01 after the 1, giving 3 + 1 = 4.
uint32_t BitCopier::Ue() {
  int zeros = 0;
  while (Bits(1) == 0) ++zeros;
  return (1u << zeros) - 1 + Bits(zeros);
}

// Odd codes are positive and even ones negative or zero: 3 gives 2, 4 gives -2.
int32_t BitCopier::Se() {
  const uint32_t k = Ue();
  return k & 1 ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
}

void BitCopier::CopyRest() {
  // The stop bit is the last 1 of the RBSP.
  size_t last = rbsp_.size() * 8;
  while (last > pos_ && !((rbsp_[(last - 1) / 8] >> (7 - (last - 1) % 8)) & 1)) --last;
  while (pos_ + 1 < last) CopyBits(1);
}

// The fields must be walked in exact syntax order, since one misread length shifts everything
// after it.
Nal WithoutVuiTiming(const Nal& sps) {
  BitCopier c(RbspOf(sps, 1));
  c.out.Bits(sps.bytes[sps.bytes[2] == 1 ? 3 : 4], 8);  // NAL header
  const uint32_t profile = c.CopyBits(8);
  c.CopyBits(8);
  c.CopyBits(8);
  c.CopyUe();
  if (profile == 100 || profile == 110 || profile == 122 || profile == 244) {
    if (c.CopyUe() == 3) c.CopyBits(1);
    c.CopyUe();
    c.CopyUe();
    c.CopyBits(1);
    if (c.CopyBits(1)) throw std::runtime_error("scaling matrices are not handled");
  }
  c.CopyUe();
  const uint32_t poc_type = c.CopyUe();
  if (poc_type == 0) c.CopyUe();
  if (poc_type == 1) throw std::runtime_error("pic_order_cnt_type 1 is not handled");
  c.CopyUe();
  c.CopyBits(1);
  c.CopyUe();
  c.CopyUe();
  if (!c.CopyBits(1)) c.CopyBits(1);
  c.CopyBits(1);
  if (c.CopyBits(1)) {
    for (int i = 0; i < 4; ++i) c.CopyUe();
  }
  if (c.CopyBits(1)) {
    // Aspect ratio 255 means explicit width and height, 16 bits each.
    if (c.CopyBits(1) && c.CopyBits(8) == 255) c.CopyBits(32);
    if (c.CopyBits(1)) c.CopyBits(1);
    if (c.CopyBits(1)) {
      c.CopyBits(4);
      if (c.CopyBits(1)) c.CopyBits(24);
    }
    if (c.CopyBits(1)) {
      c.CopyUe();
      c.CopyUe();
    }
    // Bits reads without writing, so the flag and its 65 bits of timing vanish from the output.
    if (c.Bits(1)) {
      c.Bits(32);
      c.Bits(32);
      c.Bits(1);
    }
    c.out.Bits(0, 1);  // timing_info_present_flag
  }
  c.CopyRest();
  return {c.out.NalUnit()};
}

Nal LongSei(size_t size, NalSyntax syntax) {
  BitWriter sei;
  if (syntax == NalSyntax::kH264) {
    sei.Bits(6, 8);  // nal_unit_type 6
  } else {
    sei.Bits(39 << 1, 8).Bits(1, 8);  // nal_unit_type 39 (prefix SEI), layer 0, nuh_temporal_id_plus1 1
  }
  sei.Bits(5, 8);  // user_data_unregistered
  size_t left = size;
  // Size 6000 becomes 23 bytes of 255 and a last byte of 135; a multiple of 255 ends in 0.
  while (left >= 255) {
    sei.Bits(255, 8);
    left -= 255;
  }
  sei.Bits(left, 8);
  // No payload byte is zero, so none can imitate a start code.
  for (size_t i = 0; i < size; ++i) sei.Bits(i < 16 ? 0x42 : 0x20 + i % 90, 8);
  return {sei.NalUnit()};
}

Bytes WithLongSeis(ByteView stream, NalSyntax syntax) {
  const uint8_t first_parameter_set = syntax == NalSyntax::kH264 ? 7 : 32;
  std::vector<Nal> out;
  for (Nal& nal : SplitNalUnits(stream)) {
    const uint8_t type = syntax == NalSyntax::kH264 ? nal.type() : nal.hevc_type();
    // The size varies with the units already written, so the SEIs differ in length.
    if (type == first_parameter_set) out.push_back(LongSei(6000 + out.size() % 977, syntax));
    out.push_back(std::move(nal));
  }
  return JoinNalUnits(out);
}

}  // namespace qva::test
