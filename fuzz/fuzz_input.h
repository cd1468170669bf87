// Splits a fuzz input into parameters (taken from its trailing bytes) and
// pixel data (the bytes in front), and copies pixels into buffers of exactly
// the size a function's contract asks for, so that any read past them is
// caught by AddressSanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tarnel::fuzz {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), end_(size) {}

  // Next parameter from the back of the input; 0 once the input runs out.
  template <typename T>
  T Take() {
    T value{};
    if (end_ >= sizeof(T)) {
      end_ -= sizeof(T);
      std::memcpy(&value, data_ + end_, sizeof(T));
    }
    return value;
  }

  // A value in lo ... hi, from the next parameter bytes.
  int32_t TakeInRange(int32_t lo, int32_t hi) {
    const uint32_t span = static_cast<uint32_t>(hi - lo) + 1;
    return lo + static_cast<int32_t>(Take<uint32_t>() % span);
  }

  // A buffer of exactly n bytes filled from the front of the input (the
  // pattern repeats when the input is shorter).
  std::vector<uint8_t> Pixels(size_t n) {
    std::vector<uint8_t> pixels(n);
    for (size_t i = 0; i < n; ++i) pixels[i] = end_ > begin_ ? data_[begin_ + i % (end_ - begin_)] : static_cast<uint8_t>(i * 31);
    return pixels;
  }

 private:
  const uint8_t* data_;
  size_t begin_ = 0;
  size_t end_;
};

// Folds a value into the result so the optimiser keeps every output and the
// sanitizers see any uninitialised or out-of-range use.
template <typename T>
void Use(const T& value) {
  volatile uint8_t sink = 0;
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (uint8_t b : bytes) sink = static_cast<uint8_t>(sink ^ b);
  (void)sink;
}

}  // namespace tarnel::fuzz
