/*
 * Fills and reads the counted array: Allocate must succeed before the other methods touch element
 * 0, and the points must ascend for ShowsClip1's binary search.
 */
#include "switch_list.h"

#include <algorithm>
#include <new>

namespace varnello {

bool SwitchList::Allocate(int64_t capacity) {
  if (capacity < 1 || static_cast<uint64_t>(capacity) > PTRDIFF_MAX / sizeof(int32_t)) return false;
  elements_.reset(new (std::nothrow) int32_t[static_cast<size_t>(capacity)]);
  if (!elements_) return false;
  capacity_ = capacity;
  elements_[0] = 0;
  return true;
}

void SwitchList::Append(int32_t point) {
  const int32_t count = elements_[0];
  if (count + 1 >= capacity_) return;
  elements_[0] = count + 1;
  elements_[count + 1] = point;
}

bool SwitchList::ShowsClip1(int n) const {
  // With points 10 and 20, frame 10 counts one point (clip2) and frame 20 two (clip1).
  const auto at_or_below = std::upper_bound(begin(), end(), n) - begin();
  return at_or_below % 2 == 0;
}

}  // namespace varnello
