// Relations, notification, records, detectors and buffers of the parser framework.
#include <vector>

#include <gtest/gtest.h>

#include "spl/core/byte_sink.h"
#include "spl/core/event_records.h"
#include "spl/core/mem_buf.h"
#include "spl/core/numeric.h"
#include "spl/core/relation.h"
#include "spl/core/start_code.h"
#include "spl/core/stream_detector.h"
#include "spl/core/stream_state.h"
#include "tests/support/media.h"

namespace {

using qva::Bytes;

// Logs id * 100 + state, so one number tells who was called and in which state: listener 2 hearing
// state 1 logs 201. Both listeners share one borrowed log, which makes their relative order
// visible.
class Listener : public SPL::BaseNotify {
 public:
  explicit Listener(std::vector<int>* log, int id) : log_(log), id_(id) {}
  void Notify(SPL::StreamStateHelper* source) override { log_->push_back(id_ * 100 + source->GetState()); }

 private:
  std::vector<int>* log_;
  int id_;
};

TEST(StreamState, SubscribersHearEachPublicationOnceInOrder) {
  enum class State { kA = 1, kB = 2 };
  SPL::StreamState<State> state;
  std::vector<int> log;
  Listener first(&log, 1), second(&log, 2);
  state.NotifyAll();
  state.Subscribe(&first);
  state.Subscribe(&second);
  // A second subscription of the same listener must add nothing, or the first Publish would log
  // 102 twice.
  state.Subscribe(&first);
  SPL::BaseEvent event;
  state.Publish(State::kB, &event);
  state.Unsubscribe(&first);
  state.Unsubscribe(&first);
  state.Publish(State::kA, &event);
  // kB reaches both listeners in subscription order (102, 202). Only the second is left to hear kA
  // (201), and neither the early NotifyAll nor the repeated Unsubscribe leaves a trace.
  EXPECT_EQ(log, (std::vector<int>{102, 202, 201}));
  EXPECT_EQ(state.GetEvent(), &event);
  EXPECT_EQ(state.GetTypedState(), State::kA);
}

class CountingRelation : public SPL::BaseRelation {
 public:
  // AddChild links back through this virtual call, so the count shows whether a repeated AddChild
  // reaches the child again.
  void AddParent(SPL::BaseRelation* parent) override {
    ++add_parent_calls;
    BaseRelation::AddParent(parent);
  }
  int add_parent_calls = 0;
};

TEST(BaseRelation, DetachAllUnlinksChildrenAndParents) {
  CountingRelation parent, child, grandchild;
  parent.AddChild(&child);
  parent.AddChild(&child);
  EXPECT_EQ(child.add_parent_calls, 1);
  child.AddChild(&grandchild);
  // The child sits in the middle of the chain, so detaching it has to remove it from its parent's
  // children and also empty its own.
  child.DetachAll();
  EXPECT_TRUE(child.children().empty());
  EXPECT_TRUE(parent.children().empty());
  EXPECT_EQ(child.parents().size(), 1u);  // the parents list itself stays
  EXPECT_FALSE(child.self_delete());
  parent.RemoveChild(&grandchild);  // absent: no error
}

TEST(EventRecords, ResetMarksPictureTypesUnknownWhereZeroedDoesNot) {
  SPL::au_struct unit;
  EXPECT_EQ(unit.picture_type, SPL::kPictureTypeUnknown);
  EXPECT_EQ(unit.second_field_type, SPL::kPictureTypeUnknown);
  unit.size = 9;
  unit.Reset();
  EXPECT_EQ(unit.size, 0u);
  // The constructor sets the unknown mark, while Zeroed() leaves a plain 0, so code that compares
  // picture types must know which of the two made the struct.
  const SPL::au_struct zeroed = SPL::au_struct::Zeroed();
  EXPECT_EQ(zeroed.picture_type, 0);

  SPL::init_struct init;
  SPL::BaseStreamDetector detector;
  init.descriptor = &detector;
  init.width = 640;
  const SPL::init_struct copy = init;
  EXPECT_EQ(copy.descriptor, &detector);
  // The detector lives on the stack, so Reset may only drop the pointer and must not delete what
  // it points to.
  init.Reset();
  EXPECT_EQ(init.width, 0u);
  EXPECT_EQ(init.descriptor, nullptr);
}

TEST(BaseStreamDetector, ProbeCopy) {
  SPL::BaseStreamDetector detector;
  const Bytes bytes = {1, 2, 3};
  detector.SetProbeData(bytes.data(), 3);
  ASSERT_EQ(detector.GetProbeSize(), 3u);
  EXPECT_EQ(detector.GetProbeData()[2], 3);
  // A null source with a size asks for zeroed bytes: index 1 now reads 0 and not the 2 of the
  // earlier data.
  detector.SetProbeData(nullptr, 2);
  EXPECT_EQ(detector.GetProbeData()[1], 0);
  detector.Reset();
  EXPECT_EQ(detector.GetProbeData(), nullptr);
  EXPECT_FALSE(detector.IsDetected());
}

// The reference: every position tested in turn, four bytes readable at each.
const uint8_t* SlowSync(const uint8_t* from, const uint8_t* last) {
  // The end is inclusive. For 0 0 0 1 the answer is the first zero, one position before the
  // three-byte form would match.
  for (const uint8_t* p = from; p <= last; ++p)
    if ((p[0] == 0 && p[1] == 0 && p[2] == 1) || (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1)) return p;
  return nullptr;
}

TEST(StartCode, FastSearchFindsWhatAPositionByPositionTestFinds) {
  // Bytes from {0, 1, 3, 0x65} make start codes and near misses frequent.
  Bytes noise = qva::test::Noise(20000, 7);
  // Zero is listed twice, so evenly spread noise starts 0 0 1 at about one position in 16.
  for (uint8_t& byte : noise) byte = std::array<uint8_t, 4>{0, 0, 1, 0x65}[byte % 4];
  for (size_t start = 0; start < 64; ++start) {
    for (size_t length = 4; length < 48; ++length) {
      // The odd stride 97 moves the window through every alignment. Length 4 leaves a single
      // position to test, and the largest window ends well within the 20000 bytes.
      const uint8_t* from = noise.data() + start * 97;
      const uint8_t* last = from + length - 4;
      ASSERT_EQ(SPL::FindAnnexBSync(from, last), SlowSync(from, last)) << start << " " << length;
    }
  }
  const uint8_t* from = noise.data();
  const uint8_t* last = noise.data() + noise.size() - 4;
  while (const uint8_t* found = SPL::FindAnnexBSync(from, last)) {
    ASSERT_EQ(found, SlowSync(from, last));
    from = found + 1;
  }
  // Without this check, a last start code missed by the fast search would just end the loop
  // unnoticed.
  EXPECT_EQ(SlowSync(from, last), nullptr);
}

TEST(Numeric, DisplayAspectRatios) {
  struct Case {
    uint32_t width, height, sar_w, sar_h, dar_w, dar_h;
  };
  // At full width, 720 * 16 to 576 * 11 is 20:11. The expected 16:9 is what a width of 704 gives,
  // and likewise 4:3 for 12:11.
  for (const Case& c : {Case{720, 576, 16, 11, 16, 9}, Case{720, 576, 12, 11, 4, 3}, Case{720, 576, 1, 1, 5, 4},
                        Case{1920, 1080, 1, 1, 16, 9}}) {
    uint32_t w = 0, h = 0;
    ASSERT_EQ(SPL::CalcDisplayAspectRatio(c.width, c.height, c.sar_w, c.sar_h, &w, &h, true, false), 0);
    EXPECT_EQ(w, c.dar_w);
    EXPECT_EQ(h, c.dar_h);
  }
  uint32_t w = 1, h = 1;
  // A zero in the sample aspect is refused with 1, and the output is cleared rather than left at
  // its old value.
  EXPECT_EQ(SPL::CalcDisplayAspectRatio(720, 576, 0, 1, &w, &h, true, false), 1);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(SPL::CalcDisplayAspectRatioOnce(720, 576, 1, 1, &w, nullptr, true), 1);
  ASSERT_EQ(SPL::CalcDisplayAspectRatioOnce(720, 576, 1, 1, &w, &h, true), 0);
  // 11:9 is 704:576, whereas CalcDisplayAspectRatio gives 5:4 (720:576) for the same square
  // samples.
  EXPECT_EQ(w * 9, h * 11);
  EXPECT_EQ(SPL::Gcd(0, 7), 7u);
  EXPECT_EQ(SPL::Gcd(12, 18), 6u);
}

TEST(MemBuf, OwningCopiesReferringRefersOnlyToReferences) {
  Bytes bytes = {1, 2, 3, 4};
  auto owning = SPL::MemBuf::Create(bytes.data(), 4, true);
  auto referring = SPL::MemBuf::Create(bytes.data(), 2, false);
  ASSERT_TRUE(owning && referring);
  EXPECT_TRUE(owning->IsOwning());
  EXPECT_NE(owning->data(), bytes.data());
  EXPECT_EQ(referring->data(), bytes.data());

  *referring = *owning;  // a reference into another buffer's copy is refused
  // The refused assignment leaves pointer and size alone. Otherwise this buffer would point into
  // memory that goes away with the owning one.
  EXPECT_EQ(referring->data(), bytes.data());
  EXPECT_EQ(referring->size(), 2u);

  auto other = SPL::MemBuf::Create(bytes.data() + 1, 3, false);
  *referring = *other;
  EXPECT_EQ(referring->data(), bytes.data() + 1);
  *owning = *other;
  EXPECT_NE(owning->data(), bytes.data() + 1);
  EXPECT_EQ(owning->data()[0], 2);
  *owning = *owning;
  // Self-assignment must not release the bytes before copying them; the size is still the 3 taken
  // from the other buffer.
  EXPECT_EQ(owning->size(), 3u);
  owning->SetData(bytes.data(), 0);
  EXPECT_EQ(owning->data(), nullptr);
}

TEST(ByteSink, AppendsWithinCapacityOnly) {
  uint8_t storage[4] = {};
  SPL::ByteSink sink{storage, 4};
  const uint8_t bytes[3] = {7, 8, 9};
  sink.pending_bits = 3;
  EXPECT_EQ(sink.Append(bytes, 3), 0);
  EXPECT_EQ(sink.pending_bits, 0u);
  // 3 + 2 bytes exceed the capacity of 4, so the call is refused as a whole and the fill stays at
  // 3.
  EXPECT_EQ(sink.Append(bytes, 2), 1);
  EXPECT_EQ(sink.fill, 3u);
  EXPECT_EQ(storage[2], 9);
}

}  // namespace
