/*
 * Forwards to the record's recursive mutex, so every enter needs a matching leave.
 */
#include "util/crit_sec.h"

int32_t CritSecInit(CritSec* /*section*/) { return 0; }
void CritSecEnter(CritSec* section) { section->mutex.lock(); }
void CritSecLeave(CritSec* section) { section->mutex.unlock(); }
void CritSecDelete(CritSec* /*section*/) {}
