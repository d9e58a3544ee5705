// Atomic reference-count steps; the only atomic operations the interface uses.
#pragma once

inline long InterlockedIncrement(long* count) {
  return __atomic_add_fetch(count, 1, __ATOMIC_SEQ_CST);
}

inline long InterlockedDecrement(long* count) {
  return __atomic_sub_fetch(count, 1, __ATOMIC_SEQ_CST);
}
