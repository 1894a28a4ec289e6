// The allocation context that every allocating routine of the utility layer takes: a pool, or null for the
// process heap.
#pragma once

namespace qva {
struct UtilPool;
}

using PoolHandle = qva::UtilPool*;
