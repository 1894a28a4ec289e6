#include "util/list.h"

#include "util/memory.h"
#include "util/status.h"

using qva::status::kFailure;
using qva::status::kOk;

utilListNode* utilListNodeNew(PoolHandle pool) { return qva::PoolNew<utilListNode>(pool); }

int32_t utilListNodeFree(utilListNode* node, PoolHandle pool) {
  if (!node) return kFailure;
  qva::PoolDelete(node, pool);
  return kOk;
}

int32_t utilListNodeSetData(utilListNode* node, uintptr_t data) {
  if (!node) return kFailure;
  node->data = data;
  return kOk;
}

int32_t utilListNodeGetData(const utilListNode* node, uintptr_t* out) {
  if (!node || !out) return kFailure;
  *out = node->data;
  return kOk;
}

utilList* utilListNew(PoolHandle pool) {
  auto* list = qva::PoolNew<utilList>(pool);
  if (list) list->pool = pool;
  return list;
}

int32_t utilListFree(utilList* list) {
  if (!list) return kFailure;
  qva::PoolDelete(list, list->pool);
  return kOk;
}

int32_t utilListCount(const utilList* list, uint32_t* count) {
  if (!list || !count) return kFailure;
  *count = list->count;
  return kOk;
}

int32_t utilListPushFront(utilList* list, utilListNode* node) {
  if (!list || !node) return kFailure;
  node->previous = nullptr;
  node->next = list->first;
  (list->first ? list->first->previous : list->last) = node;
  list->first = node;
  ++list->count;
  return kOk;
}

int32_t utilListPushBack(utilList* list, utilListNode* node) {
  if (!list || !node) return kFailure;
  node->next = nullptr;
  node->previous = list->last;
  (list->last ? list->last->next : list->first) = node;
  list->last = node;
  ++list->count;
  return kOk;
}

int32_t utilListRemove(utilList* list, utilListNode* node, utilListNode** out) {
  if (out) *out = nullptr;
  if (!list || !node || !list->first) return kFailure;
  // A node without a neighbour on one side must be that end of this list.
  if ((!node->previous && list->first != node) || (!node->next && list->last != node)) return kFailure;
  (node->previous ? node->previous->next : list->first) = node->next;
  (node->next ? node->next->previous : list->last) = node->previous;
  node->previous = node->next = nullptr;
  --list->count;
  if (out) *out = node;
  return kOk;
}

int32_t utilListPopFront(utilList* list, utilListNode** out) {
  if (!out) return kFailure;
  *out = nullptr;
  return list && list->first ? utilListRemove(list, list->first, out) : kFailure;
}

int32_t utilListPopBack(utilList* list, utilListNode** out) {
  if (!out) return kFailure;
  *out = nullptr;
  return list && list->last ? utilListRemove(list, list->last, out) : kFailure;
}

int32_t utilListFirst(const utilList* list, utilListNode** out) {
  if (!out) return kFailure;
  *out = list ? list->first : nullptr;
  return *out ? kOk : kFailure;
}

int32_t utilListLast(const utilList* list, utilListNode** out) {
  if (!out) return kFailure;
  *out = list ? list->last : nullptr;
  return *out ? kOk : kFailure;
}

int32_t utilListNth(const utilList* list, uint32_t index, utilListNode** out) {
  if (!out) return kFailure;
  *out = nullptr;
  if (!list || index >= list->count) return kFailure;
  utilListNode* node = list->first;
  for (uint32_t i = 0; i < index; ++i) node = node->next;
  *out = node;
  return kOk;
}

int32_t utilListIsEmpty(const utilList* list, uint32_t* out) {
  if (!list || !out) return kFailure;
  *out = list->first ? 0 : 1;
  return kOk;
}

utilListIter* utilListIterNew(PoolHandle pool) {
  auto* iterator = qva::PoolNew<utilListIter>(pool);
  if (iterator) iterator->pool = pool;
  return iterator;
}

int32_t utilListIterFree(utilListIter* iterator) {
  if (!iterator) return kFailure;
  qva::PoolDelete(iterator, iterator->pool);
  return kOk;
}

int32_t utilListIterBegin(utilList* list, utilListIter* iterator) {
  if (!list || !iterator) return kFailure;
  iterator->list = list;
  iterator->current = list->first;
  return kOk;
}

int32_t utilListIterFirst(utilListIter* iterator) {
  if (!iterator || !iterator->list || !iterator->list->first) return kFailure;
  iterator->current = iterator->list->first;
  return kOk;
}

int32_t utilListIterLast(utilListIter* iterator) {
  if (!iterator || !iterator->list || !iterator->list->last) return kFailure;
  iterator->current = iterator->list->last;
  return kOk;
}

int32_t utilListIterGet(const utilListIter* iterator, utilListNode** out) {
  if (!iterator || !out) return kFailure;
  *out = iterator->current;
  return kOk;
}

int32_t utilListIterNext(utilListIter* iterator) {
  if (!iterator || !iterator->current) return kFailure;
  iterator->current = iterator->current->next;
  return kOk;
}
