// SPDX-License-Identifier: MIT
// Splits a fuzz input into parameters (taken from its trailing bytes) and
// pixel data (the bytes in front), and copies pixels into buffers of exactly
// the size a function's contract asks for, so that any read or write past
// them is caught by AddressSanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tarnel::fuzz {

// A heap block of exactly `size` elements.  A block of 0 elements is still a
// distinct non-null pointer, so that a call given an empty buffer is told
// apart from one given null, and any access to it is reported.
template <typename T>
class Buffer {
 public:
  explicit Buffer(size_t size) : size_(size), data_(new T[size]()) {}
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  size_t size() const { return size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + size_; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + size_; }

 private:
  size_t size_;
  std::unique_ptr<T[]> data_;
};

// Bytes of a width x height frame: none unless both are positive.
inline size_t FrameBytes(int32_t width, int32_t height) {
  return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
}

// The region test every export states: a non-negative start and an end at
// or before the frame's edges, the sums formed without overflow.
inline bool RegionFits(int32_t x, int32_t y, int32_t width, int32_t height, int32_t imageWidth,
                       int32_t imageHeight) {
  return x >= 0 && y >= 0 && static_cast<int64_t>(x) + width <= imageWidth &&
         static_cast<int64_t>(y) + height <= imageHeight;
}

// A side of a frame with a real buffer behind it: a value of TakeWide folded
// into -4 ... maxSide, so that huge sides become ordinary ones.
inline int32_t FoldSide(int32_t side, int32_t maxSide) {
  if (side >= -4 && side <= maxSide) return side;
  const int64_t span = static_cast<int64_t>(maxSide) + 5;
  return static_cast<int32_t>(((static_cast<int64_t>(side) % span) + span) % span - 4);
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), end_(size) {}

  // Next parameter from the back of the input; 0 once the input runs out.
  template <typename T>
  T Take() {
    T value{};
    if (end_ - begin_ >= sizeof(T)) {
      end_ -= sizeof(T);
      std::memcpy(&value, data_ + end_, sizeof(T));
    }
    return value;
  }

  bool TakeBool() { return (Take<uint8_t>() & 1) != 0; }

  // A value in lo ... hi, from the next parameter bytes.
  int32_t TakeInRange(int32_t lo, int32_t hi) {
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    return static_cast<int32_t>(lo + static_cast<int64_t>(Take<uint32_t>() % span));
  }

  // Usually a value in lo ... hi; after a selector byte of 255 any int32, so
  // that sums near the int32 limits and their refusals are reached too.
  int32_t TakeWide(int32_t lo, int32_t hi) {
    return Take<uint8_t>() == 255 ? Take<int32_t>() : TakeInRange(lo, hi);
  }

  // Usually `usual`; after a selector byte of 255 any int32.
  int32_t TakeUsually(int32_t usual) { return Take<uint8_t>() == 255 ? Take<int32_t>() : usual; }

  // Frame sides from TakeWide whose frame has at most maxSide x maxSide
  // pixels: a side beyond the int32 sums survives when the other one leaves
  // the frame without pixels.
  void TakeFrameSize(int32_t maxSide, int32_t* width, int32_t* height) {
    *width = TakeWide(-4, maxSide);
    *height = TakeWide(-4, maxSide);
    if (FrameBytes(*width, *height) > static_cast<size_t>(maxSide) * static_cast<size_t>(maxSide)) {
      *width = FoldSide(*width, maxSide);
      *height = FoldSide(*height, maxSide);
    }
  }

  // `pointer`, or null when the next selector byte is 255.
  template <typename T>
  T* MaybeNull(T* pointer) {
    return Take<uint8_t>() == 255 ? nullptr : pointer;
  }

  // A buffer of exactly n bytes filled from the front of the input (the
  // pattern repeats when the input is shorter).
  Buffer<uint8_t> Pixels(size_t n) {
    Buffer<uint8_t> pixels(n);
    Fill(pixels.data(), n);
    return pixels;
  }

  // Fills n bytes as Pixels does; each call continues where the last ended.
  void Fill(uint8_t* out, size_t n) {
    const size_t available = end_ - begin_;
    if (available == 0) {
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((next_ + i) * 31);
    } else {
      for (size_t i = 0; i < n;) {
        const size_t from = (next_ + i) % available;
        const size_t chunk = available - from < n - i ? available - from : n - i;
        std::memcpy(out + i, data_ + begin_ + from, chunk);
        i += chunk;
      }
    }
    next_ += n;
  }

  // Whether any parameter bytes are left.
  bool HasParameters() const { return end_ > begin_; }

 private:
  const uint8_t* data_;
  size_t begin_ = 0;
  size_t end_;
  size_t next_ = 0;  // pixel bytes handed out so far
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

template <typename T>
void UseAll(const T* values, size_t n) {
  for (size_t i = 0; i < n; ++i) Use(values[i]);
}

// A broken promise of a contract: stops the run so that the fuzzer keeps the
// input.
#define TARNEL_FUZZ_CHECK(condition)                                                     \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

}  // namespace tarnel::fuzz
