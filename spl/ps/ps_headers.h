// The headers of MPEG-2 program streams (ISO/IEC 13818-1 2.5.3 and 2.4.3.6): pack header, PES packet header,
// system header and program stream map.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "spl/core/header.h"
#include "spl/ts/psi_table.h"

namespace SPL_PS {

inline constexpr uint8_t kProgramEnd = 0xB9;  // MPEG_program_end_code
inline constexpr uint8_t kPackStart = 0xBA;
inline constexpr uint8_t kSystemHeaderStart = 0xBB;
// Also the lower limit of the PES stream ids: PSPesPacket::Parse takes 0xBC to 0xFE, which keeps
// pack and system headers out.
inline constexpr uint8_t kStreamMapId = 0xBC;
inline constexpr uint8_t kPrivateStream1 = 0xBD;
inline constexpr uint8_t kPaddingStream = 0xBE;
inline constexpr uint8_t kPrivateStream2 = 0xBF;

class PSPackHeader : public SPL::BaseHeaderSimple {
 public:
  // MPEG-2 layout only.
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  int64_t system_clock_reference_base = 0;  // 90 kHz
  uint16_t system_clock_reference_extension = 0;
  uint32_t program_mux_rate = 0;  // units of 50 bytes per second
};

class PSPesPacket : public SPL::BaseHeaderSimple {
 public:
  // With `requireMpeg2Marker`, a header without the 10 marker of the MPEG-2 layout is refused.
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size, bool requireMpeg2Marker = true);
  void Reset() override;

  uint32_t GetHeaderSize() const;
  uint32_t GetPacketSize() const;  // 0 when the length is not given
  // The top two bits of the second flag byte: 0x80 gives 2 (PTS), 0xC0 gives 3 (PTS and DTS).
  uint8_t PTS_DTS_flags() const { return pesFlags[1] >> 6; }
  bool HasPTS() const;
  int64_t GetPTS() const;  // 33 bits, 90 kHz

  // Bytes 6 and 7 as read; for private_stream_2 and padding they are payload and not flags.
  std::array<uint8_t, 2> pesFlags{};
  // Counts the bytes after itself, so the payload usually starts at this value plus 9.
  uint8_t PES_header_data_length = 0;
  // Raw, marker bits included; zero unless the flags announce a PTS.
  std::array<uint8_t, 5> ptsBytes{};
  std::array<uint8_t, 5> dtsBytes{};
  uint8_t stream_id = 0;
  uint16_t PES_packet_length = 0;
  // First payload byte of private_stream_1 or private_stream_2, otherwise 0.
  uint8_t subStreamId = 0;
};

class PSHdrSysPack : public SPL_TS::TSTable {
 public:
  class EntryPSTD : public SPL_TS::TSTableEntry {
   public:
    void Reset() override {
      TSTableEntry::Reset();
      stream_id = 0;
    }
    uint32_t GetSize() const override { return 3; }
    uint16_t GetKey1() const override { return stream_id; }

    uint8_t stream_id = 0;
    // Chooses the unit of the size bound, 128 bytes for 0 and 1024 for 1: a bound of 232 with
    // scale 1 is 237568 bytes.
    uint8_t P_STD_buffer_bound_scale = 0;
    uint16_t P_STD_buffer_size_bound = 0;
  };

  void Reset() override;
  // A call through the base class runs the full parse, which wants the start code at the front.
  [[nodiscard]] bool ParseSectionHeader(const uint8_t* data, uint32_t size) override { return Parse(data, size); }
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  uint16_t header_length = 0;
  uint32_t rate_bound = 0;
  uint32_t rateBitsPerSecond = 0;
  uint8_t audio_bound = 0;
  uint8_t fixed_flag = 0;
  uint8_t CSPS_flag = 0;
  uint8_t system_audio_lock_flag = 0;
  uint8_t system_video_lock_flag = 0;
  uint8_t video_bound = 0;
  uint8_t packet_rate_restriction_flag = 0;
  // Filled by Parse in stream order; the base class's FindEntry searches `entries` and not this
  // list.
  std::vector<EntryPSTD> streams;
};

class PSMap : public SPL_TS::TSTable {
 public:
  // Limit on the length field, which leaves out the first six bytes, so a whole map takes at most
  // 1024.
  static constexpr uint32_t kMaxLength = 1018;

  class EntryPSMap : public SPL_TS::TSTableEntry {
   public:
    uint32_t GetSize() const override { return 4 + static_cast<uint32_t>(descriptorBytes.size()); }
    uint16_t GetKey1() const override { return elementary_stream_id; }
    // Zero makes the lookups of TSTable match on the elementary stream id alone.
    uint16_t GetKey2() const override { return 0; }

    uint8_t stream_type = 0;
    uint8_t elementary_stream_id = 0;
  };

  void Reset() override;
  [[nodiscard]] bool ParseSectionHeader(const uint8_t* data, uint32_t size) override { return Parse(data, size); }
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  uint16_t program_stream_info_length = 0;
  uint16_t elementary_stream_map_length = 0;
  qva::Bytes programStreamInfo;  // the program_stream_info descriptors, not parsed
  std::vector<EntryPSMap> streams;
};

}  // namespace SPL_PS
