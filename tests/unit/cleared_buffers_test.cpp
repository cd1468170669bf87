// SPDX-License-Identifier: MIT
// Buffers the header promises cleared, tested on blocks that arrive dirty.
// Fresh pages from the system are zero already, so without help a missing
// clear would pass unseen: here glibc's allocator fills every block that
// malloc hands out with a pattern (M_PERTURB; calloc still clears), and a
// high mmap threshold keeps large blocks on the heap, where they come from
// freed and dirtied memory.  Under a replacement allocator (valgrind,
// sanitizers) the settings do nothing and the tests still pass.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ortova_double.h"
#include "tarnel.h"

namespace {

class DirtyHeap : public ::testing::Test {
 protected:
  void SetUp() override {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_PERTURB, 0xA5);
    // Blocks of the planes' size, written and released, for the next
    // allocations to reuse.
    void* blocks[8];
    for (void*& b : blocks) {
      b = std::malloc(TARNEL_PLANE_BYTES);
      ASSERT_NE(b, nullptr);
      std::memset(b, 0x7E, TARNEL_PLANE_BYTES);
    }
    for (void* b : blocks) std::free(b);
  }
  void TearDown() override {
    mallopt(M_PERTURB, 0);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // glibc's default
  }
};

size_t NonZeroBytes(const uint8_t* p, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) count += p[i] != 0 ? 1 : 0;
  return count;
}

// All six planes are cleared, and a comparison before any reference weighs
// by them: every contrast is 0.
TEST_F(DirtyHeap, AntiFakeInitClearsEveryPlane) {
  tarnel::test::OrtovaDouble& rectifier = tarnel::test::OrtovaDouble::Reset();
  AntiFakeContext* ctx = AntiFake_Init(674, 468);
  ASSERT_NE(ctx, nullptr);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(NonZeroBytes(ctx->refBluePlanes[k], TARNEL_PLANE_BYTES), 0u) << "reference " << k;
    EXPECT_EQ(NonZeroBytes(ctx->workPlanes[k], TARNEL_PLANE_BYTES), 0u) << "work " << k;
  }
  // The rectification delivers bright planes.
  rectifier.fillPlanes = [](const ortova_rectifier*, const uint8_t*, uint8_t* red, uint8_t* green,
                            uint8_t* blue) {
    std::memset(red, 30, 100 * 75);
    std::memset(green, 200, 100 * 75);
    std::memset(blue, 200, 100 * 75);
  };
  const std::vector<uint8_t> frame(1600 * 1200, 0);
  ASSERT_EQ(AntiFake_SetImage(ctx, frame.data(), 1600, 1200, 0), 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ctx->blueContrast[k], 0.0f) << k;
  AntiFake_Free(ctx);
}

}  // namespace
