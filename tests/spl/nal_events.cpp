/*
 * Damages one slice of a stream and checks that the events outside it stay the same, with a text
 * comparison that names the first mismatch. The clean run's positions choose the unit and mark its
 * bounds, so that run must come from the same undamaged stream.
 */
#include "tests/spl/nal_events.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/media.h"

namespace qva::test {

void ExpectDamagedSliceCostsOnlyItself(ByteView stream, const std::vector<NalEvent>& clean,
                                       std::vector<NalEvent> (*run)(ByteView stream), bool (*slice)(const NalEvent&),
                                       size_t header_bytes, uint32_t seed) {
  std::vector<size_t> slices;
  // The last event is left out, because a unit's end is taken from the position of the event after
  // it.
  for (size_t i = clean.size() / 2; i + 1 < clean.size(); ++i)
    if (slice(clean[i])) slices.push_back(i);
  ASSERT_FALSE(slices.empty());
  const size_t index = slices[seed % slices.size()];
  const int64_t begin = clean[index].position;
  const int64_t end = clean[index + 1].position;
  // A third byte of 1 means a start code of 3 bytes. Damage begins after it and the NAL unit
  // header, so the unit keeps its type.
  const size_t start_code = stream[begin + 2] == 1 ? 3 : 4;
  const Bytes damaged = DamagedWithin(stream, begin + start_code + header_bytes, end, 1 + seed % 7, seed);
  const std::vector<NalEvent> events = run(damaged);
  auto outside = [&](const std::vector<NalEvent>& all) {
    std::vector<NalEvent> kept;
    for (const NalEvent& e : all)
      if (e.position < begin || e.position >= end) kept.push_back(e);
    return kept;
  };
  const std::vector<NalEvent> others = outside(events);
  EXPECT_EQ(FirstDifference(others, outside(clean)), "") << "damage in the unit at " << begin;
  EXPECT_EQ(others.size(), outside(clean).size()) << "damage in the unit at " << begin;
  // The difference counts events inside the damaged unit, 0 if it was dropped and 1 if it still
  // parsed.
  EXPECT_LE(events.size() - others.size(), 1u) << "damage in the unit at " << begin;
}

std::string FirstDifference(const std::vector<NalEvent>& a, const std::vector<NalEvent>& b) {
  // Compares the common length only. A run that merely ends early is reported by its counts, such
  // as "counts 12/11".
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] == b[i]) continue;
    std::string text = "event " + std::to_string(i) + ": state " + std::to_string(a[i].state) + "/" +
                       std::to_string(b[i].state) + ", position " + std::to_string(a[i].position) + "/" +
                       std::to_string(b[i].position) + ", type " + std::to_string(a[i].nal_unit_type) + "/" +
                       std::to_string(b[i].nal_unit_type);
    for (size_t j = 0; j < std::min(a[i].fields.size(), b[i].fields.size()); ++j) {
      if (a[i].fields[j] != b[i].fields[j])
        return text + ", " + a[i].fields[j].first + " " + std::to_string(a[i].fields[j].second) + "/" +
               b[i].fields[j].first + " " + std::to_string(b[i].fields[j].second);
    }
    // Reached when the shared fields agree, so the difference lies in the state, position, type or
    // number of fields.
    return text + ", " + std::to_string(a[i].fields.size()) + "/" + std::to_string(b[i].fields.size()) + " fields";
  }
  return a.size() == b.size() ? "" : "counts " + std::to_string(a.size()) + "/" + std::to_string(b.size());
}

}  // namespace qva::test
