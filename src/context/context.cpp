#include "context/context.h"

#include <cstdlib>

#include "context/signature.h"
#include "core/rotated_corners.h"
#include "core/region.h"
#include "rectify/rectifier.h"

namespace tarnel::context {
namespace {

constexpr int32_t kCentreMin = 300;
constexpr int32_t kCentreMax = 1200;
constexpr int32_t kDefaultCentreX = 674;
constexpr int32_t kDefaultCentreY = 468;

// Offsets of the line start points from the finger centre.
constexpr TarnelPoint kScanLineOffsets[8] = {{-140, 0},  {115, 110}, {60, -75}, {60, 95},
                                             {-295, -75}, {235, 180}, {60, -140}, {60, 180}};
constexpr TarnelPoint kCentreLineOffsets[2] = {{-90, -25}, {-90, 130}};

// Upper, middle, lower: size and offset of the pivot corner from the centre.
constexpr TarnelRegionLayout kRegionLayout[3] = {
    {100, 75, 16, -75}, {100, 50, 16, 20}, {100, 75, 16, 90}};
constexpr float kRotationAngle = 10.0f;
constexpr int32_t kPeakStartLevel = 80;
constexpr float kRedSubtractDivisor = 6.0f;

// Held until the first verdict replaces it with one of the constant sets.
constexpr ThresholdSet kProvisionalThresholds = {0.1f, 0.09f, 15.0f, 0.0f, 0.63f, 1.44f, 0};

// Every region's planes must fit the buffers.
constexpr bool RegionsFitPlanes() {
  for (const TarnelRegionLayout& r : kRegionLayout) {
    if (r.width <= 0 || r.height <= 0 ||
        core::SampleCount(r.width, r.height) > TARNEL_PLANE_BYTES) {
      return false;
    }
  }
  return true;
}
static_assert(RegionsFitPlanes());

int32_t ValidCoordinate(int32_t v, int32_t fallback) noexcept {
  return v >= kCentreMin && v <= kCentreMax ? v : fallback;
}

TarnelPoint Offset(TarnelPoint centre, TarnelPoint by) noexcept {
  return {centre.x + by.x, centre.y + by.y};
}

void* HeapAllocate(void*, size_t bytes) noexcept { return std::calloc(1, bytes); }
void HeapRelease(void*, void* block) noexcept { std::free(block); }

constexpr Allocator kHeap = {&HeapAllocate, &HeapRelease, nullptr};

// Places the regions, then gives each handle its source quadrilateral and
// target size.  The component's answers are not examined; a fault of the
// component shows in the planes it delivers.
void SetUpRegions(AntiFakeContext& ctx, TarnelPoint centre) noexcept {
  for (int k = 0; k < 3; ++k) {
    const TarnelRegionLayout& l = ctx.regionLayout[k];
    ctx.regionRect[k] = {centre.x + l.offsetX, centre.y + l.offsetY, l.width, l.height};
  }
  for (int k = 0; k < 3; ++k) {
    const TarnelRegionRect& r = ctx.regionRect[k];
    rectify::Handle h = ctx.rectifiers[k];
    const core::Corners c =
        core::RotatedCorners(r.x, r.y, r.width, r.height, ctx.rotationAngle);
    ortova_quality(h, 0);
    ortova_size_origin(h, kFrameWidth, kFrameHeight);
    ortova_grid(h, c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3]);
    ortova_size_target(h, r.width, r.height);
  }
}

// Allocates the three planes of one set, then tests them.
bool AllocatePlanes(uint8_t* (&planes)[3], const Allocator& allocator) noexcept {
  for (uint8_t*& p : planes) {
    p = static_cast<uint8_t*>(allocator.allocate(allocator.state, TARNEL_PLANE_BYTES));
  }
  return planes[0] != nullptr && planes[1] != nullptr && planes[2] != nullptr;
}

}  // namespace

const Allocator& HeapAllocator() noexcept { return kHeap; }

TarnelPoint ValidatedCentre(int32_t centreX, int32_t centreY) noexcept {
  return {ValidCoordinate(centreX, kDefaultCentreX), ValidCoordinate(centreY, kDefaultCentreY)};
}

AntiFakeContext* CreateContext(int32_t centreX, int32_t centreY,
                               const Allocator& allocator) noexcept {
  auto* ctx = static_cast<AntiFakeContext*>(allocator.allocate(allocator.state,
                                                               sizeof(AntiFakeContext)));
  if (ctx == nullptr) return nullptr;
  *ctx = AntiFakeContext{};
  ctx->signature = kSignature;

  const TarnelPoint centre = ValidatedCentre(centreX, centreY);
  for (int i = 0; i < 8; ++i) ctx->scanLineStart[i] = Offset(centre, kScanLineOffsets[i]);
  for (int i = 0; i < 2; ++i) ctx->centreLineStart[i] = Offset(centre, kCentreLineOffsets[i]);

  for (int k = 0; k < 3; ++k) ctx->regionLayout[k] = kRegionLayout[k];
  ctx->rotationAngle = kRotationAngle;
  ctx->peakStartLevel = kPeakStartLevel;
  ctx->redSubtractDivisor = kRedSubtractDivisor;
  ctx->thresholds = kProvisionalThresholds;

  // All three slots are filled before any is tested, so a failure still
  // leaves every handle that was made in the record for DestroyContext.
  for (rectify::Handle& h : ctx->rectifiers) ortova_init(&h);
  const bool handlesMade =
      ctx->rectifiers[0] != nullptr && ctx->rectifiers[1] != nullptr && ctx->rectifiers[2] != nullptr;
  if (!handlesMade || !AllocatePlanes(ctx->refBluePlanes, allocator) ||
      !AllocatePlanes(ctx->workPlanes, allocator)) {
    DestroyContext(ctx, allocator);
    return nullptr;
  }

  SetUpRegions(*ctx, centre);
  return ctx;
}

void DestroyContext(AntiFakeContext* context, const Allocator& allocator) noexcept {
  for (rectify::Handle h : context->rectifiers) ortova_free(h);
  for (uint8_t* p : context->refBluePlanes) {
    if (p != nullptr) allocator.release(allocator.state, p);
  }
  for (uint8_t* p : context->workPlanes) {
    if (p != nullptr) allocator.release(allocator.state, p);
  }
  allocator.release(allocator.state, context);
}

}  // namespace tarnel::context
