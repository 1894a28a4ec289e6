// A raw H.264 Annex B file read as a container of one title with one video stream: the stream format and the AVC
// decoder configuration record from its first parameter sets, and one access unit per block with 4-byte lengths
// in place of start codes, timed by picture order count (ISO/IEC 14496-10 8.2.1).
#pragma once

#include <cstdint>
#include <vector>

#include "container/module_interface.h"
#include "container/stream_formats.h"
#include "spl/h264/h264_parameter_sets.h"
#include "spl/h264/h264_picture_order.h"
#include "util/byte_order.h"
#include "util/file.h"

namespace qva::elementary {

class AvcReader {
 public:
  static constexpr uint32_t kWindowBytes = 10'000'000;

  AvcReader(utilFile* file, uint64_t size) : file_(file), file_size_(size) {}
  ~AvcReader() { Close(); }
  AvcReader(const AvcReader&) = delete;
  AvcReader& operator=(const AvcReader&) = delete;

  int32_t Close();
  // Finds the parameter sets, derives the stream properties and rewinds.
  int32_t SelectTitle();
  // Back to the first byte, with the picture order state reset.
  void Rewind();
  int32_t ReadAccessUnit(ContainerBlock& block);

  int32_t FillFormat(VideoStreamFormat& format) const;
  // AVCDecoderConfigurationRecord, ISO/IEC 14496-15 5.2.4.1.
  Bytes DecoderConfiguration() const;

  bool active = false;
  bool title_selected() const { return title_selected_; }
  uint64_t file_size() const { return file_size_; }
  uint64_t file_position() const { return window_offset_ + position_; }
  const Bytes& sps_nal() const { return sps_nal_; }
  const Bytes& pps_nal() const { return pps_nal_; }

 private:
  struct Nal {
    const uint8_t* data = nullptr;  // the header byte
    uint32_t size = 0;
    uint32_t advance = 0;  // start code, leading zeros and the unit
  };
  int32_t Fill();
  // The NAL unit at the read position; QVA_ERR_END_OF_STREAM when only zeros remain.
  int32_t NextNal(Nal& nal);

  utilFile* file_;
  uint64_t file_size_;
  std::vector<uint8_t> window_;
  uint64_t window_offset_ = 0;
  uint32_t fill_ = 0;
  uint32_t position_ = 0;
  bool title_selected_ = false;
  uint32_t pictures_ = 0;

  SPL_H264::H264HdrSeqParSet sps_;
  SPL_H264::H264HdrPictParSet pps_;
  Bytes sps_nal_, pps_nal_;
  uint32_t coded_width_ = 0, coded_height_ = 0;
  uint32_t rate_ = 0, time_scale_ = 0, units_per_tick_ = 0;

  SPL_H264::H264StateSlices order_;
  int64_t base_ = 0;
  int64_t largest_ = -2;
  bool first_idr_ = true;
};

}  // namespace qva::elementary
