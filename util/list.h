// A doubly linked list of one-word payloads. Nodes are allocated and freed by the caller (utilListNodeNew,
// utilListNodeFree); the list never owns its nodes' payloads. Results: 0 success, -1 failure or a null argument.
#pragma once

#include <cstdint>

#include "util/pool_handle.h"

struct utilListNode {
  uintptr_t data = 0;
  utilListNode* previous = nullptr;
  utilListNode* next = nullptr;
};

struct utilList {
  utilListNode* first = nullptr;
  utilListNode* last = nullptr;
  PoolHandle pool = nullptr;
  uint32_t count = 0;
};

struct utilListIter {
  utilListNode* current = nullptr;
  utilList* list = nullptr;
  PoolHandle pool = nullptr;
};

[[nodiscard]] utilListNode* utilListNodeNew(PoolHandle pool);
int32_t utilListNodeFree(utilListNode* node, PoolHandle pool);
int32_t utilListNodeSetData(utilListNode* node, uintptr_t data);
int32_t utilListNodeGetData(const utilListNode* node, uintptr_t* out);

[[nodiscard]] utilList* utilListNew(PoolHandle pool);
// Frees the head only.
int32_t utilListFree(utilList* list);
int32_t utilListCount(const utilList* list, uint32_t* count);
int32_t utilListPushFront(utilList* list, utilListNode* node);
int32_t utilListPushBack(utilList* list, utilListNode* node);
// -1 with *out null when the list is empty.
int32_t utilListPopFront(utilList* list, utilListNode** out);
int32_t utilListPopBack(utilList* list, utilListNode** out);
// Unlinks a node of the list (*out, when given, receives it); -1 when the node is not in the list.
int32_t utilListRemove(utilList* list, utilListNode* node, utilListNode** out = nullptr);
int32_t utilListFirst(const utilList* list, utilListNode** out);
int32_t utilListLast(const utilList* list, utilListNode** out);
int32_t utilListNth(const utilList* list, uint32_t index, utilListNode** out);
int32_t utilListIsEmpty(const utilList* list, uint32_t* out);

[[nodiscard]] utilListIter* utilListIterNew(PoolHandle pool);
int32_t utilListIterFree(utilListIter* iterator);
int32_t utilListIterBegin(utilList* list, utilListIter* iterator);
int32_t utilListIterFirst(utilListIter* iterator);
int32_t utilListIterLast(utilListIter* iterator);
int32_t utilListIterGet(const utilListIter* iterator, utilListNode** out);
int32_t utilListIterNext(utilListIter* iterator);
