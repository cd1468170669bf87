// SPDX-License-Identifier: MIT
// AntiFake_Init when memory runs out, with the real libortova: each
// allocation of the record, the planes, the rectification handles and their
// mapping tables fails in turn; nothing leaks, and the context is either null
// or measures as one made with all its memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "context/context.h"
#include "ortova_allocation_faults.h"
#include "tarnel.h"

namespace {

using ortova_test::AllocationFault;
using ortova_test::HeapHasLeaks;

// The library's own heap, failing the allocation numbered failAt.
struct FailingHeap {
  int failAt = -1;
  int attempts = 0;
  tarnel::context::HeapAllocator heap;

  void* Allocate(size_t bytes) noexcept {
    return attempts++ == failAt ? nullptr : heap.Allocate(bytes);
  }
  void Release(void* block) noexcept { heap.Release(block); }
};

// The record and the six planes come from the C heap.
TEST(AntiFakeInitAllocation, EachFailedHeapAllocationGivesNullAndLeaksNothing) {
  FailingHeap clean;
  AntiFakeContext* made = tarnel::context::CreateContext(674, 468, clean);
  ASSERT_NE(made, nullptr);
  tarnel::context::DestroyContext(made, clean.heap);
  EXPECT_EQ(clean.attempts, 7);
  EXPECT_FALSE(HeapHasLeaks());

  for (int failAt = 0; failAt < clean.attempts; ++failAt) {
    SCOPED_TRACE(failAt);
    FailingHeap heap;
    heap.failAt = failAt;
    AllocationFault handles;  // counts the handles that stay live
    EXPECT_EQ(handles.Watch([&] { return tarnel::context::CreateContext(674, 468, heap); }),
              nullptr);
    EXPECT_EQ(handles.outstanding(), 0);
    EXPECT_FALSE(HeapHasLeaks());
  }
}

// A frame with some structure in every region, and what a context measures
// on it: the comparison fields of a reference and a comparison pass.
std::vector<uint8_t> TestFrame() {
  std::vector<uint8_t> frame(1600 * 1200);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 1600);
  return frame;
}

std::vector<float> Measure(AntiFakeContext* context, const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> probe(frame.rbegin(), frame.rend());
  AntiFake_SetImage(context, frame.data(), 1600, 1200, 1);
  AntiFake_SetImage(context, probe.data(), 1600, 1200, 0);
  std::vector<float> m;
  for (int k = 0; k < 3; ++k) {
    m.insert(m.end(), {context->refRedMean[k], context->refBlueMean[k], context->blueContrast[k],
                       context->redDropRatio[k], context->blueMeanRatio[k]});
  }
  return m;
}

// The handles come from libortova, which allocates through operator new: first
// the three handles, then each handle's mapping table as it is set up.  A
// missing handle makes the context fail; a missing table does not, because
// the handle then maps every pixel per call, to the same bytes.
TEST(AntiFakeInitAllocation, EachFailedHandleAllocationLeaksNothing) {
  const std::vector<uint8_t> frame = TestFrame();
  int allocations = 0;
  std::vector<float> expected;
  {
    AllocationFault count;
    AntiFakeContext* context = count.Watch([] { return AntiFake_Init(674, 468); });
    ASSERT_NE(context, nullptr);
    allocations = count.attempts();
    expected = Measure(context, frame);
    count.Watch([&] { AntiFake_Free(context); });
    EXPECT_EQ(count.outstanding(), 0);
  }
  // Three handles, then (unless the build runs the plain code only, which
  // maps per call) a table per handle.
  EXPECT_GE(allocations, 3) << "one handle per region";
  for (int failAt = 0; failAt < allocations; ++failAt) {
    SCOPED_TRACE(failAt);
    AllocationFault fault(failAt);
    AntiFakeContext* context = fault.Watch([] { return AntiFake_Init(674, 468); });
    EXPECT_TRUE(fault.failed());
    if (failAt < 3) {
      EXPECT_EQ(context, nullptr) << "a handle could not be made";
    } else {
      ASSERT_NE(context, nullptr) << "only a table was refused";
      const std::vector<float> measured = Measure(context, frame);
      EXPECT_EQ(0, std::memcmp(measured.data(), expected.data(), expected.size() * sizeof(float)));
      fault.Watch([&] { AntiFake_Free(context); });
    }
    EXPECT_EQ(fault.outstanding(), 0);
    EXPECT_FALSE(HeapHasLeaks());
  }
}

// Only AntiFake_Init allocates; the whole flow after it leaves nothing behind.
TEST(AntiFakeAllocation, TheFlowAfterInitAllocatesNothingAndFreeReleasesAll) {
  const std::vector<uint8_t> frame = TestFrame();
  AllocationFault fault;
  AntiFakeContext* context = fault.Watch([] { return AntiFake_Init(600, 500); });
  ASSERT_NE(context, nullptr);
  const int byInit = fault.attempts();
  int32_t status = 0, upper = 0, middle = 0, lower = 0, windows[4] = {};
  fault.Watch([&] {
    AntiFake_SetImage(context, frame.data(), 1600, 1200, 1);
    AntiFake_SetImage(context, frame.data(), 1600, 1200, 0);
    AntiFake_GetStatus(context, &status, 1);
    ComputeMainFIQ(context, frame.data(), 1600, 1200);
    ComputeFingerCenterFIQ(context, frame.data(), 1600, 1200, &upper, &middle, &lower);
    ComputeMainFIQEx(context->rectifiers[0], frame.data(), 1600, 1200, 100, 75, windows);
  });
  EXPECT_EQ(fault.attempts(), byInit);
  fault.Watch([&] { AntiFake_Free(context); });
  EXPECT_EQ(fault.outstanding(), 0);
  EXPECT_FALSE(HeapHasLeaks());
}

}  // namespace
