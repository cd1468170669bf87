// SPDX-License-Identifier: MIT
// What a user would otherwise reach for, on the same frames and planes as the
// export cases: OpenCV's histogram, dot product, mean and deviation, and the
// colour picture and perspective warps of the three measurement regions that
// stand for one comparison pass.  Built only when OpenCV is found.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "export_cases.h"
#include "frames.h"
#include "tarnel.h"

namespace tarnel_bench {

std::string SetUpPeers() {
  cv::setNumThreads(1);
  return std::string("OpenCV ") + CV_VERSION + ", " + std::to_string(cv::getNumThreads()) +
         " thread, optimised code " + (cv::useOptimized() ? "on" : "off") + ", AVX2 " +
         (cv::checkHardwareSupport(CV_CPU_AVX2) ? "on" : "off") + ", IPP " +
         (cv::ipp::useIPP() ? "on" : "off");
}

namespace {

cv::Mat FrameMat(const Frame& frame) {
  // OpenCV takes a non-const pointer; the peers only read the frame.
  return cv::Mat(kFrameHeight, kFrameWidth, CV_8UC1, const_cast<uint8_t*>(frame.data()));
}

void CalcHist(benchmark::State& state, const Frame& source) {
  const cv::Mat frame = FrameMat(source);
  const int channels[] = {0};
  const int bins[] = {256};
  const float range[] = {0.0f, 256.0f};
  const float* ranges[] = {range};
  cv::Mat hist;
  for (auto _ : state) {
    cv::calcHist(&frame, 1, channels, cv::Mat(), hist, 1, bins, ranges, true, false);
    benchmark::DoNotOptimize(hist.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kFrameBytes));
}

// The planes ComputeImageContrast/7500 weighs.
void DotPlane(benchmark::State& state) {
  const LowerRegionPlanes& p = MeasuredPlanes();
  if (!p.valid) return state.SkipWithError("the anti-fake pass refused the frames");
  const cv::Mat a(75, 100, CV_8UC1, const_cast<uint8_t*>(p.referenceBlue.data()));
  const cv::Mat b(75, 100, CV_8UC1, const_cast<uint8_t*>(p.blue.data()));
  for (auto _ : state) benchmark::DoNotOptimize(a.dot(b));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPlaneSamples);
}
BENCHMARK(DotPlane)->Name(cases::kPeerDotPlane);

// The reference weighs the frame, as in ComputeImageContrast/<frame>.
void DotFrame(benchmark::State& state, const Frame& image) {
  const cv::Mat a = FrameMat(ReferenceFrame()), b = FrameMat(image);
  for (auto _ : state) benchmark::DoNotOptimize(a.dot(b));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 *
                          static_cast<int64_t>(kFrameBytes));
}

void MeanStdDev(benchmark::State& state, const Frame& source) {
  const cv::Mat frame = FrameMat(source);
  cv::Scalar mean, deviation;
  for (auto _ : state) {
    cv::meanStdDev(frame, mean, deviation);
    benchmark::DoNotOptimize(mean);
    benchmark::DoNotOptimize(deviation);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kFrameBytes));
}

// The frame demosaiced to colour, then each region of a context at the
// default centre warped onto its upright target, as the comparison pass
// rectifies them; the mappings are worked out once, before the loop.  OpenCV
// names this library's mosaic (green first on even rows, then red) BayerGB.
void DemosaicAndWarp(benchmark::State& state) {
  AntiFakeContext* ctx = AntiFake_Init(kCentreX, kCentreY);
  if (ctx == nullptr) return state.SkipWithError("AntiFake_Init failed");
  std::array<cv::Mat, 3> mappings;
  std::array<cv::Size, 3> sizes;
  for (int k = 0; k < 3; ++k) {
    const TarnelRegionRect r = ctx->regionRect[k];
    int32_t c[8];
    ComputeRotatingCoordinate(r.x, r.y, r.width, r.height, ctx->rotationAngle, &c[0], &c[1],
                              &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
    const auto w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    const cv::Point2f target[4] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
    const cv::Point2f source[4] = {{static_cast<float>(c[0]), static_cast<float>(c[1])},
                                   {static_cast<float>(c[2]), static_cast<float>(c[3])},
                                   {static_cast<float>(c[4]), static_cast<float>(c[5])},
                                   {static_cast<float>(c[6]), static_cast<float>(c[7])}};
    mappings[static_cast<size_t>(k)] = cv::getPerspectiveTransform(target, source);
    sizes[static_cast<size_t>(k)] = cv::Size(r.width, r.height);
  }
  AntiFake_Free(ctx);

  const cv::Mat frame = FrameMat(ProbeFrame());
  cv::Mat colour;
  std::array<cv::Mat, 3> regions;
  for (auto _ : state) {
    cv::cvtColor(frame, colour, cv::COLOR_BayerGB2BGR);
    for (size_t k = 0; k < 3; ++k) {
      cv::warpPerspective(colour, regions[k], mappings[k], sizes[k],
                          cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    }
    benchmark::DoNotOptimize(regions[2].data);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(DemosaicAndWarp)->Name(cases::kPeerComparison)->Unit(benchmark::kMicrosecond);

}  // namespace

void RegisterPeerCases(const FamilyFrame& f) {
  using Case = void (*)(benchmark::State&, const Frame&);
  const std::pair<const char*, Case> peers[] = {
      {cases::kPeerHistogramOn, CalcHist},
      {cases::kPeerDotOn, DotFrame},
      {cases::kPeerMeanStdDevOn, MeanStdDev},
  };
  for (const auto& [name, run] : peers) {
    const Case peer = run;
    const Frame& (*frame)() = f.frame;
    benchmark::RegisterBenchmark(cases::On(name, f.key).c_str(),
                                 [peer, frame](benchmark::State& state) { peer(state, frame()); })
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace tarnel_bench
