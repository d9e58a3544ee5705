// The switch list: a counted array of frame numbers in ascending order.
//
// Element 0 holds the count k, elements 1 to k the switch points. It is
// obtained once with its final capacity and never grows.
#pragma once

#include <cstdint>
#include <memory>

namespace varnello {

class SwitchList {
 public:
  // Obtains room for `capacity` elements, the count included, with count 0.
  // False when the memory is refused or the capacity is below 1.
  bool Allocate(int64_t capacity);

  int Count() const { return elements_[0]; }
  const int32_t* begin() const { return elements_.get() + 1; }
  const int32_t* end() const { return begin() + Count(); }

  // Appends a point greater than every earlier one. The capacity is sized so
  // that the scan always has room; a point that would not fit is dropped.
  void Append(int32_t point);

  // Whether frame n shows clip1: the number of points at or below n is even.
  bool ShowsClip1(int n) const;

 private:
  std::unique_ptr<int32_t[]> elements_;
  int64_t capacity_ = 0;
};

}  // namespace varnello
