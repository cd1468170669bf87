// SPDX-License-Identifier: MIT
// Names of the export benchmarks and their peers, shared by the cases and by
// the table printed after them.
#ifndef TARNEL_BENCH_EXPORT_CASES_H
#define TARNEL_BENCH_EXPORT_CASES_H

#include <string>

namespace tarnel_bench {

struct FamilyFrame;

// The samples of a measurement region's planes (100 x 75).
constexpr int kPlaneSamples = 7500;

namespace cases {

inline constexpr const char* kMemcpy = "memcpy/frame";
inline constexpr const char* kHistogram = "ComputeHistogram/frame";
inline constexpr const char* kContrastPlane = "ComputeImageContrast/7500";
inline constexpr const char* kContrastFrame = "ComputeImageContrast/frame";
inline constexpr const char* kContrastExPlane = "ComputeImageContrastEx/7500";
inline constexpr const char* kContrastExFrame = "ComputeImageContrastEx/frame";
inline constexpr const char* kAntiData = "ComputeAntiData/frame";
inline constexpr const char* kAntiCurve = "ComputeAntiCurve/frame";
inline constexpr const char* kBrightScore = "ComputeFingerBrightScore/frame";
inline constexpr const char* kSplit = "SplitBayerData/frame";
inline constexpr const char* kSmoothGreen = "BayerSmoothWithGreenOnly/frame";
inline constexpr const char* kSmoothBlue = "BayerSmoothWithBlueOnly/frame";
inline constexpr const char* kContextLifetime = "AntiFake_Init+AntiFake_Free";
inline constexpr const char* kReferencePass = "AntiFake_SetImage/reference";
inline constexpr const char* kComparisonPass = "AntiFake_SetImage/comparison";
inline constexpr const char* kVerdict = "AntiFake_GetStatus";
inline constexpr const char* kMainFiq = "ComputeMainFIQ";
inline constexpr const char* kCentreFiq = "ComputeFingerCenterFIQ";
inline constexpr const char* kMainFiqEx = "ComputeMainFIQEx/250x250";
inline constexpr const char* kRectify = "ortova_image_to_rgb/100x75";
inline constexpr const char* kFlow = "flow/pair";

inline constexpr const char* kPeerHistogram = "opencv/calcHist/frame";
inline constexpr const char* kPeerHistogramOn = "opencv/calcHist";
inline constexpr const char* kPeerDotOn = "opencv/Mat::dot";
inline constexpr const char* kPeerMeanStdDevOn = "opencv/meanStdDev";
inline constexpr const char* kPeerDotPlane = "opencv/Mat::dot/7500";
inline constexpr const char* kPeerDotFrame = "opencv/Mat::dot/frame";
inline constexpr const char* kPeerMeanStdDev = "opencv/meanStdDev/frame";
inline constexpr const char* kPeerComparison = "opencv/demosaic+3xwarpPerspective";

// The whole-frame kernels, each timed on every frame of the family
// (frames.h) as On(kernel, frame key); the benchmark frame's key is "frame",
// so that On(kHistogramOn, "frame") is kHistogram.
inline constexpr const char* kHistogramOn = "ComputeHistogram";
inline constexpr const char* kContrastOn = "ComputeImageContrast";
inline constexpr const char* kContrastExOn = "ComputeImageContrastEx";
inline constexpr const char* kAntiDataOn = "ComputeAntiData";
inline constexpr const char* kAntiCurveOn = "ComputeAntiCurve";
inline constexpr const char* kBrightScoreOn = "ComputeFingerBrightScore";
inline constexpr const char* kSplitOn = "SplitBayerData";
inline constexpr const char* kSmoothGreenOn = "BayerSmoothWithGreenOnly";
inline constexpr const char* kSmoothBlueOn = "BayerSmoothWithBlueOnly";

inline std::string On(const char* kernel, const char* frameKey) {
  return std::string(kernel) + "/" + frameKey;
}

// Counter of ComputeImageContrastEx/7500: time-stamp-counter ticks per sample.
inline constexpr const char* kTicksPerSample = "tsc_per_sample";

}  // namespace cases

// Set-up of the peers, called before any case runs: one OpenCV thread.
// Returns a line naming the OpenCV build, or an empty string without OpenCV.
std::string SetUpPeers();

// Registers the whole-frame cases on every frame of the family, each frame's
// peers right after its own cases (exports_bench.cpp).
void RegisterFrameCases();

// The peers of the whole-frame cases on one frame of the family; nothing
// without OpenCV.
void RegisterPeerCases(const FamilyFrame& frame);

}  // namespace tarnel_bench

#endif  // TARNEL_BENCH_EXPORT_CASES_H
