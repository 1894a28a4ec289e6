/*
 * Finds SBR data by parsing a frame's elements just far enough to know where each one ends.
 * WalkAdtsFrame reads the header, picks the band table and hands the bit reader to
 * RawDataBlockWalk, whose Run loop dispatches on the element id. All steps share that one reader
 * and consume bits in stream order, so a field skipped by the wrong length puts everything after
 * it out of step. Within a channel, the section codebooks decide which bands have scale factors
 * and spectral codewords. Running dry is remembered by the reader, so steps that return nothing
 * still end the walk.
 */
#include "mux/consumers/aac_sbr_probe.h"

#include <algorithm>
#include <array>
#include <span>

#include "mux/consumers/aac_band_tables.h"
#include "mux/consumers/aac_huffman_tables.h"

namespace qva {
namespace {

// ISO/IEC 14496-3 4.5.2.1, syntactic elements of raw_data_block.
enum ElementId : uint32_t {
  kIdSce = 0,
  kIdCpe = 1,
  kIdCce = 2,
  kIdLfe = 3,
  kIdDse = 4,
  kIdPce = 5,
  kIdFil = 6,
  kIdEnd = 7,
  // Outside the 3-bit id range, so it can't equal an id read from the stream; it stands for "no
  // element yet".
  kIdNone = 8,
};

// The ADTS profile field holds these values minus one.
enum ObjectType : uint32_t { kAacMain = 1, kAacLc = 2, kAacSsr = 3, kAacLtp = 4 };

constexpr uint32_t kEightShortSequence = 2;
constexpr uint32_t kZeroBook = 0;
constexpr uint32_t kEscBook = 11;
constexpr uint32_t kReservedBook = 12;
constexpr uint32_t kNoiseBook = 13;
constexpr uint32_t kIntensityBook2 = 14;
constexpr uint32_t kIntensityBook = 15;
constexpr uint32_t kExtSbrData = 13;
constexpr uint32_t kExtSbrDataCrc = 14;
constexpr uint32_t kMaxLtpLongBands = 40;
constexpr int kScaleFactorOffset = 60;
// A higher index means a lower rate, so this lowest index is the highest rate walked.
constexpr uint32_t kLowestProbedRateIndex = 6;  // 24000 Hz
constexpr uint32_t kMaxSbrPayload = 128;

// MSB-first reader over one frame; past the end it reads zero bits and remembers that it ran dry.
class AacBits {
 public:
  AacBits(const uint8_t* data, size_t size) : data_(data), size_bits_(size * 8) {}
  uint32_t Read(uint32_t n) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < n; ++i) value = (value << 1) | Bit();
    return value;
  }
  // Takes the bit at pos_ from the top of its byte down: position 10 is byte 1, shifted right by
  // 5. Past the end the position still advances, and the overrun flag is never cleared.
  uint32_t Bit() {
    if (pos_ >= size_bits_) {
      overrun_ = true;
      ++pos_;
      return 0;
    }
    const uint32_t bit = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
    ++pos_;
    return bit;
  }
  // May move past the end without touching the data; only the flag records it.
  void Skip(size_t n) {
    pos_ += n;
    if (pos_ > size_bits_) overrun_ = true;
  }
  // Position 13 skips 3 bits to 16, while 16 stays put thanks to the outer mask. Alignment counts
  // from the frame's first byte, which suits the block too because the header before it is whole
  // bytes.
  void ByteAlign() { Skip((8 - (pos_ & 7)) & 7); }
  [[nodiscard]] bool overrun() const { return overrun_; }
  [[nodiscard]] size_t position() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_bits_;
  size_t pos_ = 0;
  bool overrun_ = false;
};

// Codebook layout of ISO/IEC 14496-3 4.6.3.2: values per codeword, digit base, digit offset.
struct SpectralBook {
  uint32_t dimension;
  uint32_t base;
  int32_t offset;
};
constexpr std::array<SpectralBook, 12> kBookShapes = {{
    {0, 0, 0},
    {4, 3, 1},
    {4, 3, 1},
    {4, 3, 0},
    {4, 3, 0},
    {2, 9, 4},
    {2, 9, 4},
    {2, 8, 0},
    {2, 8, 0},
    {2, 13, 0},
    {2, 13, 0},
    {2, 17, 0},
}};

// Matches one codeword bit by bit; -1 when the bits fit none (only possible past the end).
int DecodeHuffman(AacBits& bits, std::span<const aac::HuffmanCode> book) {
  uint32_t code = 0;
  uint32_t length = 0;
  size_t entry = 0;
  while (entry < book.size()) {
    code = (code << 1) | bits.Bit();
    ++length;
    for (; entry < book.size() && book[entry].length == length; ++entry)
      if (book[entry].code == code) return book[entry].index;
    if (bits.overrun()) return -1;
  }
  return -1;
}

// Window and band layout of one channel, or of both channels of a pair with a common window. Once
// ReadIcsInfo succeeds, max_sfb is at most num_swb, so offsets[sfb + 1] is valid for every sfb
// below max_sfb.
struct IcsInfo {
  uint32_t window_sequence = 0;
  uint32_t max_sfb = 0;
  uint32_t num_swb = 0;
  std::span<const uint16_t> offsets;
  uint32_t num_window_groups = 1;
  std::array<uint32_t, 8> window_group_length = {1};
  [[nodiscard]] bool Short() const { return window_sequence == kEightShortSequence; }
  [[nodiscard]] uint32_t NumWindows() const { return Short() ? 8 : 1; }
};

// Walks one raw_data_block. Each step answers false when the walk must end.
class RawDataBlockWalk {
 public:
  RawDataBlockWalk(AacBits& bits, uint32_t object_type, const aac::BandTable& bands)
      : bits_(bits), object_type_(object_type), bands_(bands) {}

  AacWalk Run() {
    AacWalk walk;
    walk.probed = true;
    uint32_t previous = kIdNone;
    while (!bits_.overrun()) {
      const uint32_t id = bits_.Read(3);
      // An id cut off by the end of the frame is padded with zeros and would pass for a real
      // element.
      if (bits_.overrun()) break;
      if (id == kIdEnd) {
        walk.reached_end = true;
        walk.end_bit = bits_.position();
        break;
      }
      bool ok = true;
      switch (id) {
        case kIdSce:
        case kIdLfe:
          bits_.Read(4);
          ok = ChannelStream(false, false);
          break;
        case kIdCpe: ok = ChannelPair(); break;
        case kIdDse: ok = DataStream(); break;
        case kIdPce: ok = ProgramConfig(); break;
        case kIdFil: ok = Fill(previous, &walk.sbr); break;
        default: ok = false;  // a coupling channel element is not walked
      }
      if (!ok || bits_.overrun()) break;
      // Fill looks at the element directly before it, so this must also be updated after elements
      // that carry no audio.
      previous = id;
    }
    return walk;
  }

 private:
  bool ReadIcsInfo(IcsInfo& ics, bool common_window) {
    if (bits_.Bit()) return false;  // ics_reserved_bit
    ics.window_sequence = bits_.Read(2);
    bits_.Read(1);  // window_shape
    if (ics.Short()) {
      ics.max_sfb = bits_.Read(4);
      const uint32_t grouping = bits_.Read(7);
      ics.num_window_groups = 1;
      ics.window_group_length = {1};
      // The top bit belongs to window 1, and a set bit joins a window to the group before it.
      // Grouping 1101101 gives groups of 3, 3 and 2 windows; seven zeros give eight groups of 1,
      // which just fills the array.
      for (int w = 6; w >= 0; --w) {
        if ((grouping >> w) & 1) {
          ++ics.window_group_length[ics.num_window_groups - 1];
        } else {
          ics.window_group_length[ics.num_window_groups++] = 1;
        }
      }
      ics.offsets = bands_.short_offsets;
    } else {
      ics.max_sfb = bits_.Read(6);
      ics.num_window_groups = 1;
      ics.window_group_length = {1};
      ics.offsets = bands_.long_offsets;
      if (bits_.Bit()) {  // predictor_data_present
        if (object_type_ == kAacMain) {
          if (bits_.Bit()) {
            const uint32_t group = bits_.Read(5);
            if (group == 0 || group == 31) return false;
          }
          bits_.Skip(std::min<uint32_t>(ics.max_sfb, bands_.pred_sfb_max));
        } else if (object_type_ == kAacLtp) {
          if (bits_.Bit()) SkipLtpData(ics);
          // With a common window the second channel's LTP flag and data follow here, since that
          // channel reads no ics_info of its own.
          if (common_window && bits_.Bit()) SkipLtpData(ics);
        } else {
          return false;  // no prediction in AAC LC or SSR
        }
      }
    }
    ics.num_swb = static_cast<uint32_t>(ics.offsets.size() - 1);
    // Later steps index the offsets and the 64 books per group by band without a check of their
    // own, so a larger max_sfb has to be refused here.
    return ics.max_sfb <= ics.num_swb;
  }

  void SkipLtpData(const IcsInfo& ics) {
    bits_.Skip(11 + 3);  // ltp_lag, ltp_coef
    bits_.Skip(std::min(ics.max_sfb, kMaxLtpLongBands));
  }

  // Section codebooks per window group and band.
  using BandBooks = std::array<std::array<uint8_t, 64>, 8>;

  bool SectionData(const IcsInfo& ics, bool second_of_pair, BandBooks& books) {
    const uint32_t length_bits = ics.Short() ? 3 : 5;
    // The all-ones value means "add this and read on": with 5 bits, 31 followed by 4 gives a
    // section of 35 bands.
    const uint32_t escape = (1u << length_bits) - 1;
    for (uint32_t g = 0; g < ics.num_window_groups; ++g) {
      uint32_t k = 0;
      while (k < ics.max_sfb) {
        const uint32_t book = bits_.Read(4);
        if (book == kReservedBook) return false;
        if ((book == kIntensityBook || book == kIntensityBook2) && !second_of_pair) return false;
        uint32_t length = 0;
        uint32_t increment = 0;
        while ((increment = bits_.Read(length_bits)) == escape && !bits_.overrun()) length += escape;
        length += increment;
        // A zero length would make no progress, and a section past max_sfb would write beyond the
        // coded bands.
        if (bits_.overrun() || length == 0 || k + length > ics.max_sfb) return false;
        for (uint32_t sfb = k; sfb < k + length; ++sfb) books[g][sfb] = static_cast<uint8_t>(book);
        k += length;
      }
    }
    return true;
  }

  // Scale factors are coded as differences from the previous one, starting at global_gain. Index
  // 60 means no change: from 100, an index of 58 leads to 98. The sum is tracked only to reject
  // streams that leave 0 to 255.
  bool ScaleFactorData(const IcsInfo& ics, const BandBooks& books, uint32_t global_gain) {
    int scale_factor = static_cast<int>(global_gain);
    bool noise_pcm = true;
    for (uint32_t g = 0; g < ics.num_window_groups; ++g) {
      for (uint32_t sfb = 0; sfb < ics.max_sfb; ++sfb) {
        const uint32_t book = books[g][sfb];
        if (book == kZeroBook) continue;
        // Only the first noise band of the channel, across all groups, has a plain 9-bit value;
        // later ones are Huffman-coded.
        if (book == kNoiseBook && noise_pcm) {
          noise_pcm = false;
          bits_.Read(9);
          continue;
        }
        const int index = DecodeHuffman(bits_, aac::kScaleFactorBook);
        if (index < 0) return false;
        // Noise and intensity bands use up a codeword, but run on counters of their own and must
        // not move the scale factor.
        if (book == kNoiseBook || book == kIntensityBook || book == kIntensityBook2) continue;
        scale_factor += index - kScaleFactorOffset;
        if (scale_factor < 0 || scale_factor > 255) return false;
      }
    }
    return true;
  }

  bool PulseData(const IcsInfo& ics) {
    if (ics.Short()) return false;
    const uint32_t pulses = bits_.Read(2) + 1;
    bits_.Read(6);  // pulse_start_sfb
    bits_.Skip(pulses * (5 + 4));
    return true;
  }

  void TnsData(const IcsInfo& ics) {
    const bool short_windows = ics.Short();
    for (uint32_t w = 0; w < ics.NumWindows(); ++w) {
      const uint32_t filters = bits_.Read(short_windows ? 1 : 2);
      if (filters == 0) continue;
      const uint32_t coef_res = bits_.Read(1);
      for (uint32_t f = 0; f < filters; ++f) {
        bits_.Read(short_windows ? 4 : 6);  // length
        const uint32_t order = bits_.Read(short_windows ? 3 : 5);
        if (order == 0) continue;
        bits_.Read(1);  // direction
        const uint32_t compress = bits_.Read(1);
        // Each coefficient takes 3 or 4 bits, one less when compressed: order 12 with coef_res 1
        // and no compression skips 48 bits.
        bits_.Skip(size_t{order} * (coef_res + 3 - compress));
      }
    }
  }

  bool SpectralData(const IcsInfo& ics, const BandBooks& books) {
    for (uint32_t g = 0; g < ics.num_window_groups; ++g) {
      for (uint32_t sfb = 0; sfb < ics.max_sfb; ++sfb) {
        const uint32_t book = books[g][sfb];
        // Zero, noise and intensity bands have no spectral codewords. This also keeps the index
        // within kBookShapes and avoids the entry with dimension 0, with which the loop below
        // would not advance.
        if (book == kZeroBook || book > kEscBook) continue;
        const SpectralBook& shape = kBookShapes[book];
        // The windows of a group are coded together, band by band. At 24000 Hz, short band 8 spans
        // 36 to 44, so a group of 3 windows has 24 values, or 6 codewords of 4.
        const uint32_t width = (ics.offsets[sfb + 1] - ics.offsets[sfb]) * ics.window_group_length[g];
        for (uint32_t k = 0; k < width; k += shape.dimension)
          if (!SpectralCodeword(book, shape)) return false;
      }
    }
    return true;
  }

  // The values themselves don't matter, but they tell how many sign and escape bits follow. The
  // index is a number in the book's base with the last value as its lowest digit: in book 11, 275
  // = 16 * 17 + 3 gives 16 and 3, so two sign bits follow and then one escape for the 16.
  bool SpectralCodeword(uint32_t book, const SpectralBook& shape) {
    int index = DecodeHuffman(bits_, aac::kSpectralBooks[book]);
    if (index < 0) return false;
    std::array<int32_t, 4> values{};
    for (int d = static_cast<int>(shape.dimension) - 1; d >= 0; --d) {
      values[d] = index % static_cast<int>(shape.base) - shape.offset;
      index /= static_cast<int>(shape.base);
    }
    if (shape.offset != 0) return true;  // signed book: no sign bits
    for (uint32_t d = 0; d < shape.dimension; ++d)
      if (values[d] != 0) bits_.Read(1);
    if (book != kEscBook) return true;
    for (uint32_t d = 0; d < shape.dimension; ++d) {
      if (values[d] != 16) continue;
      uint32_t prefix = 0;
      // An escape is a run of ones, a zero, then 4 bits more than there were ones: 110 is followed
      // by 6 bits.
      while (bits_.Bit()) {
        if (++prefix > 8 || bits_.overrun()) return false;
      }
      bits_.Skip(prefix + 4);
    }
    return true;
  }

  // `shared` is read only when common_window is set, so it may stay null otherwise. Sections must
  // come first, because scale factors and spectrum are laid out by the books they fill in.
  bool ChannelStream(bool common_window, bool second_of_pair, const IcsInfo* shared = nullptr) {
    const uint32_t global_gain = bits_.Read(8);
    IcsInfo ics;
    if (common_window) {
      ics = *shared;
    } else if (!ReadIcsInfo(ics, false)) {
      return false;
    }
    BandBooks books{};
    if (!SectionData(ics, second_of_pair, books)) return false;
    if (!ScaleFactorData(ics, books, global_gain)) return false;
    if (bits_.Bit() && !PulseData(ics)) return false;
    if (bits_.Bit()) TnsData(ics);
    if (bits_.Bit()) return false;  // gain control data (AAC SSR) is not walked
    return SpectralData(ics, books);
  }

  bool ChannelPair() {
    bits_.Read(4);  // element_instance_tag
    const bool common_window = bits_.Bit();
    IcsInfo shared;
    if (common_window) {
      if (!ReadIcsInfo(shared, true)) return false;
      const uint32_t ms_mask_present = bits_.Read(2);
      if (ms_mask_present == 3) return false;
      // Value 1 sends one flag per group and band; 0 and 2 send none.
      if (ms_mask_present == 1) bits_.Skip(size_t{shared.num_window_groups} * shared.max_sfb);
    }
    return ChannelStream(common_window, false, &shared) && ChannelStream(common_window, true, &shared);
  }

  bool DataStream() {
    bits_.Read(4);
    const bool align = bits_.Bit();
    uint32_t count = bits_.Read(8);
    // The second byte is added to 255, so the count reaches at most 510 bytes.
    if (count == 255) count += bits_.Read(8);
    if (align) bits_.ByteAlign();
    bits_.Skip(size_t{count} * 8);
    return true;
  }

  bool ProgramConfig() {
    bits_.Read(4 + 2 + 4);  // element_instance_tag, object_type, sampling_frequency_index
    const uint32_t front = bits_.Read(4);
    const uint32_t side = bits_.Read(4);
    const uint32_t back = bits_.Read(4);
    const uint32_t lfe = bits_.Read(2);
    const uint32_t assoc = bits_.Read(3);
    const uint32_t coupling = bits_.Read(4);
    if (bits_.Bit()) bits_.Read(4);  // mono_mixdown
    if (bits_.Bit()) bits_.Read(4);  // stereo_mixdown
    if (bits_.Bit()) bits_.Read(3);  // matrix_mixdown_idx, pseudo_surround_enable
    // Front, side, back and coupling entries take 5 bits each, LFE and associated data entries 4.
    bits_.Skip(size_t{front + side + back} * 5 + size_t{lfe + assoc} * 4 + size_t{coupling} * 5);
    bits_.ByteAlign();
    bits_.Skip(size_t{bits_.Read(8)} * 8);
    return true;
  }

  bool Fill(uint32_t previous, bool* sbr) {
    uint32_t count = bits_.Read(4);
    // An escape byte of 20 gives 15 + 20 - 1 = 34 bytes.
    if (count == 15) count += bits_.Read(8) - 1;
    // Must return before the type is read: an empty element has no type bits, and the skip below
    // would wrap around.
    if (count == 0) return true;
    const uint32_t type = bits_.Read(4);
    if ((previous == kIdSce || previous == kIdCpe) && (type == kExtSbrData || type == kExtSbrDataCrc) &&
        count < kMaxSbrPayload) {
      *sbr = true;  // the SBR payload itself is not interpreted
    }
    // The 4 type bits are part of the counted payload.
    bits_.Skip(size_t{count} * 8 - 4);
    return true;
  }

  AacBits& bits_;
  uint32_t object_type_;
  const aac::BandTable& bands_;
};

}  // namespace

AacWalk WalkAdtsFrame(const uint8_t* frame, size_t size) {
  AacBits bits(frame, size);
  const uint32_t head = bits.Read(32);
  const uint32_t protection_absent = (head >> 16) & 1;
  const uint32_t profile = (head >> 14) & 3;
  const uint32_t rate_index = (head >> 10) & 15;
  bits.Skip(22 + 2);  // the rest of the header up to and with number_of_raw_data_blocks_in_frame
  if (protection_absent == 0) bits.Skip(16);
  // The default result has `probed` false, which also covers indexes 12 to 15, for which there is
  // no table.
  if (rate_index < kLowestProbedRateIndex || rate_index >= std::size(aac::kBandTables)) return {};
  return RawDataBlockWalk(bits, profile + 1, aac::kBandTables[rate_index]).Run();
}

// False also covers frames that were not walked; callers who need to tell them apart have to look
// at `probed`.
bool AacFrameHasSbr(const uint8_t* frame, size_t size) { return WalkAdtsFrame(frame, size).sbr; }

}  // namespace qva
