// SPDX-License-Identifier: MIT
// libortova when memory runs out: each allocation a handle's life makes is
// failed in turn; nothing may leak and nothing may crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ortova.h"
#include "ortova_allocation_faults.h"
#include "ortova_test_support.h"

namespace ortova_test {
namespace {

TEST(OrtovaAllocation, EachFailedAllocationOfInitGivesNullAndLeaksNothing) {
  int allocations = 0;
  {
    AllocationFault count;
    ortova_rectifier* h = nullptr;
    ASSERT_EQ(count.Watch([&] { return ortova_init(&h); }), ORTOVA_OK);
    ASSERT_NE(h, nullptr);
    allocations = count.attempts();
    EXPECT_EQ(count.Watch([&] { return ortova_free(h); }), ORTOVA_OK);
    EXPECT_EQ(count.outstanding(), 0);
  }
  ASSERT_GE(allocations, 1) << "the handle is allocated through operator new";
  for (int failAt = 0; failAt < allocations; ++failAt) {
    SCOPED_TRACE(failAt);
    AllocationFault fault(failAt);
    int dummy = 0;
    ortova_rectifier* h = reinterpret_cast<ortova_rectifier*>(&dummy);
    EXPECT_EQ(fault.Watch([&] { return ortova_init(&h); }), ORTOVA_ERROR_MEMORY);
    EXPECT_TRUE(fault.failed());
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(fault.outstanding(), 0);
    EXPECT_FALSE(HeapHasLeaks());
  }
}

// What one handle's life gives: the result of every call and what it wrote.
struct Life {
  std::vector<int32_t> results;
  std::vector<uint8_t> planes;
  int32_t point[2] = {-1, -1};
};

// Set up, rectify, look up, set up again for another quadrilateral, size
// and mode, rectify again, release; every call watched by `fault`.
Life LiveOneHandle(AllocationFault& fault, const Mosaic& frame) {
  Life life;
  const auto call = [&](auto&& f) { life.results.push_back(fault.Watch(f)); };
  ortova_rectifier* h = nullptr;
  call([&] { return ortova_init(&h); });
  if (h == nullptr) return life;
  const auto rectify = [&](int32_t w, int32_t height) {
    PlaneSet planes(w, height);
    call([&] { return Rectify(h, frame, planes); });
    for (const auto& p : planes.planes) {
      life.planes.insert(life.planes.end(), p.get(), p.get() + planes.size);
    }
  };
  call([&] { return ortova_quality(h, ORTOVA_MODE_BILINEAR); });
  call([&] { return ortova_size_origin(h, frame.width, frame.height); });
  call([&] { return ortova_grid(h, 10, 8, 50, 14, 6, 40, 47, 45); });
  call([&] { return ortova_size_target(h, 30, 20); });
  rectify(30, 20);
  call([&] { return ortova_get_ori_offset(h, 15, 10, &life.point[0], &life.point[1]); });
  call([&] { return ortova_grid(h, 0, 0, 60, 0, 0, 40, 60, 40); });
  call([&] { return ortova_size_target(h, 17, 9); });
  call([&] { return ortova_quality(h, ORTOVA_MODE_NEAREST); });
  rectify(17, 9);
  call([&] { return ortova_free(h); });
  return life;
}

// An allocation may fail anywhere in a handle's life: creation then reports
// ORTOVA_ERROR_MEMORY with a null handle, a later call may refuse, and a
// life whose calls all succeed writes what it writes without the failure.
// After ortova_free nothing is left.
TEST(OrtovaAllocation, EveryAllocationOfAHandlesLifeMayFail) {
  const Mosaic frame = MakeMosaic(64, 48, [](Colour c, int32_t x, int32_t y) {
    return static_cast<uint8_t>(c == Colour::kGreen ? 3 * x + y
                                : c == Colour::kRed ? 200 - x
                                                    : 7 * y);
  });
  Life clean;
  int allocations = 0;
  {
    AllocationFault count;
    clean = LiveOneHandle(count, frame);
    allocations = count.attempts();
    EXPECT_EQ(count.outstanding(), 0);
  }
  for (const int32_t r : clean.results) ASSERT_EQ(r, ORTOVA_OK);
  EXPECT_FALSE(HeapHasLeaks());

  for (int failAt = 0; failAt < allocations; ++failAt) {
    SCOPED_TRACE(failAt);
    AllocationFault fault(failAt);
    const Life life = LiveOneHandle(fault, frame);
    EXPECT_TRUE(fault.failed());
    EXPECT_EQ(fault.outstanding(), 0);
    EXPECT_FALSE(HeapHasLeaks());
    ASSERT_FALSE(life.results.empty());
    if (life.results.size() == 1) {
      EXPECT_EQ(life.results[0], ORTOVA_ERROR_MEMORY);
      continue;
    }
    ASSERT_EQ(life.results.size(), clean.results.size());
    EXPECT_EQ(life.results.back(), ORTOVA_OK) << "ortova_free";
    bool allSucceeded = true;
    for (const int32_t r : life.results) allSucceeded = allSucceeded && r == ORTOVA_OK;
    if (allSucceeded) {
      EXPECT_EQ(life.planes, clean.planes);
      EXPECT_EQ(life.point[0], clean.point[0]);
      EXPECT_EQ(life.point[1], clean.point[1]);
    }
  }
}

}  // namespace
}  // namespace ortova_test
