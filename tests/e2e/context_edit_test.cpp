// SPDX-License-Identifier: MIT
// A caller edits the published context between calls, field by field, to
// hostile values, and then calls every function that takes it.  Under the
// sanitizers no edit may make a call read or write outside the context's
// planes and handles; and each edit has the effect tarnel.h gives its field:
// used as it is, ignored, or a refused pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "ortova.h"
#include "tarnel.h"

namespace {

constexpr int32_t kW = 1600, kH = 1200;
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Frame = std::vector<uint8_t>;

// Levels that differ by colour and position, so every region has texture.
Frame TexturedFrame(int phase) {
  Frame f(static_cast<size_t>(kW) * kH);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const int v = (x * 7 + y * 13 + phase * 31 + (x ^ y) % 17) % 200 + 20 * ((x + y) % 3);
      f[static_cast<size_t>(y) * kW + static_cast<size_t>(x)] = static_cast<uint8_t>(v);
    }
  }
  return f;
}

const Frame& Reference() {
  static const Frame f = TexturedFrame(1);
  return f;
}
const Frame& Probe() {
  static const Frame f = TexturedFrame(2);
  return f;
}

template <typename T>
void Append(std::vector<uint8_t>& out, const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

// The fields each pass writes, as bytes, so that NaNs compare by their bits.
std::vector<uint8_t> ReferenceResults(const AntiFakeContext& c) {
  std::vector<uint8_t> out;
  Append(out, c.refRedMean);
  Append(out, c.refBlueMean);
  Append(out, c.refBluePeak);
  Append(out, c.refBlueHighLevel);
  Append(out, c.refRedHighLevel);
  return out;
}
std::vector<uint8_t> ComparisonResults(const AntiFakeContext& c) {
  std::vector<uint8_t> out;
  Append(out, c.redHighLevel);
  Append(out, c.blueContrast);
  Append(out, c.redDropRatio);
  Append(out, c.blueMeanRatio);
  return out;
}

std::vector<uint8_t> PlaneBytes(uint8_t* const (&planes)[3]) {
  std::vector<uint8_t> out;
  for (const uint8_t* p : planes) out.insert(out.end(), p, p + TARNEL_PLANE_BYTES);
  return out;
}

using EditFn = std::function<void(AntiFakeContext&)>;

// What every function gave, and the record around each pass.
struct Outcome {
  AntiFakeContext beforeReference{}, afterReference{}, beforeComparison{}, afterComparison{};
  // The three reference planes, then the three work planes.
  std::vector<uint8_t> planesBeforeReference, planesAfterComparison;
  int32_t referenceResult = -1, comparisonResult = -1;
  int32_t statusResult[3] = {-1, -1, -1};
  int32_t status[3] = {12345, 12345, 12345};
  int32_t mainFIQ = -1;
  int32_t centreResult = -1;
  int32_t centre[3] = {-7, -7, -7};
  int32_t windowsTotal[3] = {-7, -7, -7};
};

// Creates a context, applies the edit before each pass and before the
// verdicts and scores, calls every function, and releases the context with
// its own handles, planes and signature put back.
Outcome RunEdited(const EditFn& edit) {
  Outcome o;
  AntiFakeContext* ctx = AntiFake_Init(674, 468);
  if (ctx == nullptr) {
    ADD_FAILURE() << "no context";
    return o;
  }
  AntiFakeContext own;
  std::memcpy(&own, ctx, sizeof own);
  const auto planes = [&] {
    std::vector<uint8_t> all = PlaneBytes(own.refBluePlanes);
    const std::vector<uint8_t> work = PlaneBytes(own.workPlanes);
    all.insert(all.end(), work.begin(), work.end());
    return all;
  };

  edit(*ctx);
  o.planesBeforeReference = planes();
  std::memcpy(&o.beforeReference, ctx, sizeof(AntiFakeContext));
  o.referenceResult = AntiFake_SetImage(ctx, Reference().data(), kW, kH, 1);
  std::memcpy(&o.afterReference, ctx, sizeof(AntiFakeContext));

  edit(*ctx);
  std::memcpy(&o.beforeComparison, ctx, sizeof(AntiFakeContext));
  o.comparisonResult = AntiFake_SetImage(ctx, Probe().data(), kW, kH, 0);
  std::memcpy(&o.afterComparison, ctx, sizeof(AntiFakeContext));
  o.planesAfterComparison = planes();

  edit(*ctx);
  for (int32_t set = 0; set < 3; ++set) {
    o.statusResult[set] = AntiFake_GetStatus(ctx, &o.status[set], set);
  }
  o.mainFIQ = ComputeMainFIQ(ctx, Probe().data(), kW, kH);
  o.centreResult = ComputeFingerCenterFIQ(ctx, Probe().data(), kW, kH, &o.centre[0], &o.centre[1],
                                          &o.centre[2]);
  // Through the record's handles, at the target sizes they were set up with.
  for (int k = 0; k < 3; ++k) {
    int32_t scores[4];
    o.windowsTotal[k] = ComputeMainFIQEx(ctx->rectifiers[k], Probe().data(), kW, kH,
                                         own.regionRect[k].width, own.regionRect[k].height, scores);
  }

  ctx->signature = own.signature;
  std::memcpy(ctx->rectifiers, own.rectifiers, sizeof own.rectifiers);
  std::memcpy(ctx->refBluePlanes, own.refBluePlanes, sizeof own.refBluePlanes);
  std::memcpy(ctx->workPlanes, own.workPlanes, sizeof own.workPlanes);
  AntiFake_Free(ctx);
  return o;
}

const Outcome& Unedited() {
  static const Outcome o = RunEdited([](AntiFakeContext&) {});
  return o;
}

void ExpectSameResults(const Outcome& o, const Outcome& clean) {
  EXPECT_EQ(o.referenceResult, 1);
  EXPECT_EQ(o.comparisonResult, 1);
  EXPECT_EQ(ReferenceResults(o.afterReference), ReferenceResults(clean.afterReference));
  EXPECT_EQ(ComparisonResults(o.afterComparison), ComparisonResults(clean.afterComparison));
  // The work planes' bytes past the regions' samples are never written.
  const auto referencePlanes = [](const Outcome& x) {
    return std::vector<uint8_t>(x.planesAfterComparison.begin(),
                                x.planesAfterComparison.begin() + 3 * TARNEL_PLANE_BYTES);
  };
  EXPECT_EQ(referencePlanes(o), referencePlanes(clean));
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(o.statusResult[s], 1) << "set " << s;
    EXPECT_EQ(o.status[s], clean.status[s]) << "set " << s;
  }
  EXPECT_EQ(o.mainFIQ, clean.mainFIQ);
  EXPECT_EQ(o.centreResult, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(o.centre[i], clean.centre[i]) << i;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(o.windowsTotal[k], clean.windowsTotal[k]) << k;
}

struct Case {
  const char* name;
  EditFn edit;
};

EditFn EachRegionRect(TarnelRegionRect r) {
  return [=](AntiFakeContext& c) {
    for (TarnelRegionRect& rect : c.regionRect) rect = r;
  };
}
EditFn EachRegionLayout(TarnelRegionLayout l) {
  return [=](AntiFakeContext& c) {
    for (TarnelRegionLayout& layout : c.regionLayout) layout = l;
  };
}
EditFn Angle(float a) {
  return [=](AntiFakeContext& c) { c.rotationAngle = a; };
}

// The geometry is the one AntiFake_Init set up; the thresholds and the work
// planes are replaced before they are read; results the library never reads
// may hold anything.
TEST(ContextEdits, IgnoredFieldsChangeNoResult) {
  const Case cases[] = {
      {"regionRect 500 x 400", EachRegionRect({690, 393, 500, 400})},
      {"regionRect one region 500 x 400",
       [](AntiFakeContext& c) { c.regionRect[2].width = 500, c.regionRect[2].height = 400; }},
      {"regionRect 401 x 400", EachRegionRect({0, 0, 401, 400})},
      {"regionRect negative", EachRegionRect({-5, -5, -1, -100})},
      {"regionRect zero", EachRegionRect({0, 0, 0, 0})},
      {"regionRect huge", EachRegionRect({kMax, kMax, kMax, kMax})},
      {"regionRect most negative", EachRegionRect({kMin, kMin, kMin, kMin})},
      {"regionRect outside the frame", EachRegionRect({5000, -9000, 100, 75})},
      {"regionLayout huge", EachRegionLayout({kMax, kMax, kMax, kMax})},
      {"regionLayout negative", EachRegionLayout({-100, -75, kMin, kMin})},
      {"rotationAngle NaN", Angle(kNaN)},
      {"rotationAngle +inf", Angle(kInf)},
      {"rotationAngle -inf", Angle(-kInf)},
      {"rotationAngle 1e30", Angle(1e30f)},
      {"thresholds NaN and a foreign set",
       [](AntiFakeContext& c) {
         c.thresholds = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 99};
       }},
      {"thresholds infinite",
       [](AntiFakeContext& c) { c.thresholds = {-kInf, kInf, kInf, -kInf, kInf, kInf, -1}; }},
      {"work plane bytes",
       [](AntiFakeContext& c) {
         for (uint8_t* p : c.workPlanes) std::memset(p, 0xA5, TARNEL_PLANE_BYTES);
       }},
      {"unread results",
       [](AntiFakeContext& c) {
         for (int k = 0; k < 3; ++k) {
           c.refBluePeak[k] = kMin, c.redDropRatio[k] = kNaN, c.blueMeanRatio[k] = -kInf;
         }
         c.refBlueHighLevel = kMax, c.refRedHighLevel = -1, c.redHighLevel = kMin;
       }},
  };
  const Outcome& clean = Unedited();
  ASSERT_EQ(clean.referenceResult, 1);
  ASSERT_EQ(clean.comparisonResult, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameResults(RunEdited(c.edit), clean);
  }
}

// Fields the calls take as they are: any value is measured or scored without
// leaving the frame, the planes or the histogram.
TEST(ContextEdits, UsedFieldsTakeAnyValueSafely) {
  struct UsedCase {
    const char* name;
    EditFn edit;
    std::function<void(const Outcome&)> expect;
  };
  const auto lines = [](TarnelPoint p) {
    return [=](AntiFakeContext& c) {
      for (TarnelPoint& start : c.scanLineStart) start = p;
      for (TarnelPoint& start : c.centreLineStart) start = p;
    };
  };
  const auto noLineScores = [](const Outcome& o) {
    EXPECT_EQ(o.mainFIQ, 0);
    EXPECT_EQ(o.centreResult, 1);
    EXPECT_EQ(o.centre[0], 0);
    EXPECT_EQ(o.centre[2], 0);
  };
  const auto peakStart = [](int32_t level) {
    return [=](AntiFakeContext& c) { c.peakStartLevel = level; };
  };
  // A start level outside 0 ... 254 keeps the peak Init cleared.
  const auto peakKept = [](const Outcome& o) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(o.afterReference.refBluePeak[k], 0) << k;
  };
  const auto divisor = [](float d) {
    return [=](AntiFakeContext& c) { c.redSubtractDivisor = d; };
  };
  const auto contrasts = [](float v) {
    return [=](AntiFakeContext& c) {
      for (float& contrast : c.blueContrast) contrast = v;
    };
  };
  const UsedCase cases[] = {
      {"line starts most negative", lines({kMin, kMin}), noLineScores},
      {"line starts huge", lines({kMax, kMax}), noLineScores},
      {"line starts past the frame edge", lines({kW - 2, kH - 1}), noLineScores},
      {"line starts negative", lines({-2, -2}), noLineScores},
      {"peakStartLevel -1", peakStart(-1), peakKept},
      {"peakStartLevel 255", peakStart(255), peakKept},
      {"peakStartLevel most negative", peakStart(kMin), peakKept},
      {"peakStartLevel huge", peakStart(kMax), peakKept},
      {"peakStartLevel 254", peakStart(254), nullptr},
      {"peakStartLevel 0", peakStart(0), nullptr},
      {"redSubtractDivisor 0", divisor(0.0f), nullptr},
      {"redSubtractDivisor NaN", divisor(kNaN),
       [](const Outcome& o) {
         for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isnan(o.afterComparison.blueMeanRatio[k]));
       }},
      {"redSubtractDivisor -inf", divisor(-kInf), nullptr},
      {"reference means NaN and infinite",
       [](AntiFakeContext& c) {
         for (int k = 0; k < 3; ++k) c.refRedMean[k] = kNaN, c.refBlueMean[k] = kInf;
       },
       [](const Outcome& o) {
         for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isnan(o.afterComparison.redDropRatio[k]));
       }},
      {"reference plane bytes all 255",
       [](AntiFakeContext& c) {
         for (uint8_t* p : c.refBluePlanes) std::memset(p, 0xFF, TARNEL_PLANE_BYTES);
       },
       nullptr},
      // A NaN quotient passes both tests: every bit set.
      {"blue contrasts NaN", contrasts(kNaN),
       [](const Outcome& o) {
         for (int s = 0; s < 3; ++s) EXPECT_EQ(o.status[s], -1) << s;
       }},
      {"blue contrasts infinite", contrasts(kInf), nullptr},
  };
  for (const UsedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = RunEdited(c.edit);
    EXPECT_EQ(o.referenceResult, 1);
    EXPECT_EQ(o.comparisonResult, 1);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(o.statusResult[s], 1) << s;
    EXPECT_GE(o.mainFIQ, 0);
    EXPECT_LE(o.mainFIQ, 400);
    if (c.expect) c.expect(o);
  }
}

// A null slot refuses both passes before any work: record and planes stay as
// they were.  The verdict and the line scores do not use the slots.
TEST(ContextEdits, ANullHandleOrPlaneRefusesThePass) {
  std::vector<Case> cases;
  for (int k = 0; k < 3; ++k) {
    cases.push_back({"null rectifier", [k](AntiFakeContext& c) { c.rectifiers[k] = nullptr; }});
    cases.push_back(
        {"null reference plane", [k](AntiFakeContext& c) { c.refBluePlanes[k] = nullptr; }});
    cases.push_back({"null work plane", [k](AntiFakeContext& c) { c.workPlanes[k] = nullptr; }});
  }
  const Outcome& clean = Unedited();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(testing::Message() << cases[i].name << " " << i / 3);
    const Outcome o = RunEdited(cases[i].edit);
    EXPECT_EQ(o.referenceResult, 0);
    EXPECT_EQ(o.comparisonResult, 0);
    EXPECT_EQ(0, std::memcmp(&o.beforeReference, &o.afterReference, sizeof(AntiFakeContext)));
    EXPECT_EQ(0, std::memcmp(&o.beforeComparison, &o.afterComparison, sizeof(AntiFakeContext)));
    EXPECT_EQ(o.planesBeforeReference, o.planesAfterComparison);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(o.statusResult[s], 1) << s;
    EXPECT_EQ(o.mainFIQ, clean.mainFIQ);
  }
}

TEST(ContextEdits, AForeignSignatureRefusesEveryFunction) {
  for (const int32_t signature : {0, -1, TARNEL_CONTEXT_SIGNATURE + 1, kMin}) {
    SCOPED_TRACE(signature);
    const Outcome o = RunEdited([=](AntiFakeContext& c) { c.signature = signature; });
    EXPECT_EQ(o.referenceResult, 0);
    EXPECT_EQ(o.comparisonResult, 0);
    EXPECT_EQ(0, std::memcmp(&o.beforeReference, &o.afterComparison, sizeof(AntiFakeContext)));
    EXPECT_EQ(o.planesBeforeReference, o.planesAfterComparison);
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(o.statusResult[s], 0) << s;
      EXPECT_EQ(o.status[s], 12345) << s;
    }
    EXPECT_EQ(o.mainFIQ, 0);
    EXPECT_EQ(o.centreResult, 0);
    EXPECT_EQ(o.centre[0], -7);
  }
}

// The record publishes the handles: a caller may enlarge a handle's target
// or frame through ortova.h.  The next pass sets both back to the sizes of
// its planes and of the frame, so it measures as before and writes nothing
// past a plane or reads past the frame (the sanitizers and valgrind watch).
TEST(ContextEdits, HandleSizesChangedThroughOrtovaAreSetBackByThePass) {
  const auto eachHandle = [](const std::function<void(ortova_rectifier*)>& change) {
    return [=](AntiFakeContext& c) {
      for (ortova_rectifier* h : c.rectifiers) change(h);
    };
  };
  const Case cases[] = {
      {"target the whole frame", eachHandle([](ortova_rectifier* h) {
         ASSERT_EQ(ortova_size_target(h, kW, kH), ORTOVA_OK);
       })},
      {"target one pixel past a plane", eachHandle([](ortova_rectifier* h) {
         ASSERT_EQ(ortova_size_target(h, 40001, 4), ORTOVA_OK);
       })},
      {"target a table's largest", eachHandle([](ortova_rectifier* h) {
         ASSERT_EQ(ortova_size_target(h, 256, 128), ORTOVA_OK);
       })},
      {"frame larger than the caller's", eachHandle([](ortova_rectifier* h) {
         ASSERT_EQ(ortova_size_origin(h, 4000, 3000), ORTOVA_OK);
       })},
      {"frame smaller", eachHandle([](ortova_rectifier* h) {
         ASSERT_EQ(ortova_size_origin(h, 2, 2), ORTOVA_OK);
       })},
      {"one handle, both sizes", [](AntiFakeContext& c) {
         ASSERT_EQ(ortova_size_target(c.rectifiers[1], 2000, 2000), ORTOVA_OK);
         ASSERT_EQ(ortova_size_origin(c.rectifiers[1], kW, 2 * kH), ORTOVA_OK);
       }},
  };
  const Outcome& clean = Unedited();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = RunEdited(c.edit);
    EXPECT_EQ(o.referenceResult, 1);
    EXPECT_EQ(o.comparisonResult, 1);
    EXPECT_EQ(ReferenceResults(o.afterReference), ReferenceResults(clean.afterReference));
    EXPECT_EQ(ComparisonResults(o.afterComparison), ComparisonResults(clean.afterComparison));
    EXPECT_EQ(o.planesAfterComparison, clean.planesAfterComparison);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(o.status[s], clean.status[s]) << s;
  }
}

}  // namespace
