/*
 * Turns bytes that begin at a start code into the fields of a pack header, PES header, system
 * header or stream map. Each Parse first resets the object and then ends in one of three ways:
 * valid, incomplete when more bytes could change the result, or a plain false when the bytes are
 * refused. Callers tell the last two apart through IsIncomplete(), as the program-stream consumer
 * does when it chooses between waiting and moving on. PES timestamps are stored raw by Parse and
 * decoded by GetPTS, after HasPTS has judged them.
 */
#include "spl/ps/ps_headers.h"

#include <algorithm>

#include "spl/core/bitstream_reader.h"

namespace SPL_PS {
namespace {

// Reads four bytes without knowing the size, so callers check it first.
bool IsStartCode(const uint8_t* data, uint8_t code) {
  return data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == code;
}

}  // namespace

// Bytes 4 to 12 hold 72 bits of fields; the stuffing length in the next byte is not read. A
// refusal part way can leave earlier fields written, so use them only after true.
bool PSPackHeader::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  // Five bytes are enough to refuse another layout at once: the top two bits of byte 4 are 01 in
  // MPEG-2.
  if (size < 5) return Conclude(SPL::ParseResult::kIncomplete);
  if (!IsStartCode(data, kPackStart) || (data[4] >> 6) != 1) return false;
  // The fields run to byte 12; a header cut before them waits.
  if (size < 13) return Conclude(SPL::ParseResult::kIncomplete);
  SPL::BitstreamReader bits(false);
  bits.SetData(data + 4, size - 4);
  bits.SkipBits(2);
  // The 33-bit clock comes in parts of 3, 15 and 15 bits, each shifted up to make room for the
  // next: parts 0, 2 and 24464 give 2 * 32768 + 24464 = 90000, one second.
  int64_t scr = bits.ReadBits(3);
  if (!bits.ReadBits(1)) return false;
  scr = scr << 15 | bits.ReadBits(15);
  if (!bits.ReadBits(1)) return false;
  scr = scr << 15 | bits.ReadBits(15);
  bits.SkipBits(1);  // read and not compared
  system_clock_reference_base = scr;
  system_clock_reference_extension = static_cast<uint16_t>(bits.ReadBits(9));
  if (!bits.ReadBits(1)) return false;
  program_mux_rate = bits.ReadBits(22);
  if (bits.ReadBits(2) != 3) return false;
  return Conclude(SPL::ParseResult::kValid);
}

void PSPesPacket::Reset() {
  BaseHeaderSimple::Reset();
  pesFlags = {};
  PES_header_data_length = 0;
  ptsBytes = {};
  dtsBytes = {};
  stream_id = 0;
  PES_packet_length = 0;
  subStreamId = 0;
}

uint32_t PSPesPacket::GetHeaderSize() const {
  // These two ids have no flag bytes or header length, so the payload starts at byte 6. Parse
  // still fills PES_header_data_length from byte 8, which is payload here and must not count.
  if (stream_id == kPrivateStream2 || stream_id == kPaddingStream) return 6;
  return PES_header_data_length + 9u;
}

// PES_packet_length counts from byte 6, so the six bytes before it are added: 100 gives 106.
uint32_t PSPesPacket::GetPacketSize() const { return PES_packet_length ? PES_packet_length + 6u : 0; }

// Tests the marker bits of the stored bytes, and for a PTS alone its 0010 prefix too. For
// private_stream_2 and padding the flags are payload bits, but the timestamp arrays stay zero and
// the result is false.
bool PSPesPacket::HasPTS() const {
  const auto markers = [](const std::array<uint8_t, 5>& b) { return (b[0] & 1) && (b[2] & 1) && (b[4] & 1); };
  switch (PTS_DTS_flags()) {
    case 2: return (ptsBytes[0] >> 4) == 2 && markers(ptsBytes);
    case 3: return markers(ptsBytes) && markers(dtsBytes);
    default: return false;
  }
}

// Joins the 3, 15 and 15 bits around the marker bits without checking them, so ask HasPTS first.
// The hex bytes 21 00 05 BF 21 give (2 << 15) + (191 << 7) + 16 = 90000.
int64_t PSPesPacket::GetPTS() const {
  const auto& b = ptsBytes;
  return int64_t{(b[0] >> 1) & 7} << 30 | int64_t{b[1]} << 22 | int64_t{b[2] >> 1} << 15 | int64_t{b[3]} << 7 |
         (b[4] >> 1);
}

bool PSPesPacket::Parse(const uint8_t* data, uint32_t size, bool requireMpeg2Marker) {
  Reset();
  // Nine bytes are needed whatever the stream id, since the flags and the header length are read
  // before the ids are told apart.
  if (size < 9) return Conclude(SPL::ParseResult::kIncomplete);
  if (data[0] != 0 || data[1] != 0 || data[2] != 1 || data[3] < kStreamMapId || data[3] == 0xFF) return false;
  stream_id = data[3];
  PES_packet_length = static_cast<uint16_t>(data[4] << 8 | data[5]);
  pesFlags = {data[6], data[7]};
  PES_header_data_length = data[8];
  if (stream_id == kPrivateStream2) {
    if (size > 6) subStreamId = data[6];
    return Conclude(SPL::ParseResult::kValid);
  }
  if (stream_id == kPaddingStream) return Conclude(SPL::ParseResult::kValid);
  if ((data[6] >> 6) != 2 && requireMpeg2Marker) return false;
  if (stream_id == kPrivateStream1 && size > GetHeaderSize()) subStreamId = data[GetHeaderSize()];
  if (PTS_DTS_flags() == 2) {
    if (size < 14) return Conclude(SPL::ParseResult::kIncomplete);
    std::copy(data + 9, data + 14, ptsBytes.begin());
  } else if (PTS_DTS_flags() == 3) {
    if (size < 19) return Conclude(SPL::ParseResult::kIncomplete);
    std::copy(data + 9, data + 14, ptsBytes.begin());
    std::copy(data + 14, data + 19, dtsBytes.begin());
  }
  if (size < GetHeaderSize()) return Conclude(SPL::ParseResult::kIncomplete);
  // The sub-stream id of private_stream_1 is the first payload byte: a packet that has one waits for it, or its
  // id would depend on where the input was cut.
  const bool hasPayload = PES_packet_length == 0 || GetPacketSize() > GetHeaderSize();
  // With PES_header_data_length 5 the header takes 14 bytes. Given exactly 14, a packet length of
  // 8 means no payload and the header is valid; a length of 9 waits for one more byte.
  if (stream_id == kPrivateStream1 && hasPayload && size == GetHeaderSize())
    return Conclude(SPL::ParseResult::kIncomplete);
  return Conclude(SPL::ParseResult::kValid);
}

void PSHdrSysPack::Reset() {
  TSTable::Reset();
  streams.clear();
}

bool PSHdrSysPack::Parse(const uint8_t* data, uint32_t size) {
  // Both flags go first, so that an earlier outcome cannot stand for this one.
  Reset();
  if (size < 12) return Conclude(SPL::ParseResult::kIncomplete);
  if (!IsStartCode(data, kSystemHeaderStart)) return false;
  SPL::BitstreamReader bits(false);
  bits.SetData(data + 4, size - 4);
  header_length = static_cast<uint16_t>(bits.ReadBits(16));
  // header_length counts from byte 6, hence the six added.
  if (size < header_length + 6u) return Conclude(SPL::ParseResult::kIncomplete);
  if (!bits.ReadBits(1)) return false;
  rate_bound = bits.ReadBits(22);
  // One unit is 50 bytes, or 400 bits, per second; the largest 22-bit value still fits in 32 bits.
  rateBitsPerSecond = rate_bound * 400;
  if (!bits.ReadBits(1)) return false;
  audio_bound = static_cast<uint8_t>(bits.ReadBits(6));
  fixed_flag = static_cast<uint8_t>(bits.ReadBits(1));
  CSPS_flag = static_cast<uint8_t>(bits.ReadBits(1));
  system_audio_lock_flag = static_cast<uint8_t>(bits.ReadBits(1));
  system_video_lock_flag = static_cast<uint8_t>(bits.ReadBits(1));
  if (!bits.ReadBits(1)) return false;
  video_bound = static_cast<uint8_t>(bits.ReadBits(5));
  packet_rate_restriction_flag = static_cast<uint8_t>(bits.ReadBits(1));
  bits.SkipBits(7);
  // The entries run while the next bit is 1 (ISO/IEC 13818-1 Table 2-34); the next start code ends them.
  while (bits.PeekBits(1) == 1) {
    if (bits.error()) return Conclude(SPL::ParseResult::kIncomplete);
    EntryPSTD entry;
    entry.stream_id = static_cast<uint8_t>(bits.ReadBits(8));
    // A read past the end must count as incomplete and not as a refusal, or a cut in the input
    // would lose the header.
    if (bits.ReadBits(2) != 3) return bits.error() ? Conclude(SPL::ParseResult::kIncomplete) : false;
    entry.P_STD_buffer_bound_scale = static_cast<uint8_t>(bits.ReadBits(1));
    entry.P_STD_buffer_size_bound = static_cast<uint16_t>(bits.ReadBits(13));
    if (bits.error()) return Conclude(SPL::ParseResult::kIncomplete);
    streams.push_back(entry);
  }
  return Conclude(SPL::ParseResult::kValid);
}

void PSMap::Reset() {
  TSTable::Reset();
  streams.clear();
  programStreamInfo.clear();
}

bool PSMap::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < 6) return Conclude(SPL::ParseResult::kIncomplete);
  if (!IsStartCode(data, kStreamMapId)) return false;
  const uint32_t length = static_cast<uint32_t>(data[4] << 8 | data[5]);
  // Ten is the smallest length: two bytes of version fields, two for each of the two loop lengths
  // and four for the CRC_32. The lower limit also keeps length - 6 from wrapping.
  if (length > kMaxLength || length < 10) return false;
  if (length > size - 6) return Conclude(SPL::ParseResult::kIncomplete);
  // The CRC covers the start code and the length field too, so the check starts at `data` and
  // needs the whole map.
  if (!SPL_TS::Crc32Mpeg2Check(data, length + 6)) return false;
  section_length = static_cast<uint16_t>(length);
  SPL::BitstreamReader bits(false);
  bits.SetData(data + 6, length);
  current_next_indicator = static_cast<uint8_t>(bits.ReadBits(1));
  bits.SkipBits(2);
  version_number = static_cast<uint8_t>(bits.ReadBits(5));
  bits.SkipBits(7);
  if (!bits.ReadBits(1)) return false;
  program_stream_info_length = static_cast<uint16_t>(bits.ReadBits(16));
  // The second loop length sits right behind these descriptors, so the bound must hold before it
  // is read.
  if (program_stream_info_length > length - 6 || program_stream_info_length > size - 16) return false;
  programStreamInfo.assign(data + 10, data + 10 + program_stream_info_length);
  elementary_stream_map_length =
      static_cast<uint16_t>(data[10 + program_stream_info_length] << 8 | data[11 + program_stream_info_length]);
  // The two loops and the fixed fields must leave room for the CRC_32.
  if (program_stream_info_length + elementary_stream_map_length + 10u > length) return false;
  const uint8_t* entry = data + 12 + program_stream_info_length;
  const uint8_t* end = entry + elementary_stream_map_length;
  // Each turn needs the four fixed bytes, and checking `info` against the rest keeps `entry` from
  // passing `end`. Up to three bytes left over are ignored.
  while (end - entry >= 4) {
    const uint32_t info = static_cast<uint32_t>(entry[2] << 8 | entry[3]);
    if (info > static_cast<uint32_t>(end - entry - 4)) return false;
    EntryPSMap map;
    map.stream_type = entry[0];
    map.elementary_stream_id = entry[1];
    map.SetHeaderBytes(entry, 4);
    map.SetDescriptorBytes(entry + 4, info);
    streams.push_back(std::move(map));
    entry += 4 + info;
  }
  return Conclude(SPL::ParseResult::kValid);
}

}  // namespace SPL_PS
