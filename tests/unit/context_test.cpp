// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "context/context.h"
#include "context/signature.h"
#include "float_bits.h"
#include "ortova_double.h"
#include "tarnel.h"

namespace {

using tarnel::test::Bits;
using tarnel::test::OrtovaCall;
using tarnel::test::OrtovaDouble;

// Heap that counts what it hands out and fails one chosen allocation.
struct CountingHeap {
  int failAt = -1;  // 0-based index of the allocation that fails; -1: none
  // Counts failed attempts too, so a test can tell how far creation went before it gave up.
  int attempts = 0;
  std::vector<size_t> sizes;  // size of every attempted allocation, in order
  // Maps each block handed out and not yet released to its size. An empty map at the end of a test
  // means nothing leaked.
  std::map<void*, size_t> live;
  // Releases of a pointer that is not in live: a second release of the same block, or a null
  // pointer.
  int strayReleases = 0;

  // The index is taken before the counter moves, so failAt 0 hits the first call. A failed attempt
  // is still entered in sizes but not in live, as there is nothing to give back.
  void* Allocate(size_t bytes) noexcept {
    const int index = attempts++;
    sizes.push_back(bytes);
    if (index == failAt) return nullptr;
    void* block = std::calloc(1, bytes);
    live[block] = bytes;
    return block;
  }
  // The erase doubles as the ownership check: it returns 0 for a block this heap does not hold,
  // which is then counted instead of being freed. A strayReleases of 0 therefore also shows that
  // null plane pointers were not passed here.
  void Release(void* block) noexcept {
    if (live.erase(block) == 0) {
      ++strayReleases;
      return;
    }
    std::free(block);
  }
};

// Filters the double's current log, keeping call order. The result is a copy, so it stays valid
// after the log is cleared or the double is reset.
std::vector<OrtovaCall> CallsNamed(const std::string& name) {
  std::vector<OrtovaCall> out;
  for (const OrtovaCall& c : OrtovaDouble::Get().calls) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

// Expected positions for one centre, as x, y pairs. upperGrid holds the four corners passed for
// the first region: top left, top right, bottom left, bottom right.
struct Geometry {
  int32_t scan[8][2];
  int32_t centreLines[2][2];
  int32_t regionPivots[3][2];
  int32_t upperGrid[8];
};

// Checks the record and also the log of the double, so it must run after AntiFake_Init and before
// the next Reset or clearing of the calls.
void ExpectGeometry(const AntiFakeContext& ctx, const Geometry& g) {
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ctx.scanLineStart[i].x, g.scan[i][0]) << "scan line " << i + 1;
    EXPECT_EQ(ctx.scanLineStart[i].y, g.scan[i][1]) << "scan line " << i + 1;
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ctx.centreLineStart[i].x, g.centreLines[i][0]) << "centre line " << i;
    EXPECT_EQ(ctx.centreLineStart[i].y, g.centreLines[i][1]) << "centre line " << i;
  }
  // Region sizes do not depend on the centre, so they are fixed here and not part of Geometry.
  const int32_t sizes[3][2] = {{100, 75}, {100, 50}, {100, 75}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(ctx.regionRect[k].x, g.regionPivots[k][0]) << "region " << k;
    EXPECT_EQ(ctx.regionRect[k].y, g.regionPivots[k][1]) << "region " << k;
    EXPECT_EQ(ctx.regionRect[k].width, sizes[k][0]) << "region " << k;
    EXPECT_EQ(ctx.regionRect[k].height, sizes[k][1]) << "region " << k;
  }
  const std::vector<OrtovaCall> grids = CallsNamed("grid");
  // Guards the index below. A fatal failure in a helper returns from the helper alone; the calling
  // test carries on.
  ASSERT_EQ(grids.size(), 3u);
  EXPECT_EQ(grids[0].args, std::vector<int64_t>(std::begin(g.upperGrid), std::end(g.upperGrid)));
}

TEST(AntiFakeInit, DefaultCentreGeometryAndInitialFields) {
  OrtovaDouble::Reset();
  AntiFakeContext* ctx = AntiFake_Init(674, 468);
  ASSERT_NE(ctx, nullptr);
  // The corners fit a 100 by 75 rectangle turned by 10 degrees about its pivot, with the fraction
  // of each offset dropped: 100 cos 10 = 98.48 gives 690 + 98 = 788, and 75 sin 10 = 13.02 gives
  // 690 - 13 = 677.
  ExpectGeometry(*ctx, {{{534, 468}, {789, 578}, {734, 393}, {734, 563},
                         {379, 393}, {909, 648}, {734, 328}, {734, 648}},
                        {{584, 443}, {584, 598}},
                        {{690, 393}, {690, 488}, {690, 558}},
                        {690, 393, 788, 410, 677, 466, 775, 484}});
  EXPECT_EQ(ctx->signature, 0x12121212);
  // Width, height, then the pivot's offset from the centre. For the first region 674 + 16 = 690
  // and 468 - 75 = 393, the pivot expected above.
  const int32_t layout[3][4] = {{100, 75, 16, -75}, {100, 50, 16, 20}, {100, 75, 16, 90}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(ctx->regionLayout[k].width, layout[k][0]);
    EXPECT_EQ(ctx->regionLayout[k].height, layout[k][1]);
    EXPECT_EQ(ctx->regionLayout[k].offsetX, layout[k][2]);
    EXPECT_EQ(ctx->regionLayout[k].offsetY, layout[k][3]);
    // Comparing bit patterns is stricter than comparing floats: -0.0f equals 0.0f but would fail
    // here.
    EXPECT_EQ(Bits(ctx->refRedMean[k]), 0u);
    EXPECT_EQ(Bits(ctx->refBlueMean[k]), 0u);
    EXPECT_EQ(ctx->refBluePeak[k], 0);
    EXPECT_EQ(Bits(ctx->blueContrast[k]), 0u);
    EXPECT_EQ(Bits(ctx->redDropRatio[k]), 0u);
    EXPECT_EQ(Bits(ctx->blueMeanRatio[k]), 0u);
  }
  // The bit pattern of 10.0f.
  EXPECT_EQ(Bits(ctx->rotationAngle), 0x41200000u);
  EXPECT_EQ(ctx->peakStartLevel, 80);
  // The bit pattern of 6.0f.
  EXPECT_EQ(Bits(ctx->redSubtractDivisor), 0x40C00000u);
  EXPECT_EQ(ctx->refBlueHighLevel, 0);
  EXPECT_EQ(ctx->refRedHighLevel, 0);
  EXPECT_EQ(ctx->redHighLevel, 0);
  // Provisional set: 0.1, 0.09, 15.0, 0.0, 0.63, 1.44, 0.
  EXPECT_EQ(Bits(ctx->thresholds.lowerRatioMax), 0x3DCCCCCDu);
  EXPECT_EQ(Bits(ctx->thresholds.middleRatioMin), 0x3DB851ECu);
  EXPECT_EQ(Bits(ctx->thresholds.reserveLimitA), 0x41700000u);
  EXPECT_EQ(Bits(ctx->thresholds.middleRatioMax), 0x00000000u);
  EXPECT_EQ(Bits(ctx->thresholds.reserveLimitB), 0x3F2147AEu);
  EXPECT_EQ(Bits(ctx->thresholds.reserveLimitC), 0x3FB851ECu);
  EXPECT_EQ(ctx->thresholds.setIndex, 0);
  AntiFake_Free(ctx);
}

TEST(AntiFakeInit, OffsetCentreGeometry) {
  OrtovaDouble::Reset();
  AntiFakeContext* ctx = AntiFake_Init(500, 400);
  ASSERT_NE(ctx, nullptr);
  // Moving the centre from (674, 468) to (500, 400) shifts each point by (-174, -68): the first
  // scan line goes from (534, 468) to (360, 400). The grid corners shift by the same whole
  // numbers, since the rounding applies to the offsets and not to the sums.
  ExpectGeometry(*ctx, {{{360, 400}, {615, 510}, {560, 325}, {560, 495},
                         {205, 325}, {735, 580}, {560, 260}, {560, 580}},
                        {{410, 375}, {410, 530}},
                        {{516, 325}, {516, 420}, {516, 490}},
                        {516, 325, 614, 342, 503, 398, 601, 416}});
  AntiFake_Free(ctx);
}

// The cases pin an inclusive range of 300 to 1200 for both coordinates. 1250, 500 becomes 674,
// 500: the bad x takes its default while the good y is kept.
TEST(AntiFakeInit, EachCentreCoordinateOutsideTheRangeIsReplacedOnItsOwn) {
  const struct {
    int32_t inX, inY, outX, outY;
  } cases[] = {
      {0, 0, 674, 468},       {1300, 250, 674, 468}, {300, 1200, 300, 1200},
      {1200, 300, 1200, 300}, {299, 1201, 674, 468}, {674, 250, 674, 468},
      {1250, 500, 674, 500},  {500, 400, 500, 400},  {301, 1199, 301, 1199},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 674, 468},
  };
  for (const auto& c : cases) {
    const TarnelPoint p = tarnel::context::ValidatedCentre(c.inX, c.inY);
    EXPECT_EQ(p.x, c.outX) << c.inX << "," << c.inY;
    EXPECT_EQ(p.y, c.outY) << c.inX << "," << c.inY;

    // The whole geometry, handle set-up included, is that of the replaced centre.
    OrtovaDouble::Reset();
    AntiFakeContext* made = AntiFake_Init(c.inX, c.inY);
    // Copied out before the next Reset, which starts a new log for the second context.
    const std::vector<OrtovaCall> madeCalls = OrtovaDouble::Get().calls;
    OrtovaDouble::Reset();
    AntiFakeContext* direct = AntiFake_Init(c.outX, c.outY);
    const std::vector<OrtovaCall> directCalls = OrtovaDouble::Get().calls;
    ASSERT_NE(made, nullptr);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(0, std::memcmp(made->scanLineStart, direct->scanLineStart,
                             sizeof made->scanLineStart));
    EXPECT_EQ(0, std::memcmp(made->centreLineStart, direct->centreLineStart,
                             sizeof made->centreLineStart));
    EXPECT_EQ(0, std::memcmp(made->regionRect, direct->regionRect, sizeof made->regionRect));
    // Must be fatal, because the loop below indexes both logs with one counter.
    ASSERT_EQ(madeCalls.size(), directCalls.size());
    for (size_t i = 0; i < madeCalls.size(); ++i) EXPECT_EQ(madeCalls[i].args, directCalls[i].args);
    // An absolute anchor: the comparisons above would also pass if both contexts were wrong in the
    // same way. With x = 674 the first scan line starts at 534.
    EXPECT_EQ(made->scanLineStart[0].x, c.outX - 140);
    EXPECT_EQ(made->scanLineStart[0].y, c.outY);
    AntiFake_Free(made);
    AntiFake_Free(direct);
  }
}

TEST(AntiFakeInit, SetsUpEachHandleInOrderWithItsRegion) {
  OrtovaDouble& d = OrtovaDouble::Reset();
  AntiFakeContext* ctx = AntiFake_Init(674, 468);
  ASSERT_NE(ctx, nullptr);
  const std::vector<std::vector<int64_t>> grids = {{690, 393, 788, 410, 677, 466, 775, 484},
                                                   {690, 488, 788, 505, 682, 537, 779, 554},
                                                   {690, 558, 788, 575, 677, 631, 775, 649}};
  const std::vector<std::vector<int64_t>> targets = {{100, 75}, {100, 50}, {100, 75}};
  // All three handles are created before the first is configured; the loop then adds four set-up
  // calls for each, 15 calls in total. Handle ids count from 1 after a Reset.
  std::vector<OrtovaCall> expected = {{"init", 1, {}}, {"init", 2, {}}, {"init", 3, {}}};
  for (int k = 0; k < 3; ++k) {
    expected.push_back({"quality", k + 1, {0}});
    expected.push_back({"size_origin", k + 1, {1600, 1200}});
    expected.push_back({"grid", k + 1, grids[static_cast<size_t>(k)]});
    expected.push_back({"size_target", k + 1, targets[static_cast<size_t>(k)]});
  }
  ASSERT_EQ(d.calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(d.calls[i].name, expected[i].name) << "call " << i;
    EXPECT_EQ(d.calls[i].handle, expected[i].handle) << "call " << i;
    EXPECT_EQ(d.calls[i].args, expected[i].args) << "call " << i;
  }
  // Fatal, since the ids are read through these pointers next.
  for (int k = 0; k < 3; ++k) ASSERT_NE(ctx->rectifiers[k], nullptr);
  EXPECT_EQ(ctx->rectifiers[0]->id, 1);
  EXPECT_EQ(ctx->rectifiers[2]->id, 3);
  EXPECT_EQ(d.liveHandles, 3);

  // Drops the set-up calls so that the log holds just what AntiFake_Free does.
  d.calls.clear();
  AntiFake_Free(ctx);
  EXPECT_EQ(d.Names(), (std::vector<std::string>{"free", "free", "free"}));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(d.calls[static_cast<size_t>(k)].handle, k + 1);
  EXPECT_EQ(d.liveHandles, 0);
}

TEST(AntiFakeInit, PlanesAreSixDistinctClearedBuffers) {
  OrtovaDouble::Reset();
  AntiFakeContext* ctx = AntiFake_Init(674, 468);
  ASSERT_NE(ctx, nullptr);
  const uint8_t* planes[6] = {ctx->refBluePlanes[0], ctx->refBluePlanes[1], ctx->refBluePlanes[2],
                              ctx->workPlanes[0],    ctx->workPlanes[1],    ctx->workPlanes[2]};
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(planes[i], nullptr);
    // Compares each plane with those before it, which covers all 15 pairs.
    for (int j = 0; j < i; ++j) EXPECT_NE(planes[i], planes[j]);
    bool allZero = true;
    // Folded into one flag so that a dirty plane gives one failure instead of thousands.
    for (size_t b = 0; b < TARNEL_PLANE_BYTES; ++b) allZero = allZero && planes[i][b] == 0;
    EXPECT_TRUE(allZero) << "plane " << i;
  }
  AntiFake_Free(ctx);
}

TEST(CreateContext, EveryAllocationIsReleased) {
  OrtovaDouble& d = OrtovaDouble::Reset();
  CountingHeap heap;
  AntiFakeContext* ctx = tarnel::context::CreateContext(674, 468, heap);
  ASSERT_NE(ctx, nullptr);
  // The record comes first, then six planes of equal size, which makes the seven live blocks
  // checked below.
  std::vector<size_t> expectedSizes = {sizeof(AntiFakeContext)};
  expectedSizes.insert(expectedSizes.end(), 6, TARNEL_PLANE_BYTES);
  EXPECT_EQ(heap.sizes, expectedSizes);
  EXPECT_EQ(heap.live.size(), 7u);
  // The context has to go back to the heap that made it; another CountingHeap would count its
  // blocks as stray.
  tarnel::context::DestroyContext(ctx, heap);
  EXPECT_TRUE(heap.live.empty());
  EXPECT_EQ(heap.strayReleases, 0);
  EXPECT_EQ(d.liveHandles, 0);
}

// Fails each of the seven allocations in turn: the record, the three
// reference planes, the three work planes.
TEST(CreateContext, AFailedAllocationReleasesEverythingAcquired) {
  for (int failAt = 0; failAt < 7; ++failAt) {
    OrtovaDouble& d = OrtovaDouble::Reset();
    CountingHeap heap;
    heap.failAt = failAt;
    EXPECT_EQ(tarnel::context::CreateContext(674, 468, heap), nullptr) << failAt;
    EXPECT_TRUE(heap.live.empty()) << failAt;
    EXPECT_EQ(heap.strayReleases, 0) << failAt;
    EXPECT_EQ(d.liveHandles, 0) << failAt;
    // A set of three planes is allocated in full before it is tested.
    const int expectedAttempts = failAt == 0 ? 1 : failAt <= 3 ? 4 : 7;
    // With failAt 2 the record and three reference planes are tried, 4 attempts; with failAt 5 the
    // work planes are tried as well, 7 attempts.
    EXPECT_EQ(heap.attempts, expectedAttempts) << failAt;
    // The record is allocated before any handle is made, so its failure leaves the double
    // untouched.
    if (failAt == 0) {
      EXPECT_TRUE(d.calls.empty());
      continue;
    }
    // No quality, size or grid call appears: the handles are configured after all planes have been
    // obtained.
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"init", "init", "init", "free", "free", "free"}))
        << failAt;
  }
}

TEST(CreateContext, ANullHandleFreesAllThreeSlotsAndAllocatesNoPlane) {
  for (int failAt = 0; failAt < 3; ++failAt) {
    OrtovaDouble& d = OrtovaDouble::Reset();
    d.failInitAt = failAt;
    CountingHeap heap;
    EXPECT_EQ(tarnel::context::CreateContext(674, 468, heap), nullptr) << failAt;
    // All three handles are made before any is tested; no set-up follows.
    ASSERT_EQ(d.Names(), (std::vector<std::string>{"init", "init", "init", "free", "free", "free"}))
        << failAt;
    for (int k = 0; k < 3; ++k) {
      // A null handle is logged with id 0, and the ids after it do not close up: failAt 1 gives 1,
      // 0, 3. The same ids must come back in the free calls, so the null slot is passed to free
      // too.
      const int id = k == failAt ? 0 : k + 1;
      EXPECT_EQ(d.calls[static_cast<size_t>(k)].handle, id) << failAt;
      EXPECT_EQ(d.calls[static_cast<size_t>(3 + k)].handle, id) << failAt;
    }
    EXPECT_EQ(d.liveHandles, 0) << failAt;
    EXPECT_EQ(heap.attempts, 1) << failAt;  // the record only
    EXPECT_TRUE(heap.live.empty()) << failAt;
  }
  // The export takes the same path.
  OrtovaDouble& d = OrtovaDouble::Reset();
  d.failInitAt = 1;
  EXPECT_EQ(AntiFake_Init(674, 468), nullptr);
  EXPECT_EQ(d.liveHandles, 0);
  EXPECT_EQ(CallsNamed("free").size(), 3u);
}

// The first test of every export that takes a context.  ComputeMainFIQ and
// ComputeFingerCenterFIQ make the same test through IsLiveContext.
TEST(ContextSignature, MissingOrWrongSignatureIsRefusedByEveryContextExport) {
  EXPECT_FALSE(tarnel::context::IsLiveContext(nullptr));
  OrtovaDouble& d = OrtovaDouble::Reset();
  AntiFakeContext* ctx = AntiFake_Init(674, 468);
  ASSERT_NE(ctx, nullptr);
  EXPECT_TRUE(tarnel::context::IsLiveContext(ctx));
  std::vector<uint8_t> frame(1600 * 1200, 100);

  // From here the log must stay empty until the signature is restored, which shows that a refused
  // call does not reach the rectifier library.
  d.calls.clear();
  AntiFake_Free(nullptr);
  EXPECT_EQ(AntiFake_SetImage(nullptr, frame.data(), 1600, 1200, 1), 0);
  // An arbitrary marker: if it survives, the refused call did not write to its output.
  int32_t status = 12345;
  EXPECT_EQ(AntiFake_GetStatus(nullptr, &status, 0), 0);
  EXPECT_EQ(status, 12345);

  // Zero, one bit away from the right value, its digits swapped, and all bits set.
  for (const int32_t wrong : {0, 0x12121213, 0x21212121, -1}) {
    ctx->signature = wrong;
    EXPECT_FALSE(tarnel::context::IsLiveContext(ctx));
    AntiFakeContext before;
    // Taken after the wrong signature is stored, so the later comparison expects that value to
    // remain. memcpy carries over padding bytes as well, which the memcmp also looks at.
    std::memcpy(&before, ctx, sizeof before);

    AntiFake_Free(ctx);  // nothing released: the record is still usable below
    EXPECT_EQ(AntiFake_SetImage(ctx, frame.data(), 1600, 1200, 1), 0);
    EXPECT_EQ(AntiFake_SetImage(ctx, frame.data(), 1600, 1200, 0), 0);
    status = 12345;
    EXPECT_EQ(AntiFake_GetStatus(ctx, &status, 1), 0);
    EXPECT_EQ(status, 12345);
    EXPECT_EQ(0, std::memcmp(&before, ctx, sizeof before)) << std::hex << wrong;
  }
  EXPECT_TRUE(d.calls.empty());
  EXPECT_EQ(d.liveHandles, 3);
  // Without the right signature AntiFake_Free would refuse the record again and the three handles
  // would stay live.
  ctx->signature = 0x12121212;
  AntiFake_Free(ctx);
  EXPECT_EQ(d.liveHandles, 0);
}

}  // namespace
