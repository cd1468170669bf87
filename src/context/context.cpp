// SPDX-License-Identifier: MIT
#include "context/context.h"

#include <cstdlib>
#include <iterator>

#include "context/signature.h"
#include "core/rotated_corners.h"
#include "rectify/rectifier.h"

namespace tarnel::context {
namespace {

constexpr int32_t kDefaultCentreX = TARNEL_DEFAULT_CENTRE_X;
constexpr int32_t kDefaultCentreY = TARNEL_DEFAULT_CENTRE_Y;

// Offsets of the line start points from the finger centre.
constexpr TarnelPoint kScanLineOffsets[TARNEL_SCAN_LINE_COUNT] = TARNEL_SCAN_LINE_OFFSETS;
constexpr TarnelPoint kCentreLineOffsets[TARNEL_CENTRE_LINE_COUNT] = TARNEL_CENTRE_LINE_OFFSETS;
static_assert(std::size(AntiFakeContext{}.scanLineStart) == TARNEL_SCAN_LINE_COUNT);
static_assert(std::size(AntiFakeContext{}.centreLineStart) == TARNEL_CENTRE_LINE_COUNT);
static_assert(std::size(AntiFakeContext{}.regionRect) == TARNEL_REGION_COUNT);

constexpr float kRotationAngle = TARNEL_ROTATION_ANGLE;
constexpr int32_t kPeakStartLevel = TARNEL_PEAK_START_LEVEL;
constexpr float kRedSubtractDivisor = TARNEL_RED_SUBTRACT_DIVISOR;

// Held until the first verdict replaces it with one of the constant sets.
constexpr ThresholdSet kProvisionalThresholds = {0.1f, 0.09f, 15.0f, 0.0f, 0.63f, 1.44f, 0};

int32_t ValidCoordinate(int32_t v, int32_t fallback) noexcept {
  return TARNEL_CENTRE_KEPT(v) ? v : fallback;
}

TarnelPoint Offset(TarnelPoint centre, TarnelPoint by) noexcept {
  return {centre.x + by.x, centre.y + by.y};
}

}  // namespace

void* HeapAllocator::Allocate(size_t bytes) noexcept { return std::calloc(1, bytes); }
void HeapAllocator::Release(void* block) noexcept { std::free(block); }

TarnelPoint ValidatedCentre(int32_t centreX, int32_t centreY) noexcept {
  return {ValidCoordinate(centreX, kDefaultCentreX), ValidCoordinate(centreY, kDefaultCentreY)};
}

void FillRecord(AntiFakeContext& ctx, TarnelPoint centre) noexcept {
  ctx = AntiFakeContext{};
  ctx.signature = kSignature;
  for (int i = 0; i < TARNEL_SCAN_LINE_COUNT; ++i) {
    ctx.scanLineStart[i] = Offset(centre, kScanLineOffsets[i]);
  }
  for (int i = 0; i < TARNEL_CENTRE_LINE_COUNT; ++i) {
    ctx.centreLineStart[i] = Offset(centre, kCentreLineOffsets[i]);
  }
  for (int k = 0; k < 3; ++k) ctx.regionLayout[k] = kRegionLayout[k];
  ctx.rotationAngle = kRotationAngle;
  ctx.peakStartLevel = kPeakStartLevel;
  ctx.redSubtractDivisor = kRedSubtractDivisor;
  ctx.thresholds = kProvisionalThresholds;
}

bool MakeHandles(AntiFakeContext& ctx) noexcept {
  // All three slots are filled before any is tested, so a failure leaves
  // every handle that was made in the record for release.
  for (rectify::Handle& h : ctx.rectifiers) ortova_init(&h);
  return ctx.rectifiers[0] != nullptr && ctx.rectifiers[1] != nullptr &&
         ctx.rectifiers[2] != nullptr;
}

// The component's answers are not examined; a fault of the component shows
// in the planes it delivers.  The handles are set up from the constant
// layout, the same the passes read, so that no later edit of the record's
// copies (regionLayout, regionRect, rotationAngle) can part the two.
void SetUpRegions(AntiFakeContext& ctx, TarnelPoint centre) noexcept {
  for (int k = 0; k < 3; ++k) {
    const TarnelRegionLayout& l = kRegionLayout[k];
    ctx.regionRect[k] = {centre.x + l.offsetX, centre.y + l.offsetY, l.width, l.height};
  }
  for (int k = 0; k < 3; ++k) {
    const TarnelRegionRect& r = ctx.regionRect[k];
    rectify::Handle h = ctx.rectifiers[k];
    const core::Corners c = core::RotatedCorners(r.x, r.y, r.width, r.height, kRotationAngle);
    ortova_quality(h, 0);
    ortova_size_origin(h, kFrameWidth, kFrameHeight);
    ortova_grid(h, c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3]);
    ortova_size_target(h, r.width, r.height);
  }
}

void FreeHandles(AntiFakeContext& ctx) noexcept {
  for (rectify::Handle h : ctx.rectifiers) ortova_free(h);
}

}  // namespace tarnel::context
