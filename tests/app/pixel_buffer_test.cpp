// SPDX-License-Identifier: MIT
// Frame buffers: frame-sized blocks start on a huge-page boundary (what lets
// the system back them with huge pages), and a buffer that grows across the
// size where blocks change kind keeps its pixels and releases each block the
// way it was taken (AddressSanitizer reports a mismatch).
#include "io/pixel_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "io/frame.h"
#include "tarnel.h"

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

TEST(PixelBuffer, FrameSizedBlocksStartOnAHugePage) {
  for (int i = 0; i < 3; ++i) {
    const tarnel_app::Frame frame =
        tarnel_app::MakeFrame(TARNEL_FRAME_WIDTH, TARNEL_FRAME_HEIGHT);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(frame.pixels.data()) % kHugePage, 0u);
    EXPECT_EQ(frame.pixels.size(), std::size_t{TARNEL_FRAME_WIDTH} * TARNEL_FRAME_HEIGHT);
  }
}

TEST(PixelBuffer, GrowingAcrossTheHugeSizeKeepsThePixels) {
  tarnel_app::PixelBuffer pixels;
  constexpr std::size_t kBytes = std::size_t{5} << 20;
  for (std::size_t i = 0; i < kBytes; ++i)
    pixels.push_back(static_cast<uint8_t>(i * 7 + (i >> 12)));
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < kBytes; ++i) {
    wrong += pixels[i] != static_cast<uint8_t>(i * 7 + (i >> 12));
  }
  EXPECT_EQ(wrong, 0u);
  pixels.resize(100);
  pixels.shrink_to_fit();  // back to an ordinary block
  EXPECT_EQ(pixels[99], static_cast<uint8_t>(99 * 7));
}

}  // namespace
