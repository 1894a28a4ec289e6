#include "util/memory.h"

#include <cstdlib>
#include <cstring>

#include "util/pool.h"
#include "util/status.h"

void* utilMemAlloc(size_t size, PoolHandle pool) {
  if (size == 0) return nullptr;
  if (pool) {
    void* block = utilPoolAlloc(pool, size);
    if (block) std::memset(block, 0, size);
    return block;
  }
  return std::calloc(1, size);
}

int32_t utilMemFree(void* pointer, PoolHandle pool) {
  if (!pointer) return qva::status::kBadArgument;
  if (pool)
    utilPoolFree(pool, pointer);
  else
    std::free(pointer);
  return qva::status::kOk;
}

char16_t* utilWcsAlloc(size_t n, PoolHandle pool) {
  if (n > SIZE_MAX / sizeof(char16_t)) return nullptr;
  return static_cast<char16_t*>(utilMemAlloc(n * sizeof(char16_t), pool));
}

char16_t* utilWcsAllocDefault(size_t n) { return utilWcsAlloc(n, nullptr); }

int32_t utilStrFree(void* text, PoolHandle pool) {
  if (!text || utilMemFree(text, pool) != qva::status::kOk) return qva::status::kFailure;
  return qva::status::kOk;
}

int32_t utilStrFreeDefault(void* text) { return utilStrFree(text, nullptr); }
