// H.264 syntax that the encoders here do not make, built bit by bit: field pictures, multiview units,
// out-of-range and cut parameter sets, SEI edge cases, and the order counts of ISO/IEC 14496-10 8.2.1.
#include <vector>

#include <gtest/gtest.h>

#include "spl/h264/h264_detector.h"
#include "spl/h264/h264_frame_rect.h"
#include "spl/h264/h264_picture_order.h"
#include "spl/h264/h264_sei.h"
#include "spl/h264/h264_slice.h"
#include "spl/h264/h264_stream.h"
#include "tests/spl/h264/h264_events.h"
#include "tests/support/bit_writer.h"

namespace qva::test {
namespace {

using namespace SPL_H264;

// The choices that change the layout of a sequence parameter set or of the slices that refer to
// it. With the defaults, frame_num and the order count lsb are 0 + 4 = 4 bits wide, so both wrap
// at 16; the order count tests rely on that.
struct SpsFields {
  uint8_t profile = 77;
  uint32_t id = 0;
  // When false, slices carry field_pic_flag and, for fields, bottom_field_flag.
  bool frame_mbs_only = true;
  uint32_t poc_type = 0;
  uint32_t log2_max_frame_num_minus4 = 0;
  uint32_t log2_max_poc_lsb_minus4 = 0;
  // 7 for a plain set, 15 for a subset set.
  uint8_t nal_type = 7;
  uint32_t chroma_format_idc = 1;  // written for the profiles that carry it
};

// The profiles whose sequence parameter sets carry chroma_format_idc and the bit depths (H.264 7.3.2.1.1).
bool CarriesChromaFormat(uint8_t profile) {
  for (const uint8_t p : {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135})
    if (p == profile) return true;
  return false;
}

// Returns the open writer, not bytes: the caller finishes it with NalUnit(). Fields that depend on
// others must be written under the same conditions as the syntax reads them, or all later bits
// shift.
BitWriter SpsBits(const SpsFields& s) {
  BitWriter w;
  w.Bits(3, 3).Bits(s.nal_type, 5);  // nal_ref_idc 3
  w.Bits(s.profile, 8).Bits(0, 8).Bits(30, 8).Ue(s.id);
  // After the chroma format come both bit depths (0 means 8 bits), the transform bypass flag and
  // the scaling matrix flag. This suits chroma_format_idc 0 to 2; value 3 would put
  // separate_colour_plane_flag right after it.
  if (CarriesChromaFormat(s.profile)) w.Ue(s.chroma_format_idc).Ue(0).Ue(0).Flag(false).Flag(false);
  w.Ue(s.log2_max_frame_num_minus4).Ue(s.poc_type);
  // Order count type 2 adds no fields at this point, whereas type 1 would add its offsets and
  // cycle, so only types 0 and 2 can be asked for here.
  if (s.poc_type == 0) w.Ue(s.log2_max_poc_lsb_minus4);
  // Two reference frames and a picture of 160 x 128: (9 + 1) x 16 wide, and (7 + 1) x 16 high for
  // frames. With field coding a map unit covers two macroblock rows, so (3 + 1) x 2 x 16 gives the
  // same height.
  w.Ue(2).Flag(false).Ue(9).Ue(s.frame_mbs_only ? 7 : 3).Flag(s.frame_mbs_only);
  // mb_adaptive_frame_field_flag, present only when frame_mbs_only is false.
  if (!s.frame_mbs_only) w.Flag(false);
  w.Flag(true).Flag(false).Flag(false);      // direct_8x8_inference, no cropping, no VUI
  if (s.profile == 118) w.Flag(true).Ue(1);  // bit_equal_to_one, num_views_minus1
  return w;
}

// Every optional part is off, and Slice() counts on it: there is no bottom field delta after the
// order count lsb, no redundant_pic_cnt, no weight table, and no deblocking fields after the
// quantiser delta. Turning on one of these flags means writing the matching slice fields too.
Bytes Pps(uint32_t id = 0, uint32_t sps_id = 0) {
  BitWriter w;
  w.Bits(3, 3).Bits(8, 5).Ue(id).Ue(sps_id).Flag(false).Flag(false).Ue(0).Ue(0).Ue(0).Flag(false).Bits(0, 2);
  w.Se(0).Se(0).Se(0).Flag(false).Flag(false).Flag(false);
  return w.NalUnit();
}

// The defaults describe a reference P slice of a frame picture, so each test names only what
// differs. `field` has an effect only with a set whose frame_mbs_only is false.
struct SliceSpec {
  uint8_t nal_type = 1;
  uint8_t ref_idc = 2;
  uint32_t frame_num = 0;
  int field = -1;  // -1 frame, 0 top, 1 bottom
  uint32_t poc_lsb = 0;
  bool mmco5 = false;
  uint32_t pps_id = 0;
  uint16_t view_id = 0;  // nal_unit_type 20
};

// Writes a slice header field by field. `sps` must be the set that the parser will use for this
// slice, since it decides the width of frame_num and whether the field flags and the order count
// lsb exist.
Bytes Slice(const SliceSpec& s, const SpsFields& sps) {
  BitWriter w;
  w.Bits(s.ref_idc, 3).Bits(s.nal_type, 5);
  // The three extra header bytes of a type 20 unit: 1 + 1 + 6 + 10 + 3 + 3 = 24 bits, with view_id
  // as the 10-bit field.
  if (s.nal_type == 20) w.Flag(false).Flag(true).Bits(0, 6).Bits(s.view_id, 10).Bits(0, 3).Bits(7, 3);
  const bool idr = s.nal_type == 5;
  w.Ue(0).Ue(idr ? 7 : 5).Ue(s.pps_id).Bits(s.frame_num, static_cast<int>(sps.log2_max_frame_num_minus4 + 4));
  if (!sps.frame_mbs_only) {
    w.Flag(s.field >= 0);
    if (s.field >= 0) w.Flag(s.field == 1);
  }
  // idr_pic_id, which only IDR slices carry.
  if (idr) w.Ue(0);
  if (sps.poc_type == 0) w.Bits(s.poc_lsb, static_cast<int>(sps.log2_max_poc_lsb_minus4 + 4));
  if (!idr) w.Flag(false).Flag(false);  // P: no override, no list modification
  // Reference marking exists only when nal_ref_idc is not 0. An IDR slice has two plain flags
  // there; others have one flag that opens a list of operations, here operation 5 followed by the
  // 0 that ends the list.
  if (s.ref_idc != 0) {
    if (idr) {
      w.Flag(false).Flag(false);
    } else {
      w.Flag(s.mmco5);
      if (s.mmco5) w.Ue(5).Ue(0);
    }
  }
  w.Se(0);
  w.Bits(0x5A5A, 16);  // slice data follows
  return w.NalUnit();
}

// Parameter sets and slices parsed as the parser consumer parses them.
class PictureOrder {
 public:
  // Stores the parsed sets under identifier 0, which the default pps_id of a slice leads to. The
  // checks are EXPECT because googletest's ASSERT macros return from the function and cannot be
  // used in a constructor.
  explicit PictureOrder(const SpsFields& fields) : fields_(fields) {
    const Bytes sps = SpsBits(fields).NalUnit();
    EXPECT_TRUE(sps_.Parse(sps.data(), static_cast<uint32_t>(sps.size())));
    const Bytes pps = Pps();
    EXPECT_TRUE(pps_.Parse(pps.data(), static_cast<uint32_t>(pps.size())));
    sps_map_[0] = sps_;
    pps_map_[0] = pps_;
  }
  // Compared as a whole, so a single EXPECT_EQ checks both boundaries and the count.
  struct Result {
    bool new_picture, new_frame;
    int32_t poc;
    bool operator==(const Result&) const = default;
  };
  // Parses one slice and passes it to the state kept from earlier calls, so calls must come in
  // decoding order. The parsed fields are checked against the request first; a wrong count then
  // points at the order logic and not at the slice header.
  Result Add(const SliceSpec& s) {
    const Bytes bytes = Slice(s, fields_);
    H264HdrSlice slice;
    EXPECT_TRUE(slice.Parse(bytes.data(), static_cast<uint32_t>(bytes.size()), sps_map_, pps_map_));
    EXPECT_EQ(slice.frame_num, s.frame_num);
    EXPECT_EQ(slice.field_pic_flag, s.field >= 0);
    EXPECT_EQ(slice.bottom_field_flag, s.field == 1);
    EXPECT_EQ(slice.has_mmco5, s.mmco5);
    state_.Update(slice, sps_);
    return {state_.IsNewPicture(), state_.IsNewFrame(), state_.GetPOC()};
  }

 private:
  SpsFields fields_;
  H264HdrSeqParSet sps_;
  H264HdrPictParSet pps_;
  H264SeqParSetMap sps_map_;
  H264PictParSetMap pps_map_;
  H264StateSlices state_;
};

// Each result reads as new picture, new frame, order count. The second field of a frame is a new
// picture but not a new frame, and a further slice of the same field is neither.
TEST(H264PictureOrder, FieldsPairOnlyAsOppositeParityWithTheSameFrameNum) {
  PictureOrder order({.frame_mbs_only = false});
  using R = PictureOrder::Result;
  EXPECT_EQ(order.Add({.nal_type = 5, .ref_idc = 3, .field = 0, .poc_lsb = 0}), (R{true, true, 0}));
  // The second field of an IDR picture may be a non-IDR field. Opposite parity and an equal
  // frame_num of 0 join it to the first.
  EXPECT_EQ(order.Add({.ref_idc = 3, .field = 1, .poc_lsb = 1}), (R{true, false, 1}));
  EXPECT_EQ(order.Add({.frame_num = 1, .field = 0, .poc_lsb = 4}), (R{true, true, 4}));
  EXPECT_EQ(order.Add({.frame_num = 1, .field = 0, .poc_lsb = 4}), (R{false, false, 4}));  // second slice
  EXPECT_EQ(order.Add({.frame_num = 1, .field = 1, .poc_lsb = 5}), (R{true, false, 5}));
  // A third field with the same frame_num starts a frame.
  EXPECT_EQ(order.Add({.frame_num = 1, .field = 0, .poc_lsb = 6}), (R{true, true, 6}));
  // A frame picture, then a field of the same frame_num: the field does not join the frame.
  EXPECT_EQ(order.Add({.frame_num = 2, .poc_lsb = 8}), (R{true, true, 8}));
  // Parity cannot decide here, since the previous picture is a complete frame with no field left
  // to pair.
  EXPECT_EQ(order.Add({.frame_num = 2, .field = 1, .poc_lsb = 9}), (R{true, true, 9}));
  // Two fields of the same parity are two frames.
  EXPECT_EQ(order.Add({.frame_num = 3, .field = 0, .poc_lsb = 12}), (R{true, true, 12}));
  EXPECT_EQ(order.Add({.frame_num = 3, .field = 0, .poc_lsb = 13}), (R{true, true, 13}));
  // An IDR field after a non-IDR field of frame_num 0 starts a frame and resets the count.
  EXPECT_EQ(order.Add({.frame_num = 0, .field = 1, .poc_lsb = 14}), (R{true, true, 14}));
  // Both fields have frame_num 0 and opposite parity, so by those two tests alone they would pair;
  // the IDR unit type is what separates them.
  EXPECT_EQ(order.Add({.nal_type = 5, .ref_idc = 3, .field = 0}), (R{true, true, 0}));
}

// The lsb has 4 bits, so a step of 8 or more between the lsb and that of the previous reference
// picture counts as a wrap of 16.
TEST(H264PictureOrder, TypeZeroCountsAcrossTheLsbWrap) {
  PictureOrder order({});
  EXPECT_EQ(order.Add({.nal_type = 5, .ref_idc = 3, .poc_lsb = 0}).poc, 0);
  EXPECT_EQ(order.Add({.frame_num = 1, .poc_lsb = 6}).poc, 6);
  EXPECT_EQ(order.Add({.frame_num = 2, .poc_lsb = 14}).poc, 14);
  // From 14 down to 2 is a step of 12, so the upper part grows by 16: 16 + 2 = 18.
  EXPECT_EQ(order.Add({.frame_num = 3, .poc_lsb = 2}).poc, 18);
  // Measured from lsb 2 of the last reference picture, 12 is more than 8 ahead, which means a step
  // back: 16 - 16 + 12 = 12. Being a non-reference picture, it does not become the base for the
  // next count.
  EXPECT_EQ(order.Add({.ref_idc = 0, .frame_num = 4, .poc_lsb = 12}).poc, 12);
  // memory_management_control_operation 5 makes the picture the new origin of the count: once decoded its
  // count is 0 (8.2.1, tempPicOrderCnt).
  EXPECT_EQ(order.Add({.frame_num = 4, .poc_lsb = 6, .mmco5 = true}).poc, 0);
  // Counted from the new origin 0, lsb 2 gives 2. Had the earlier upper part of 16 been kept, the
  // count would be 18.
  EXPECT_EQ(order.Add({.frame_num = 1, .poc_lsb = 2}).poc, 2);
}

// Type 2 has no lsb in the slice: the count is twice the unwrapped frame_num, less 1 for a
// non-reference picture, as in 2 x 3 - 1 = 5.
TEST(H264PictureOrder, TypeTwoFollowsFrameNumAndCountsAWrapOnce) {
  PictureOrder order({.poc_type = 2});
  EXPECT_EQ(order.Add({.nal_type = 5, .ref_idc = 3}).poc, 0);
  EXPECT_EQ(order.Add({.frame_num = 1}).poc, 2);
  EXPECT_EQ(order.Add({.frame_num = 2}).poc, 4);
  EXPECT_EQ(order.Add({.ref_idc = 0, .frame_num = 3}).poc, 5);
  for (uint32_t n = 3; n < 16; ++n) EXPECT_EQ(order.Add({.frame_num = n}).poc, 2 * static_cast<int>(n));
  // frame_num wraps at 16: a non-reference picture and the next reference picture share frame_num 0.
  EXPECT_EQ(order.Add({.ref_idc = 0, .frame_num = 0}).poc, 31);
  // The wrap was already added for the non-reference picture before: 2 x 16 - 1 = 31 there and 2 x
  // 16 = 32 here. Adding it again would give 64.
  EXPECT_EQ(order.Add({.frame_num = 0}).poc, 32);
  EXPECT_EQ(order.Add({.frame_num = 1, .mmco5 = true}).poc, 0);
  // Operation 5 also cleared the offset gathered from the wrap, so this is 2 x 2 = 4 and not 2 x
  // (16 + 2) = 36.
  EXPECT_EQ(order.Add({.frame_num = 2}).poc, 4);
}

// Both sets use identifier 0 on purpose, so that a parser with a single store for them would let
// the subset set overwrite the base set. Profile 100 against 118 then shows which one was kept.
TEST(H264Multiview, SubsetSetsServeOnlyTheOtherViewsSlices) {
  const SpsFields base{.profile = 100, .id = 0};
  const SpsFields subset{.profile = 118, .id = 0, .nal_type = 15};
  Bytes stream = SpsBits(base).NalUnit();
  Append(stream, SpsBits(subset).NalUnit());
  Append(stream, Pps(0, 0));
  BitWriter prefix;
  // A prefix unit has the same three-byte extension as type 20 but no slice; here it announces
  // view_id 0 for the base slice that follows.
  prefix.Bits(3, 3).Bits(14, 5).Flag(false).Flag(false).Bits(0, 6).Bits(0, 10).Bits(0, 3).Bits(7, 3);
  Append(stream, prefix.NalUnit());
  Append(stream, Slice({.nal_type = 5, .ref_idc = 3}, base));
  Append(stream, Slice({.nal_type = 20, .ref_idc = 3, .view_id = 5}, subset));
  Append(stream, Bytes{0, 0, 0, 1, 0x09, 0x10});

  const std::vector<NalEvent> events = H264Events(stream);
  std::vector<uint8_t> types;
  for (const NalEvent& e : events) types.push_back(e.nal_unit_type);
  EXPECT_EQ(types, (std::vector<uint8_t>{7, 15, 8, 14, 5, 20, 9}));
  EXPECT_EQ(events[3].fields, (FieldList{{"view_id", 0}}));

  H264ParserProcessor processor;
  // Keeps only slice events: the cast yields null for parameter sets and other units, which are
  // passed over.
  struct : SPL::BaseNotify {
    std::vector<uint16_t> view_ids;
    void Notify(SPL::StreamStateHelper* source) override {
      if (auto* e = dynamic_cast<SPL::BaseEventParser<H264HdrSlice>*>(source->GetEvent()))
        view_ids.push_back(e->GetPayload()->view_id);
    }
  } views;
  processor.GetStream()->Subscribe(&views);
  processor.Process(0, stream.data(), static_cast<uint32_t>(stream.size()), false);
  // The base slice reports no view even though the prefix unit before it carried view_id 0; only
  // the type 20 slice has a view of its own.
  EXPECT_EQ(views.view_ids, (std::vector<uint16_t>{kNoViewId, 5}));
  const H264ParserConsumer& consumer = *processor.GetParserConsumer();
  EXPECT_EQ(consumer.GetSeqParSets().at(0).profile_idc, 100);  // the subset set did not replace it
  EXPECT_EQ(consumer.GetSubSetSeqParSets().at(0).num_views_minus1, 1u);

  // A detector that met the subset set first still finds plain sequence parameter sets next time.
  H264StreamDescriptor detector;
  Bytes subset_first = SpsBits(subset).NalUnit();
  Append(subset_first, SpsBits(base).NalUnit());
  Append(subset_first, Pps(0, 0));
  Append(subset_first, Slice({.nal_type = 5, .ref_idc = 3}, base));
  EXPECT_TRUE(detector.Detect(subset_first.data(), static_cast<uint32_t>(subset_first.size()), false));
  EXPECT_TRUE(detector.subset_sps.IsValid());
  // This stream has no subset set, so one still found in the detector after the second call could
  // only be left over from the first.
  Bytes plain = SpsBits(base).NalUnit();
  Append(plain, Pps(0, 0));
  Append(plain, Slice({.nal_type = 5, .ref_idc = 3}, base));
  EXPECT_TRUE(detector.Detect(plain.data(), static_cast<uint32_t>(plain.size()), true));
  EXPECT_FALSE(detector.subset_sps.IsValid());
  EXPECT_EQ(detector.GetSubSetSeqParSets().size(), 0u);

  // Without a subset set, a slice of the other view has nothing to be parsed against.
  H264SeqParSetMap no_subsets;
  H264HdrSlice slice;
  const Bytes other = Slice({.nal_type = 20, .ref_idc = 3, .view_id = 5}, subset);
  EXPECT_FALSE(slice.Parse(other.data(), static_cast<uint32_t>(other.size()), consumer.GetSeqParSets(),
                           consumer.GetPictParSets(), &no_subsets));
  // The slice is whole, and more bytes could not supply the absent set, so it must not be reported
  // as incomplete; a caller would wait for data that cannot help.
  EXPECT_FALSE(slice.IsIncomplete());
}

// Folds the two flags of a header into one value. A header that is neither valid nor incomplete
// counts as invalid.
SPL::ParseResult Outcome(const SPL::BaseHeader& header) {
  return header.IsValid()        ? SPL::ParseResult::kValid
         : header.IsIncomplete() ? SPL::ParseResult::kIncomplete
                                 : SPL::ParseResult::kInvalid;
}

TEST(H264ParameterSets, OutOfRangeValuesAreInvalidAndCutSetsIncomplete) {
  struct Case {
    const char* what;
    BitWriter bits;
    SPL::ParseResult expected;
  };
  // Starts a set of profile 66, which has no chroma format fields, so log2_max_frame_num_minus4
  // comes right after the identifier. Returning by value copies the writer, and each case can go
  // on from its own copy.
  const auto sps_head = [](uint8_t reserved, uint32_t id) {
    BitWriter w;
    return w.Bits(0x67, 8).Bits(66, 8).Bits(reserved, 8).Bits(30, 8).Ue(id);
  };
  std::vector<Case> cases;
  // The lowest two bits of the byte after the profile are reserved and must be 0.
  cases.push_back({"reserved bits", sps_head(1, 0).Ue(0).Ue(0).Ue(0), SPL::ParseResult::kInvalid});
  // Sequence parameter set identifiers run from 0 to 31.
  cases.push_back({"identifier 32", sps_head(0, 32).Ue(0).Ue(0).Ue(0), SPL::ParseResult::kInvalid});
  cases.push_back({"order type 3", sps_head(0, 0).Ue(0).Ue(3).Ue(0), SPL::ParseResult::kInvalid});
  // The field holds the width less 4, so 13 asks for 13 + 4 = 17 bits, one above the limit of 16.
  cases.push_back({"lsb of 17 bits", sps_head(0, 0).Ue(0).Ue(0).Ue(13).Ue(0), SPL::ParseResult::kInvalid});
  BitWriter overlong = sps_head(0, 0);
  // Forty leading zeros promise a value of more than 40 bits, which no 32-bit field can hold, so
  // reading further would not make the code valid.
  overlong.Bits(0, 40).Bits(1, 1);
  cases.push_back({"Exp-Golomb code of 40 zeros", overlong, SPL::ParseResult::kInvalid});
  BitWriter hrd = sps_head(0, 0).Ue(0).Ue(2).Ue(1).Flag(false).Ue(9).Ue(7).Flag(true).Flag(true).Flag(false);
  // The usage information goes straight to the NAL buffer parameters. The value 32 stands in
  // cpb_cnt_minus1, whose highest allowed value is 31.
  hrd.Flag(true).Flag(false).Flag(false).Flag(false).Flag(false).Flag(false).Flag(true).Ue(32).Bits(0, 8);
  cases.push_back({"32 buffers", hrd, SPL::ParseResult::kInvalid});
  for (Case& c : cases) {
    const Bytes nal = c.bits.NalUnit();
    // A new header for each case, so that no outcome carries over from the one before.
    H264HdrSeqParSet sps;
    EXPECT_FALSE(sps.Parse(nal.data(), static_cast<uint32_t>(nal.size()))) << c.what;
    EXPECT_EQ(Outcome(sps), c.expected) << c.what;
  }

  // A set cut anywhere, emulation prevention bytes included, is incomplete rather than read as zeros.
  BitWriter vui = sps_head(0, 0).Ue(0).Ue(2).Ue(1).Flag(false).Ue(9).Ue(7).Flag(true).Flag(true).Flag(false);
  // num_units_in_tick 1 is the byte-aligned sequence 00 00 00 01, written as 00 00 03 00 01. This
  // puts an emulation prevention byte inside the set, and the cuts below fall on both sides of it.
  vui.Flag(true).Flag(false).Flag(false).Flag(false).Flag(false).Flag(true).Bits(1, 32).Bits(30000, 32).Flag(true);
  vui.Flag(false).Flag(false).Flag(false).Flag(false);
  const Bytes whole = vui.NalUnit();
  H264HdrSeqParSet sps;
  ASSERT_TRUE(sps.Parse(whole.data(), static_cast<uint32_t>(whole.size())));
  EXPECT_EQ(sps.time_scale, 30000u);
  EXPECT_EQ(sps.num_units_in_tick, 1u);
  for (uint32_t size = 0; size + 1 < whole.size(); ++size) {
    const Bytes cut(whole.begin(), whole.begin() + size);
    H264HdrSeqParSet part;
    EXPECT_FALSE(part.Parse(cut.data(), size)) << size;
    // Below four bytes even the start code is cut, so nothing shows that a parameter set has begun
    // and the result is invalid. From four bytes on, the missing part may still arrive.
    EXPECT_EQ(Outcome(part), size < 4 ? SPL::ParseResult::kInvalid : SPL::ParseResult::kIncomplete) << size;
  }
}

TEST(H264ParameterSets, ProfilesScalingListsAndLongCycles) {
  // High 4:4:4 with a scaling matrix: twelve list flags, 8x8 lists stored in transposed raster order.
  BitWriter w;
  // Chroma format 3 is followed by the separate plane flag and also raises the number of scaling
  // list flags from eight to twelve.
  w.Bits(0x67, 8).Bits(244, 8).Bits(0, 8).Bits(40, 8).Ue(1).Ue(3).Flag(true).Ue(2).Ue(2).Flag(false).Flag(true);
  for (int i = 0; i < 12; ++i) {
    // Flags 0 to 5 belong to the 4x4 lists and 6 to 11 to the 8x8 lists, so 7 and 11 fill
    // ScalingList8x8[1] and [5].
    w.Flag(i == 0 || i == 7 || i == 11);
    if (i == 0) {
      // After a next scale of 0 the list has no more deltas, hence a single code here against 64
      // for the full lists.
      w.Se(-8);  // 8 + (-8) = 0 at the first position: the default matrix
    } else if (i == 7 || i == 11) {
      for (int j = 0; j < 64; ++j) w.Se(j == 0 ? 8 : 1);  // 16, 17, 18, ... in scan order
    }
  }
  w.Ue(40).Ue(1).Flag(false).Se(-3).Se(5).Ue(200);
  // Deltas cycle through -3 to 3, so a value read from a wrong position in the cycle is likely to
  // differ.
  for (int i = 0; i < 200; ++i) w.Se(i % 7 - 3);
  w.Ue(4).Flag(false).Ue(9).Ue(7).Flag(true).Flag(true).Flag(false).Flag(false);
  const Bytes nal = w.NalUnit();
  H264HdrSeqParSet sps;
  ASSERT_TRUE(sps.Parse(nal.data(), static_cast<uint32_t>(nal.size())));
  EXPECT_EQ(sps.chroma_format_idc, 3u);
  EXPECT_EQ(sps.separate_colour_plane_flag, 1);
  // With separate colour planes each plane is coded like a monochrome picture, so the array type
  // is 0 although chroma_format_idc is 3.
  EXPECT_EQ(ChromaArrayType(sps), 0u);
  EXPECT_EQ(sps.UseDefaultScalingMatrixFlag[0], 1);
  EXPECT_EQ(sps.seq_scaling_list_present_flag[11], 1);
  const uint16_t* list = sps.ScalingList8x8[5];
  // Scan order 0, 8, 1, 2, 9, 16 of the transposed block.
  EXPECT_EQ(list[0], 16);
  EXPECT_EQ(list[8], 17);
  EXPECT_EQ(list[1], 18);
  EXPECT_EQ(list[2], 19);
  EXPECT_EQ(list[9], 20);
  EXPECT_EQ(list[16], 21);
  // The last scan position is the same in both raster orders: 16 + 63 = 79.
  EXPECT_EQ(sps.ScalingList8x8[1][63], 16 + 63);
  // The set carries 40, but 28 is stored, which keeps the width of frame_num at 28 + 4 = 32 bits.
  EXPECT_EQ(sps.log2_max_frame_num_minus4, 28u);
  EXPECT_EQ(sps.num_ref_frames_in_pic_order_cnt_cycle, 200u);
  // 127 % 7 is 1, so the expected offset is 1 - 3 = -2.
  EXPECT_EQ(sps.offset_for_ref_frame[127], 127 % 7 - 3);
  EXPECT_EQ(sps.offset_for_non_ref_pic, -3);
  // This field follows the 200 offsets, so reading 4 shows that all of them were consumed.
  EXPECT_EQ(sps.max_num_ref_frames, 4u);

  // Baseline carries no chroma format; a multiview profile behind type 7 still reads its extension start.
  const Bytes baseline = SpsBits({.profile = 66}).NalUnit();
  H264HdrSeqParSet plain;
  ASSERT_TRUE(plain.Parse(baseline.data(), static_cast<uint32_t>(baseline.size())));
  // The bits hold no chroma format for this profile; 1, meaning 4:2:0, is the value inferred.
  EXPECT_EQ(plain.chroma_format_idc, 1u);
  const Bytes multiview = SpsBits({.profile = 118}).NalUnit();
  // Parses into the header used for the baseline set. Its contents also serve the crop check at
  // the end of this test.
  ASSERT_TRUE(plain.Parse(multiview.data(), static_cast<uint32_t>(multiview.size())));
  EXPECT_EQ(plain.num_views_minus1, 1u);
  // The multiview depth and frame-compatible profiles carry the chroma format too: 4:2:2 at 160 x 128.
  for (const uint8_t profile : {138, 139, 134, 135}) {
    const Bytes bytes = SpsBits({.profile = profile, .chroma_format_idc = 2}).NalUnit();
    H264HdrSeqParSet depth;
    ASSERT_TRUE(depth.Parse(bytes.data(), static_cast<uint32_t>(bytes.size()))) << int(profile);
    EXPECT_EQ(depth.chroma_format_idc, 2u) << int(profile);
    H264Rect frame;
    // The size comes from 10 x 8 macroblocks of 16 luma samples. Chroma 4:2:2 does not change it,
    // but if the chroma fields were not read, the later ones would shift and the size would come
    // out wrong.
    CalcFrameRect(frame, depth);
    EXPECT_EQ(frame.width(), 160u) << int(profile);
    EXPECT_EQ(frame.height(), 128u) << int(profile);
  }

  // Frame and crop rectangles; a crop that leaves nothing is not applied.
  H264Rect rect;
  // Sets the crop fields directly on the parsed 160 x 128 set. In 4:2:0 frames a crop unit is 2
  // samples each way: 3 x 2 = 6 leaves 154 columns, whereas 1000 x 2 = 2000 exceeds the height.
  // The directions are judged separately, so the width is still cropped.
  plain.frame_cropping_flag = 1;
  plain.frame_crop_right_offset = 3;
  plain.frame_crop_bottom_offset = 1000;
  CalcCropRect(rect, plain);
  EXPECT_EQ(rect.width(), 160u - 6);
  EXPECT_EQ(rect.height(), 128u);
}

TEST(H264ParameterSets, PictureSetSliceGroupsAreReadPast) {
  BitWriter w;
  // Three slice groups with map type 6, which lists a group for each map unit: 5 + 1 = 6 entries.
  w.Bits(0x68, 8).Ue(1).Ue(0).Flag(false).Flag(true).Ue(2).Ue(6).Ue(5);
  for (int i = 0; i < 6; ++i) w.Bits(i % 3, 2);  // slice_group_id, Ceil(Log2(3)) bits
  w.Ue(3).Ue(1).Flag(true).Bits(1, 2).Se(-4).Se(0).Se(2).Flag(true).Flag(false).Flag(true);
  const Bytes nal = w.NalUnit();
  H264HdrPictParSet pps;
  ASSERT_TRUE(pps.Parse(nal.data(), static_cast<uint32_t>(nal.size())));
  EXPECT_EQ(pps.slice_group_map_type, 6);
  EXPECT_EQ(pps.pic_size_in_map_units_minus1, 5u);
  // This and the checks below read fields after the group list. If the entries were not taken as
  // exactly 2 bits each, these values would shift.
  EXPECT_EQ(pps.num_ref_idx_l0_default_active_minus1, 3u);
  EXPECT_EQ(pps.pic_init_qp_minus26, -4);
  EXPECT_EQ(pps.redundant_pic_cnt_present_flag, 1);
}

TEST(H264Sei, MessagesEndWithTheirNalUnit) {
  // The SPS gives the picture timing message its field widths.
  BitWriter s;
  s.Bits(0x67, 8).Bits(66, 8).Bits(0, 8).Bits(30, 8).Ue(0).Ue(0).Ue(2).Ue(1).Flag(false).Ue(9).Ue(7).Flag(true);
  s.Flag(true).Flag(false).Flag(true).Flag(false).Flag(false).Flag(false).Flag(false).Flag(true).Bits(1, 32);
  // The value 23 is a length less 1, so the initial removal delay, the removal delay and the
  // output delay are 24 bits wide each. The messages below are written to match.
  s.Bits(50, 32).Flag(false).Flag(true).Ue(0).Bits(0, 8).Ue(99).Ue(99).Flag(false).Bits(23, 5).Bits(23, 5);
  s.Bits(23, 5).Bits(0, 5).Flag(false).Flag(false).Flag(true).Flag(false);
  const Bytes sps_nal = s.NalUnit();
  H264HdrSeqParSet sps;
  ASSERT_TRUE(sps.Parse(sps_nal.data(), static_cast<uint32_t>(sps_nal.size())));
  ASSERT_EQ(sps.nal_hrd.cpb_removal_delay_length_minus1, 23u);

  BitWriter m;
  // The declared size of 7 bytes is 1 + 24 + 24 = 49 bits, padded to 56.
  m.Bits(0x06, 8).Bits(0, 8).Bits(7, 8).Ue(0).Bits(90000, 24).Bits(1000, 24).Align();          // buffering period
  // 24 + 24 + 4 + 1 + 1 = 54 bits, padded to 7 bytes. pic_struct 3 has two clock timestamp flags,
  // both off here.
  m.Bits(1, 8).Bits(7, 8).Bits(2, 24).Bits(4, 24).Bits(3, 4).Flag(false).Flag(false).Align();  // picture timing
  // Sizes above 254 are written as a run of 255s and a remainder: 255 + 255 + 2 = 512.
  m.Bits(5, 8).Bits(0xFF, 8).Bits(0xFF, 8).Bits(2, 8);                                         // user data of 512 bytes
  for (int i = 0; i < 512; ++i) m.Bits(0x11, 8);
  m.Bits(45, 8).Bits(1, 8).Bits(0, 8);
  const Bytes sei_nal = m.NalUnit();
  H264HdrSEI sei;
  ASSERT_TRUE(sei.Parse(sei_nal.data(), static_cast<uint32_t>(sei_nal.size()), &sps));
  // The type 45 message with its single zero byte leaves no entry in the list.
  EXPECT_EQ(sei.payload_types, (std::vector<uint32_t>{0, 1, 5}));
  EXPECT_EQ(sei.buffering_period.nal_initial_cpb_removal_delay[0], 90000u);
  EXPECT_EQ(sei.pic_timing.cpb_removal_delay, 2u);
  EXPECT_EQ(sei.pic_timing.pic_struct, 3u);
  EXPECT_FLOAT_EQ(sei.pic_timing.frame_factor, 1.0f);
  EXPECT_FALSE(sei.HasPayloadType(6));

  // Without a sequence parameter set only the other types are listed.
  ASSERT_TRUE(sei.Parse(sei_nal.data(), static_cast<uint32_t>(sei_nal.size()), nullptr));
  // Types 0 and 1 cannot be read without the field widths from the set, so they are left out while
  // the unit as a whole stays valid. The list from the earlier parse is replaced, not extended.
  EXPECT_EQ(sei.payload_types, (std::vector<uint32_t>{5}));

  // Cut inside the long message: incomplete while no further start code is in sight, valid when one is.
  Bytes cut(sei_nal.begin(), sei_nal.begin() + 300);
  EXPECT_FALSE(sei.Parse(cut.data(), static_cast<uint32_t>(cut.size()), &sps));
  EXPECT_TRUE(sei.IsIncomplete());
  Append(cut, Bytes{0, 0, 1, 0x09, 0x10});
  EXPECT_TRUE(sei.Parse(cut.data(), static_cast<uint32_t>(cut.size()), &sps));
  // The next start code proves that the unit is over, so the unfinished message is dropped and the
  // two before it are kept.
  EXPECT_EQ(sei.payload_types, (std::vector<uint32_t>{0, 1}));

  // A reserved pic_struct stores no timing.
  BitWriter reserved;
  // pic_struct values end at 8, so 9 says nothing about how many timestamps follow. The unit still
  // parses, but lists no message.
  reserved.Bits(0x06, 8).Bits(1, 8).Bits(7, 8).Bits(2, 24).Bits(4, 24).Bits(9, 4).Align();
  const Bytes reserved_nal = reserved.NalUnit();
  ASSERT_TRUE(sei.Parse(reserved_nal.data(), static_cast<uint32_t>(reserved_nal.size()), &sps));
  EXPECT_TRUE(sei.payload_types.empty());
}

TEST(H264Consumer, StartCodeWithoutItsHeaderWaitsForIt) {
  const SpsFields fields;
  Bytes stream = SpsBits(fields).NalUnit();
  Append(stream, Pps());
  const size_t first_slice = stream.size();
  Append(stream, Slice({.nal_type = 5, .ref_idc = 3}, fields));
  const size_t second_slice = stream.size();
  Append(stream, Slice({.frame_num = 1, .poc_lsb = 2}, fields));

  // The buffer ends right after the second slice's four-byte start code.
  H264ParserProcessor processor;
  H264Recorder recorder(processor);
  // The four bytes beyond `second_slice` are only the start code, so the type of the next unit is
  // not known yet.
  processor.Process(0, stream.data(), static_cast<uint32_t>(second_slice + 4), false);
  ASSERT_EQ(recorder.events.size(), 3u);
  EXPECT_EQ(recorder.events[2].position, static_cast<int64_t>(first_slice));
  // Consumption stops before the start code, not after it; otherwise the next call would begin
  // inside a unit that it could not recognise.
  EXPECT_EQ(processor.GetConsumedBytes(), static_cast<int64_t>(second_slice));
  // Goes on at the consumed offset, passing the same value as stream position, so that event
  // positions stay relative to the whole stream.
  processor.Process(static_cast<int64_t>(second_slice), stream.data() + second_slice,
                    static_cast<uint32_t>(stream.size() - second_slice), false);
  // Exactly one more event: the first slice is not reported again, and the second needs no further
  // start code behind it.
  ASSERT_EQ(recorder.events.size(), 4u);
  EXPECT_EQ(recorder.events[3].position, static_cast<int64_t>(second_slice));
}

}  // namespace
}  // namespace qva::test
