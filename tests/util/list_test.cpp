/*
 * Builds a list of nodes holding 0, 1 and 2, removes the middle one, then empties the rest from
 * both ends. The steps share one list, so each expectation rests on the removals before it. Taking
 * a node out does not free it: the test frees all three nodes itself at the end.
 */
#include "util/list.h"

#include <gtest/gtest.h>

namespace {

TEST(List, RemovingTheMiddleJoinsItsNeighbours) {
  utilList* list = utilListNew(nullptr);
  utilListNode* nodes[3];
  for (uintptr_t i = 0; i < 3; ++i) {
    nodes[i] = utilListNodeNew(nullptr);
    utilListNodeSetData(nodes[i], i);
    ASSERT_EQ(utilListPushBack(list, nodes[i]), 0);
  }
  utilListNode* removed = nullptr;
  EXPECT_EQ(utilListRemove(list, nodes[1], &removed), 0);
  EXPECT_EQ(removed, nodes[1]);
  EXPECT_EQ(list->first, nodes[0]);
  EXPECT_EQ(list->last, nodes[2]);
  EXPECT_EQ(nodes[0]->next, nodes[2]);
  EXPECT_EQ(nodes[2]->previous, nodes[0]);
  EXPECT_EQ(utilListRemove(list, nodes[1]), -1);  // no longer in the list
  uint32_t count = 0;
  utilListCount(list, &count);
  EXPECT_EQ(count, 2u);

  utilListNode* nth = nullptr;
  EXPECT_EQ(utilListNth(list, 1, &nth), 0);
  EXPECT_EQ(nth, nodes[2]);
  // Two nodes are left, so index 2 is past the end, and the failed lookup clears nth.
  EXPECT_EQ(utilListNth(list, 2, &nth), -1);
  EXPECT_EQ(nth, nullptr);

  utilListIter* iterator = utilListIterNew(nullptr);
  utilListIterBegin(list, iterator);
  uintptr_t sum = 0;
  for (utilListNode* at = nullptr; utilListIterGet(iterator, &at) == 0 && at; utilListIterNext(iterator))
    sum += at->data;
  // Nodes 0 and 2 are left, so the data adds up to 0 + 2.
  EXPECT_EQ(sum, 2u);
  utilListIterFree(iterator);

  utilListNode* popped = nullptr;
  EXPECT_EQ(utilListPopBack(list, &popped), 0);
  EXPECT_EQ(popped, nodes[2]);
  EXPECT_EQ(utilListPopFront(list, &popped), 0);
  EXPECT_EQ(utilListPopFront(list, &popped), -1);
  EXPECT_EQ(popped, nullptr);
  uint32_t empty = 0;
  utilListIsEmpty(list, &empty);
  EXPECT_EQ(empty, 1u);
  for (utilListNode* node : nodes) utilListNodeFree(node, nullptr);
  utilListFree(list);
}

}  // namespace
