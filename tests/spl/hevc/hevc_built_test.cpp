// HEVC syntax built bit by bit: range checks, cut sets, slice segment addresses, SEI and delimiter bytes, and
// the detector's path through parameter sets and access units.
#include <vector>

#include <gtest/gtest.h>

#include "spl/hevc/hevc_detector.h"
#include "spl/hevc/hevc_parameter_sets.h"
#include "spl/hevc/hevc_slice.h"
#include "spl/hevc/hevc_stream.h"
#include "tests/spl/hevc/hevc_events.h"
#include "tests/support/bit_writer.h"

namespace qva::test {
namespace {

using namespace SPL_HEVC;
using SPL::ParseResult;

// Writes the two-byte NAL unit header: a zero bit, six bits of type, six bits of layer id (0 here)
// and three bits of temporal id plus one. Type 32 with the default temporal id gives 0x40 0x01. No
// start code is written here; the finished units get theirs from NalUnit().
BitWriter Header(uint8_t type, uint8_t temporal_id_plus1 = 1) {
  BitWriter w;
  w.Flag(false).Bits(type, 6).Bits(0, 6).Bits(temporal_id_plus1, 3);
  return w;
}

// Appends the 96 bits of the general profile, tier and level, then the sub-layer part. The default
// compatibility word 0x60000000 sets flags 1 and 2 counted from the top bit, and 0b1001 marks the
// source as progressive and frame-only. The 44 zero bits must stay, since the level byte is found
// by position.
void ProfileTierLevel(BitWriter& w, uint8_t profile = 1, uint32_t compatibility = 0x60000000, int sub_layers = 0) {
  w.Bits(0, 2).Flag(false).Bits(profile, 5).Bits(compatibility, 32).Bits(0b1001, 4).Bits(0, 44).Bits(60, 8);
  for (int i = 0; i < sub_layers; ++i) w.Flag(false).Flag(true);  // levels, no profiles
  // The syntax reserves flag pairs for eight sub-layers once there is at least one, so the unused
  // pairs are padded. Two sub-layers write 4 flag bits and 12 padding bits, then two level bytes;
  // with none, the padding is absent as well.
  if (sub_layers > 0) w.Bits(0, 2 * (8 - sub_layers));
  for (int i = 0; i < sub_layers; ++i) w.Bits(90, 8);
}

struct VpsSpec {
  uint8_t profile = 1;
  bool timing_with_hrd = false;
};

// Builds a video parameter set for one layer and one sub-layer. The 0xFFFF is a fixed 16-bit field
// of the syntax that must stand before the profile.
Bytes Vps(const VpsSpec& s = {}) {
  BitWriter w = Header(kNalVps);
  w.Bits(0, 4).Bits(3, 2).Bits(0, 6).Bits(0, 3).Flag(true).Bits(0xFFFF, 16);
  ProfileTierLevel(w, s.profile);
  // The ordering triple is written once because there is a single sub-layer; more sub-layers would
  // need one triple each while the flag before it is set.
  w.Flag(true).Ue(4).Ue(2).Ue(0).Bits(0, 6).Ue(0).Flag(s.timing_with_hrd);
  if (s.timing_with_hrd) {
    w.Bits(1, 32).Bits(25, 32).Flag(false).Ue(1).Ue(0);  // one hrd_parameters(), common information implied
    // Only NAL parameters are present. With the scales 0 and 1, the values in the next statement
    // mean a bit rate of 7812 * 64 = 499968 and a buffer of 15625 * 32 = 500000 bits.
    w.Flag(true).Flag(false).Flag(false).Bits(0, 4).Bits(1, 4).Bits(18, 5).Bits(11, 5).Bits(5, 5);
    // The general fixed-rate flag implies the one for the coded sequence, which is therefore not
    // written. The two zeros after it are the picture duration and the entry count minus one.
    w.Flag(true).Ue(0).Ue(0).Ue(7811).Ue(15624).Flag(false);  // fixed rate, one entry
  }
  w.Flag(false);
  return w.NalUnit();
}

// The defaults describe a small valid set, so each case changes just the field it tests. Callers
// use designated initializers, which must follow declaration order: moving a field here can stop
// the cases from compiling.
struct SpsSpec {
  uint32_t max_sub_layers_minus1 = 0;
  bool nesting = true;
  uint8_t profile = 1;
  uint32_t width = 176, height = 144;
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t lsb_minus4 = 4;
  uint32_t min_cb_minus3 = 0, diff_cb = 3;
  bool scaling_lists = false;
  uint32_t short_term_sets = 0;
  uint32_t negative_pics = 1;
  bool vui = false;
  uint32_t time_scale = 25;
  uint32_t chroma_loc_top = 0;
  uint32_t mv_horizontal = 15, mv_vertical = 15;
};

// Writes the fields in bitstream order without checking them, so that values outside the allowed
// ranges reach the parser. Most are Exp-Golomb codes, and one left out or added shifts everything
// after it.
Bytes Sps(const SpsSpec& s = {}) {
  BitWriter w = Header(kNalSps);
  w.Bits(0, 4).Bits(s.max_sub_layers_minus1, 3).Flag(s.nesting);
  ProfileTierLevel(w, s.profile, 0x60000000, static_cast<int>(s.max_sub_layers_minus1));
  // The default lsb_minus4 of 4 means order counts of 8 bits, the width that Slice() writes. A
  // slice test that changes it here would have to change the width there too.
  w.Ue(0).Ue(1).Ue(s.width).Ue(s.height).Flag(false).Ue(s.bit_depth_luma_minus8).Ue(0).Ue(s.lsb_minus4).Flag(true);
  // One ordering triple per sub-layer, because the flag just written says that they are all
  // present.
  for (uint32_t i = 0; i <= s.max_sub_layers_minus1; ++i) w.Ue(3).Ue(1).Ue(0);
  // The block sizes are logarithms: a minimum of 0 + 3 and a difference of 3 give 2^6 = 64 samples
  // for the largest coding block, and a difference of 4 would give 128.
  w.Ue(s.min_cb_minus3).Ue(s.diff_cb).Ue(0).Ue(3).Ue(0).Ue(0).Flag(s.scaling_lists);
  if (s.scaling_lists) {
    w.Flag(true);
    for (int size_id = 0; size_id < 4; ++size_id) {
      // Size 3 has two matrices where the smaller sizes have six, as these are 4:2:0 streams.
      for (int matrix = 0; matrix < (size_id == 3 ? 2 : 6); ++matrix) {
        w.Flag(true);  // coded lists of 16 or 64 coefficients, with a DC value from size 2 on
        if (size_id > 1) w.Se(8);
        // The coefficients are coded as differences, and the cycle -1, 0, 1 mixes codes of one and
        // three bits, so a parser that skips a wrong number of them loses its place.
        for (int i = 0; i < (size_id == 0 ? 16 : 64); ++i) w.Se(i % 3 - 1);
      }
    }
  }
  w.Flag(false).Flag(true).Flag(false).Ue(s.short_term_sets);
  uint32_t delta_pocs = s.negative_pics;  // NumDeltaPocs of the set before
  for (uint32_t idx = 0; idx < s.short_term_sets; ++idx) {
    if (idx > 0) {
      // Predicted from the set before: one entry more than it has; the last one neither used nor delta.
      w.Flag(true).Flag(false).Ue(0);
      for (uint32_t j = 0; j < delta_pocs; ++j) {
        w.Flag(j % 2 == 0);            // used_by_curr_pic_flag
        if (j % 2 != 0) w.Flag(true);  // use_delta_flag
      }
      w.Flag(false).Flag(false);
      continue;
    }
    // The first set is coded explicitly, with negative entries only. The value i is a distance
    // minus one from the entry before it, so three pictures lie at -1, -3 and -6, all marked as
    // used.
    w.Ue(s.negative_pics).Ue(0);
    for (uint32_t i = 0; i < s.negative_pics; ++i) w.Ue(i).Flag(true);
  }
  w.Flag(false).Flag(true).Flag(true).Flag(s.vui);
  // The VUI comes after the scaling lists and the reference sets, which makes its time scale a
  // good probe: it reads back correctly only if the parser consumed those parts bit for bit.
  if (s.vui) {
    w.Flag(true).Bits(1, 8).Flag(false).Flag(false).Flag(true).Ue(s.chroma_loc_top).Ue(0).Flag(false).Flag(false);
    w.Flag(false).Flag(false).Flag(true).Bits(1, 32).Bits(s.time_scale, 32).Flag(false).Flag(false).Flag(true);
    w.Flag(false).Flag(true).Flag(false).Ue(0).Ue(2).Ue(1).Ue(s.mv_horizontal).Ue(s.mv_vertical);
  }
  w.Flag(false);  // sps_extension_present_flag
  return w.NalUnit();
}

struct PpsSpec {
  uint32_t id = 0;
  int32_t init_qp_minus26 = 0;
  int32_t cr_qp_offset = 0;
  bool dependent_slices = false;
  bool tiles = false;
};

// Builds a picture parameter set that refers to sequence parameter set 0, the identifier that
// Sps() writes.
Bytes Pps(const PpsSpec& s = {}) {
  BitWriter w = Header(kNalPps);
  w.Ue(s.id).Ue(0).Flag(s.dependent_slices).Flag(false).Bits(0, 3).Flag(false).Flag(false).Ue(0).Ue(0);
  w.Se(s.init_qp_minus26).Flag(false).Flag(false).Flag(false).Se(0).Se(s.cr_qp_offset);
  w.Flag(false).Flag(false).Flag(false).Flag(false).Flag(s.tiles).Flag(false);
  // Four columns and two rows with explicit sizes. The last column and the last row are not coded
  // because they take what remains, so three widths and one height follow.
  if (s.tiles) w.Ue(3).Ue(1).Flag(false).Ue(1).Ue(2).Ue(3).Ue(4).Flag(true);
  w.Flag(true).Flag(false).Flag(false).Flag(false).Flag(false);
  return w.NalUnit();
}

// Describes one slice segment. The builder cannot see the parameter sets, so the caller must keep
// address_bits and dependent in line with the SPS and PPS that the parser will use.
struct SliceSpec {
  uint8_t type = 1;
  bool first = true;
  uint32_t pps_id = 0;
  uint32_t lsb = 0;
  uint8_t temporal_id_plus1 = 1;
  bool dependent = false;
  uint32_t address = 0;
  uint32_t address_bits = 4;  // 176 x 144 in 64 x 64 blocks: 3 x 3
};

// Writes the start of a slice segment header, up to the order count, in the conditional order that
// the parser has to follow.
Bytes Slice(const SliceSpec& s) {
  BitWriter w = Header(s.type, s.temporal_id_plus1);
  w.Flag(s.first);
  // Types from 16 up, the random access range for slices, carry no_output_of_prior_pics_flag
  // before the PPS identifier.
  if (s.type >= 16) w.Flag(false);
  w.Ue(s.pps_id);
  if (!s.first) {
    // The flag is written only when it is set. An independent later segment therefore needs a PPS
    // without dependent segments; otherwise the parser would take the first address bit for this
    // flag.
    if (s.dependent) w.Flag(true);
    w.Bits(s.address, static_cast<int>(s.address_bits));
  }
  // A dependent segment inherits type and order count from the independent segment before it, so
  // neither is coded. Random access slices get type 2 (I), the others type 1 (P), and IDR slices
  // have no order count.
  if (!s.dependent) {
    w.Ue(s.type >= 16 ? 2 : 1);
    if (s.type != kNalIdrWRadl && s.type != kNalIdrNLp) w.Bits(s.lsb, 8);
  }
  // Stands in for the rest of the slice, so that the unit does not end right behind the last
  // field.
  w.Bits(0xA5A5, 16);
  return w.NalUnit();
}

// Reduces a parse to one of three outcomes. A fresh header for each call keeps values and flags of
// an earlier case from leaking into the next. The return value of Parse is not enough, as it
// cannot tell incomplete from invalid.
template <class Header>
ParseResult OutcomeOf(const Bytes& bytes) {
  Header header;
  header.Parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return header.IsValid()        ? ParseResult::kValid
         : header.IsIncomplete() ? ParseResult::kIncomplete
                                 : ParseResult::kInvalid;
}

// Tries the values on both sides of the accepted ranges, then checks through fields late in the
// syntax that optional parts were read to their exact end.
TEST(HevcHeaders, RangesOfTheParameterSets) {
  constexpr auto kValid = ParseResult::kValid;
  constexpr auto kInvalid = ParseResult::kInvalid;
  struct Case {
    const char* what;
    ParseResult outcome;
    ParseResult expected;
  };
  // Neighbouring cases often pin a limit: PPS identifier 63 passes and 64 fails, and a motion
  // vector length of 16 passes across but fails down. The outcomes are computed while the vector
  // is built; the loop below names each mismatch.
  const std::vector<Case> cases = {
      {"video parameter set", OutcomeOf<THEVCHdrVPS>(Vps()), kValid},
      {"video parameter set with timing and HRD", OutcomeOf<THEVCHdrVPS>(Vps({.timing_with_hrd = true})), kValid},
      {"profile 4", OutcomeOf<THEVCHdrVPS>(Vps({.profile = 4})), kInvalid},
      {"sequence parameter set", OutcomeOf<THEVCHdrSPS>(Sps()), kValid},
      {"sub-layer levels", OutcomeOf<THEVCHdrSPS>(Sps({.max_sub_layers_minus1 = 2, .nesting = false})), kValid},
      {"one layer without nesting", OutcomeOf<THEVCHdrSPS>(Sps({.nesting = false})), kInvalid},
      {"profile 4 in the SPS", OutcomeOf<THEVCHdrSPS>(Sps({.profile = 4})), kInvalid},
      {"width 0", OutcomeOf<THEVCHdrSPS>(Sps({.width = 0})), kInvalid},
      {"bit depth 14", OutcomeOf<THEVCHdrSPS>(Sps({.bit_depth_luma_minus8 = 6})), kValid},
      {"lsb of 17 bits", OutcomeOf<THEVCHdrSPS>(Sps({.lsb_minus4 = 13})), kInvalid},
      {"coding blocks of 128", OutcomeOf<THEVCHdrSPS>(Sps({.diff_cb = 4})), kInvalid},
      {"scaling lists", OutcomeOf<THEVCHdrSPS>(Sps({.scaling_lists = true})), kValid},
      {"predicted reference sets", OutcomeOf<THEVCHdrSPS>(Sps({.short_term_sets = 3, .negative_pics = 4})), kValid},
      {"65 reference sets", OutcomeOf<THEVCHdrSPS>(Sps({.short_term_sets = 65})), kInvalid},
      {"17 negative pictures", OutcomeOf<THEVCHdrSPS>(Sps({.short_term_sets = 1, .negative_pics = 17})), kInvalid},
      {"VUI", OutcomeOf<THEVCHdrSPS>(Sps({.vui = true})), kValid},
      {"time scale 0", OutcomeOf<THEVCHdrSPS>(Sps({.vui = true, .time_scale = 0})), kInvalid},
      {"chroma location 6", OutcomeOf<THEVCHdrSPS>(Sps({.vui = true, .chroma_loc_top = 6})), kInvalid},
      {"motion vectors 2^16 across", OutcomeOf<THEVCHdrSPS>(Sps({.vui = true, .mv_horizontal = 16})), kValid},
      {"motion vectors 2^16 down", OutcomeOf<THEVCHdrSPS>(Sps({.vui = true, .mv_vertical = 16})), kInvalid},
      {"picture parameter set 63", OutcomeOf<THEVCHdrPPS>(Pps({.id = 63})), kValid},
      {"picture parameter set 64", OutcomeOf<THEVCHdrPPS>(Pps({.id = 64})), kInvalid},
      {"init_qp_minus26 -63", OutcomeOf<THEVCHdrPPS>(Pps({.init_qp_minus26 = -63})), kInvalid},
      {"pps_cr_qp_offset 13", OutcomeOf<THEVCHdrPPS>(Pps({.cr_qp_offset = 13})), kInvalid},
      {"a PPS read as an SPS", OutcomeOf<THEVCHdrSPS>(Pps()), kInvalid},
  };
  for (const Case& c : cases) EXPECT_EQ(c.outcome, c.expected) << c.what;

  // Each predicted set has the entries of the one before it: the VUI after them is read in step.
  THEVCHdrSPS sps;
  const Bytes predicted = Sps({.short_term_sets = 4, .negative_pics = 3, .vui = true, .time_scale = 777});
  ASSERT_TRUE(sps.Parse(predicted.data(), static_cast<uint32_t>(predicted.size())));
  EXPECT_EQ(sps.vui_time_scale, 777u);
  // The same object is parsed again with another time scale, 778 after 777, so a value left over
  // from the first parse cannot pass.
  const Bytes lists = Sps({.scaling_lists = true, .vui = true, .time_scale = 778});
  ASSERT_TRUE(sps.Parse(lists.data(), static_cast<uint32_t>(lists.size())));
  EXPECT_EQ(sps.vui_time_scale, 778u);

  THEVCHdrPPS pps;
  const Bytes tiles = Pps({.tiles = true});
  ASSERT_TRUE(pps.Parse(tiles.data(), static_cast<uint32_t>(tiles.size())));
  EXPECT_EQ(pps.column_width_minus1, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(pps.row_height_minus1, (std::vector<uint32_t>{4}));
  THEVCHdrVPS vps;
  // The buffer size is among the last values of the HRD part, so reading 15624 shows that the
  // fields before it had the right widths. The syntax has no common-information flag for the first
  // HRD; the parser must report it as 1.
  const Bytes timed = Vps({.timing_with_hrd = true});
  ASSERT_TRUE(vps.Parse(timed.data(), static_cast<uint32_t>(timed.size())));
  ASSERT_EQ(vps.hrd_parameters.size(), 1u);
  EXPECT_EQ(vps.hrd_parameters[0].cprms_present_flag, 1);
  EXPECT_EQ(vps.hrd_parameters[0].sub_layers[0].nal_cpb[0].cpb_size_value_minus1, 15624u);
  EXPECT_EQ(vps.vps_time_scale, 25u);
}

TEST(HevcHeaders, NalUnitHeaderAcceptsTemporalLayersAndWaitsForItsBytes) {
  const Bytes layer2 = Slice({.temporal_id_plus1 = 3});
  THEVCHdrNU header;
  ASSERT_TRUE(header.Parse(layer2.data(), static_cast<uint32_t>(layer2.size())));
  EXPECT_EQ(header.TemporalId(), 2);
  EXPECT_EQ(header.start_code_length, 4);
  // The coded temporal id is one higher than the real one, so 3 means layer 2, and 0 is forbidden.
  EXPECT_EQ(OutcomeOf<THEVCHdrNU>(Slice({.temporal_id_plus1 = 0})), ParseResult::kInvalid);
  // The type is the upper seven bits of the first header byte, 0x40 >> 1 = 32. This start code has
  // three bytes, the built units have four, and Parse has to report which it met.
  const Bytes vps = {0x00, 0x00, 0x01, 0x40, 0x01, 0x0C};
  ASSERT_TRUE(header.Parse(vps.data(), 6));
  EXPECT_EQ(header.start_code_length, 3);
  EXPECT_EQ(header.nal_unit_type, 32);
  // A start code without its whole header, at the end of the bytes, waits for them.
  for (const uint32_t size : {4u, 5u}) {
    EXPECT_FALSE(header.Parse(layer2.data(), size));
    EXPECT_TRUE(header.IsIncomplete()) << size;
  }
  // The unit begins 00 00 00 01, so the start code check fails when applied to its very first
  // byte, although Parse accepts the unit.
  EXPECT_FALSE(header.ParseStartCode(layer2.data()));
}

TEST(HevcHeaders, CutSequenceSetIsIncompleteAtEveryLength) {
  const Bytes whole = Sps({.vui = true, .time_scale = 30000});
  THEVCHdrSPS sps;
  ASSERT_TRUE(sps.Parse(whole.data(), static_cast<uint32_t>(whole.size())));
  EXPECT_EQ(sps.vui_time_scale, 30000u);
  // Starts with the bare four-byte start code and ends at two bytes less than the whole. The cut
  // that lacks just the last byte is not tried.
  for (uint32_t size = 4; size + 1 < whole.size(); ++size) {
    // The cut is copied, so the missing bytes do not lie behind it, and an overlong read would
    // leave the vector instead of finding the real data.
    const Bytes cut(whole.begin(), whole.begin() + size);
    EXPECT_EQ(OutcomeOf<THEVCHdrSPS>(cut), ParseResult::kIncomplete) << size;
  }
}

// One slice object serves all the calls, so the order matters: a dependent segment takes its
// values from the segment parsed before it.
TEST(HevcHeaders, SliceSegmentsAgainstTheirParameterSets) {
  HEVCSeqParSetMap sps_map;
  HEVCPictParSetMap pps_map;
  const Bytes sps = Sps();
  const Bytes pps = Pps({.dependent_slices = true});
  ASSERT_TRUE(sps_map[0].Parse(sps.data(), static_cast<uint32_t>(sps.size())));
  ASSERT_TRUE(pps_map[0].Parse(pps.data(), static_cast<uint32_t>(pps.size())));

  THEVCHdrSlice slice;
  const auto parse = [&](const Bytes& bytes) {
    return slice.ParseSlice(bytes.data(), static_cast<uint32_t>(bytes.size()), sps_map, pps_map);
  };
  ASSERT_TRUE(parse(Slice({.lsb = 7})));
  EXPECT_EQ(slice.slice_pic_order_cnt_lsb, 7u);
  EXPECT_EQ(slice.slice_type, 1);
  ASSERT_TRUE(parse(Slice({.first = false, .dependent = true, .address = 3})));
  EXPECT_EQ(slice.slice_segment_address, 3u);
  EXPECT_EQ(slice.slice_pic_order_cnt_lsb, 7u);  // kept from the independent segment
  // An IDR slice codes no order count, so the parser must set it to 0 and not keep the 7 from
  // before.
  ASSERT_TRUE(parse(Slice({.type = kNalIdrWRadl})));
  EXPECT_EQ(slice.slice_pic_order_cnt_lsb, 0u);
  EXPECT_EQ(slice.slice_type, 2);
  ASSERT_TRUE(parse(Slice({.type = kNalRsvIrapVcl22, .lsb = 3})));
  EXPECT_FALSE(parse(Slice({.type = 23})));
  // No PPS has identifier 3. The slice is refused but not incomplete, since more bytes would not
  // help.
  EXPECT_FALSE(parse(Slice({.pps_id = 3})));
  EXPECT_FALSE(slice.IsIncomplete());

  // The address takes as many bits as are needed to number the blocks, with partial blocks rounded
  // up: 1080 / 64 gives 17 rows, and 30 * 17 = 510 fits in 9 bits.
  THEVCHdrSPS big;
  big.log2_min_luma_coding_block_size_minus3 = 0;
  big.log2_diff_max_min_luma_coding_block_size = 3;
  big.pic_width_in_luma_samples = 1920;
  big.pic_height_in_luma_samples = 1080;
  EXPECT_EQ(SliceSegmentAddressBits(big), 9u);  // 30 x 17 blocks
  big.log2_diff_max_min_luma_coding_block_size = 2;
  big.pic_width_in_luma_samples = 3840;
  big.pic_height_in_luma_samples = 2160;
  EXPECT_EQ(SliceSegmentAddressBits(big), 13u);  // 120 x 68 blocks
  // A picture of a single 32 x 32 block has one possible address, which needs no bits.
  big.pic_width_in_luma_samples = big.pic_height_in_luma_samples = 32;
  EXPECT_EQ(SliceSegmentAddressBits(big), 0u);
}

TEST(HevcHeaders, SeiAndDelimiter) {
  Bytes sei = {0x00, 0x00, 0x01, 0x4E, 0x01, 0x05, 0x1A};
  // The message announces 0x1A = 26 bytes, and exactly that many follow; one byte fewer must leave
  // the SEI incomplete.
  sei.resize(sei.size() + 26, 0x44);
  THEVCHdrSEI header;
  ASSERT_TRUE(header.Parse(sei.data(), static_cast<uint32_t>(sei.size())));
  EXPECT_EQ(header.payloadType, 5u);
  EXPECT_EQ(header.payloadSize, 26u);
  EXPECT_FALSE(header.Parse(sei.data(), static_cast<uint32_t>(sei.size() - 1)));
  EXPECT_TRUE(header.IsIncomplete());
  // The next NAL unit in sight ends the SEI however long its message claims to be.
  Bytes ended(sei.begin(), sei.end() - 5);
  Append(ended, Bytes{0x00, 0x00, 0x01, 0x46, 0x01, 0x50});
  EXPECT_TRUE(header.Parse(ended.data(), static_cast<uint32_t>(ended.size())));

  // Types above 254 are coded as a run of 0xFF bytes and a final smaller byte: 255 + 255 + 3 =
  // 513. The header byte 0x50 is type 40, the suffix SEI.
  const Bytes long_type = {0x00, 0x00, 0x01, 0x50, 0x01, 0xFF, 0xFF, 0x03, 0x01, 0x00, 0x80};
  ASSERT_TRUE(header.Parse(long_type.data(), static_cast<uint32_t>(long_type.size())));
  EXPECT_EQ(header.payloadType, 513u);
  EXPECT_EQ(header.nal_unit_type, kNalSuffixSei);
  // 0x52 is type 41, neither kind of SEI, so the parser must refuse it even though the message
  // behind the header is well formed.
  const Bytes other = {0x00, 0x00, 0x01, 0x52, 0x01, 0x05, 0x00, 0x80};
  EXPECT_FALSE(header.Parse(other.data(), static_cast<uint32_t>(other.size())));
  EXPECT_FALSE(header.IsValid());

  const Bytes aud = {0x00, 0x00, 0x01, 0x46, 0x01, 0x50};
  THEVCHdrAUD delimiter;
  // The picture type is in the top three bits of the last byte: 0x50 starts with 010, which is 2.
  ASSERT_TRUE(delimiter.Parse(aud.data(), 6));
  EXPECT_EQ(delimiter.pic_type, 2);
}

Bytes Join(const std::vector<Bytes>& units) {
  Bytes out;
  for (const Bytes& unit : units) Append(out, unit);
  return out;
}

TEST(HevcConsumer, EventsFollowTheParameterSets) {
  // Slices and SEI before the parameter sets give nothing; the states are those of the stream.
  const Bytes sei = {0x00, 0x00, 0x01, 0x4E, 0x01, 0x05, 0x01, 0x00, 0x80};
  // Ten units go in and eight events come out, as the leading slice and SEI have no parameter sets
  // to refer to.
  const Bytes stream = Join({Slice({.type = kNalIdrWRadl}), sei, Vps(), Sps(), Pps(), sei,
                             Slice({.type = kNalIdrWRadl}), Slice({.first = false, .address = 1}),
                             Bytes{0x00, 0x00, 0x01, 0x48, 0x01}, Bytes{0x00, 0x00, 0x01, 0x46, 0x01, 0x50}});
  std::vector<int32_t> states;
  for (const NalEvent& e : HevcEvents(stream)) states.push_back(e.state);
  // An end of sequence (nal_unit_type 36) has an event of its own: the order count restarts after it.
  EXPECT_EQ(states,
            (std::vector<int32_t>{HEVC_VPS, HEVC_SPS, HEVC_PPS, HEVC_SEI, HEVC_SLICE, HEVC_SLICE, HEVC_EOS, HEVC_AUD}));

  // A later set with the same identifier replaces the map entry, which is the event's payload.
  HEVCParserProcessor processor;
  // The two sequence parameter sets share identifier 0 and differ in width, 176 and then 352, so
  // the map must hold the later one once the slice has been reached.
  const Bytes sets = Join({Vps(), Sps(), Pps(), Sps({.width = 352}), Slice({})});
  processor.Process(0, sets.data(), static_cast<uint32_t>(sets.size()), false);
  EXPECT_EQ(processor.GetParserConsumer()->GetSeqParSets().at(0).pic_width_in_luma_samples, 352u);
}

// The detector's state after the buffer, which always ends with a further start code so that every unit
// named is processed.
int32_t DetectorState(const std::vector<Bytes>& units, std::vector<int32_t>* states = nullptr) {
  // The state machine gets pointers to the three stores, so they are declared first and outlive
  // it.
  HEVCVidParSetStore video;
  HEVCSeqParSetStore sequence;
  HEVCPictParSetStore picture;
  DetectorStateMachine machine(&video, &sequence, &picture);
  // Forwards each callback to the real state machine and notes the state it returns, so a test can
  // check the whole path and not just the last state. A local struct cannot use the variables of
  // its function, hence the two pointers.
  struct Tracing : NALConsumer {
    DetectorStateMachine* inner;
    std::vector<int32_t>* states;
    int32_t Note(int32_t s) {
      if (states) states->push_back(s);
      return s;
    }
    int32_t OnSlice(const THEVCHdrSlice& h, const uint8_t* p, uint32_t n) override {
      return Note(inner->OnSlice(h, p, n));
    }
    int32_t OnPPS(const THEVCHdrPPS& h, const uint8_t* p, uint32_t n) override { return Note(inner->OnPPS(h, p, n)); }
    int32_t OnSPS(const THEVCHdrSPS& h, const uint8_t* p, uint32_t n) override { return Note(inner->OnSPS(h, p, n)); }
    int32_t OnVPS(const THEVCHdrVPS& h, const uint8_t* p, uint32_t n) override { return Note(inner->OnVPS(h, p, n)); }
    int32_t OnOtherNAL(const THEVCHdrNU& h, const uint8_t* p, uint32_t n) override {
      return Note(inner->OnOtherNAL(h, p, n));
    }
    int32_t OnInvalid(const uint8_t* p, uint32_t n) override { return Note(inner->OnInvalid(p, n)); }
    bool IsDetected() const override { return inner->IsDetected(); }
  } tracing;
  // Both pointers must be set before the runner starts, as they have no initial value.
  tracing.inner = &machine;
  tracing.states = states;
  SPL_H264::H264Parser scanner;
  HEVCParserNAL runner(&tracing, &scanner);
  NUCreator creator;
  Bytes buffer = Join(units);
  Append(buffer, Bytes{0x00, 0x00, 0x01, 0x46, 0x01});  // a unit that stays unprocessed
  runner.Run(buffer.data(), static_cast<uint32_t>(buffer.size()), creator, false);
  return machine.state();
}

// States 1, 2 and 3 stand for the parameter sets in turn, 4 for a first picture and 5 for the
// point where something after that picture shows it to be complete.
TEST(HevcDetector, StatesThroughParameterSetsAndAccessUnits) {
  const Bytes prefix_sei = {0x00, 0x00, 0x01, 0x4E, 0x01, 0x05, 0x01, 0x00, 0x80};
  const Bytes suffix_sei = {0x00, 0x00, 0x01, 0x50, 0x01, 0x05, 0x01, 0x00, 0x80};
  const Bytes aud = {0x00, 0x00, 0x01, 0x46, 0x01, 0x50};
  const Bytes idr = Slice({.type = kNalIdrWRadl});
  const Bytes idr_second = Slice({.type = kNalIdrWRadl, .first = false, .address = 4});
  std::vector<int32_t> states;
  // The second IDR segment is not the first of its picture, so the state stays at 4; the next
  // slice opens a new picture and leads to 5.
  EXPECT_EQ(DetectorState({Vps(), Sps(), Pps(), idr, idr_second, Slice({.lsb = 1})}, &states), 5);
  EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 4, 4, 5}));
  EXPECT_EQ(DetectorState({Vps(), Sps(), Pps(), prefix_sei, idr, suffix_sei, aud, Slice({.lsb = 1})}), 5);
  // A parameter set after a slice also begins a new access unit, so a repeated VPS completes the
  // picture as a slice would.
  EXPECT_EQ(DetectorState({Vps(), Sps(), Pps(), idr, Vps()}), 5);
  // DetectorState appends to the list, which still holds the path of the first call.
  states.clear();
  // A sequence parameter set with other contents sends the detector back to state 2; it then needs
  // a PPS and pictures again.
  EXPECT_EQ(DetectorState({Vps(), Sps(), Pps(), idr, Sps({.width = 352})}, &states), 2);
  EXPECT_EQ(states.back(), 2);
  EXPECT_EQ(DetectorState({Vps(), Sps(), Pps(), idr, Sps({.width = 352}), Pps(), idr, Slice({.lsb = 1})}), 5);
  EXPECT_EQ(DetectorState({Sps()}), 0);
  // A slice of a higher temporal layer is a slice like any other.
  EXPECT_EQ(DetectorState({Vps(), Sps(), Pps(), idr, Slice({.lsb = 1, .temporal_id_plus1 = 2})}), 5);
  // A temporal id of 0 makes the unit invalid. That throws the detector back to 0, and the good
  // slice after it is not enough to recover.
  EXPECT_EQ(DetectorState({Vps(), Sps(), Pps(), idr, Slice({.temporal_id_plus1 = 0}), Slice({.lsb = 1})}), 0);

  // The last unit of the buffer counts only on the last try.
  const Bytes short_stream = Join({Vps(), Sps(), Pps(), idr, Slice({.lsb = 1})});
  HEVCStreamDescriptor detector;
  // With true, the slice of the second picture stays uncounted because its end is not in sight.
  // With false, the end of the buffer is taken as its end.
  EXPECT_FALSE(detector.Detect(short_stream.data(), static_cast<uint32_t>(short_stream.size()), true));
  EXPECT_FALSE(detector.IsDetected());
  EXPECT_TRUE(detector.Detect(short_stream.data(), static_cast<uint32_t>(short_stream.size()), false));
  EXPECT_TRUE(detector.IsDetected());
  const Bytes one_picture = Join({Vps(), Sps(), Pps(), idr});
  EXPECT_TRUE(detector.Detect(one_picture.data(), static_cast<uint32_t>(one_picture.size()), false));
  ASSERT_EQ(detector.GetPictParSets().size(), 1u);
  // The stored bytes equal the whole built unit, start code included, with nothing taken from the
  // unit that follows.
  EXPECT_EQ(detector.GetPictParSets().begin()->second.bytes, Pps());
}

}  // namespace
}  // namespace qva::test
