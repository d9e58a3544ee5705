// Turns a fuzzer's bytes into values: each read takes what it needs from
// the front and gives zeros once the bytes run out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace fuzzing {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  template <typename T>
  T Take() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    const size_t n = sizeof(T) < size_ ? sizeof(T) : size_;
    std::memcpy(&value, data_, n);
    data_ += n;
    size_ -= n;
    return value;
  }

  // A value from lo to hi inclusive.
  int TakeInRange(int lo, int hi) {
    const auto span = static_cast<uint32_t>(hi - lo) + 1;
    return lo + static_cast<int>(Take<uint32_t>() % span);
  }

  bool TakeBool() { return Take<uint8_t>() & 1; }

  const uint8_t* rest() const { return data_; }
  size_t rest_size() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace fuzzing
