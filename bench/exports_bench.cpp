// SPDX-License-Identifier: MIT
// The public functions of libtarnel and libortova, called through their
// shared libraries as an application calls them, at the sizes they serve:
// whole frames, the 7,500-sample planes of a measurement region, the
// anti-fake passes and the quality scores.  memcpy of a frame is the memory
// limit every whole-frame case is compared with.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "export_cases.h"
#include "frames.h"
#include "ortova.h"
#include "tarnel.h"

namespace tarnel_bench {
namespace {

// A context at the default finger centre; null when it could not be made.
class Context {
 public:
  // Takes no action on failure: each case that makes a context checks get() before its loop.
  Context() : ctx_(AntiFake_Init(kCentreX, kCentreY)) {}
  ~Context() { AntiFake_Free(ctx_); }
  // A copy would hold the same pointer, and both destructors would free it.
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  AntiFakeContext* get() const { return ctx_; }

 private:
  AntiFakeContext* ctx_;
};

// A rectification handle set up as libtarnel sets up its regions' handles.
class Rectifier {
 public:
  Rectifier(const int32_t (&grid)[8], int32_t width, int32_t height) {
    // The calls run in this order and stop at the first that is refused. The grid is four corners
    // as x, y pairs, in the order of kWindowGrid below.
    if (ortova_init(&handle_) != ORTOVA_OK || ortova_quality(handle_, ORTOVA_MODE_BILINEAR) != 0 ||
        ortova_size_origin(handle_, kFrameWidth, kFrameHeight) != ORTOVA_OK ||
        ortova_grid(handle_, grid[0], grid[1], grid[2], grid[3], grid[4], grid[5], grid[6],
                    grid[7]) != ORTOVA_OK ||
        ortova_size_target(handle_, width, height) != ORTOVA_OK) {
      ortova_free(handle_);
      // A null handle is how a case learns that the set-up failed, and it keeps the destructor
      // from freeing the same handle twice.
      handle_ = nullptr;
    }
  }
  ~Rectifier() { ortova_free(handle_); }
  Rectifier(const Rectifier&) = delete;
  Rectifier& operator=(const Rectifier&) = delete;
  ortova_rectifier* get() const { return handle_; }

 private:
  ortova_rectifier* handle_ = nullptr;
};

// Called after the timed loop, when iterations() holds the final count. The argument is the bytes
// one iteration reads, so a case that reads two frames passes twice kFrameBytes.
void SetFrameBytes(benchmark::State& state, int64_t bytesPerIteration) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytesPerIteration);
}

void Memcpy(benchmark::State& state) {
  const Frame& source = ReferenceFrame();
  // Allocated outside the loop, so that only the copy is timed.
  Frame target(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kFrameBytes);
    // Nothing reads the target, so without these two lines the compiler could drop the copy. The
    // first lets the pointer escape, the second makes it assume that memory is read.
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, kFrameBytes);
}
BENCHMARK(Memcpy)->Name(cases::kMemcpy)->Unit(benchmark::kMicrosecond);

// The whole-frame cases take the frame of the family they run on in place of
// the probe; a second frame they read (a weight, a ratio) stays the reference.
void Histogram(benchmark::State& state, const Frame& frame) {
  int32_t counts[256];
  for (auto _ : state) {
    // The region starts at 0, 0 and has the frame's own size, so every pixel is counted and the
    // bytes reported match the work.
    ComputeHistogram(frame.data(), kFrameWidth, kFrameHeight, 0, 0, kFrameWidth, kFrameHeight,
                     counts);
    benchmark::DoNotOptimize(counts);
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, kFrameBytes);
}

void ContrastPlane(benchmark::State& state) {
  const LowerRegionPlanes& p = MeasuredPlanes();
  // Returns before the loop: after SkipWithError a case must not go on to time anything.
  if (!p.valid) return state.SkipWithError("the anti-fake pass refused the frames");
  float contrast = 0.0f;
  for (auto _ : state) {
    ComputeImageContrast(p.referenceBlue.data(), p.blue.data(), 100, 75, &contrast);
    benchmark::DoNotOptimize(contrast);
  }
  // Reports items, not bytes, so the rate reads as samples per second; one item is a position in
  // the plane, however many planes are read there.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPlaneSamples);
}
BENCHMARK(ContrastPlane)->Name(cases::kContrastPlane);

void ContrastFrame(benchmark::State& state, const Frame& image) {
  const Frame& weight = ReferenceFrame();
  float contrast = 0.0f;
  for (auto _ : state) {
    ComputeImageContrast(weight.data(), image.data(), kFrameWidth, kFrameHeight, &contrast);
    benchmark::DoNotOptimize(contrast);
  }
  // The weight and the image are both read in full, hence two frames an iteration.
  SetFrameBytes(state, 2 * static_cast<int64_t>(kFrameBytes));
}

// Also counts the processor's time-stamp counter, so the table can give the
// cost per sample in counter ticks without converting a time.
void ContrastExPlane(benchmark::State& state) {
  const LowerRegionPlanes& p = MeasuredPlanes();
  if (!p.valid) return state.SkipWithError("the anti-fake pass refused the frames");
  float contrast = 0.0f;
#if defined(__x86_64__) || defined(__i386__)
  // Read right before the loop, so the set-up above is not counted; the loop's own small overhead
  // is.
  const uint64_t start = __rdtsc();
#endif
  for (auto _ : state) {
    ComputeImageContrastEx(p.referenceBlue.data(), p.blue.data(), p.red.data(), 100, 75, 6.0f,
                           &contrast);
    benchmark::DoNotOptimize(contrast);
  }
#if defined(__x86_64__) || defined(__i386__)
  const uint64_t ticks = __rdtsc() - start;
  // Ticks over all samples of all iterations: 15,000,000 ticks in 1,000 iterations are 15,000,000
  // / (1,000 x 7,500) = 2 per sample. On other processors the counter is absent, so a reader must
  // allow for that.
  state.counters[cases::kTicksPerSample] = benchmark::Counter(
      static_cast<double>(ticks) /
      (static_cast<double>(state.iterations()) * static_cast<double>(kPlaneSamples)));
#endif
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPlaneSamples);
}
BENCHMARK(ContrastExPlane)->Name(cases::kContrastExPlane);

void ContrastExFrame(benchmark::State& state, const Frame& image) {
  const Frame& weight = ReferenceFrame();
  float contrast = 0.0f;
  for (auto _ : state) {
    // The weight also stands in as the third plane. Only two distinct frames are read, so the
    // bytes below count two, not three.
    ComputeImageContrastEx(weight.data(), image.data(), weight.data(), kFrameWidth, kFrameHeight,
                           6.0f, &contrast);
    benchmark::DoNotOptimize(contrast);
  }
  SetFrameBytes(state, 2 * static_cast<int64_t>(kFrameBytes));
}

void AntiData(benchmark::State& state, const Frame& frame) {
  // The six results share one array, so that a single DoNotOptimize covers them all.
  float out[6];
  for (auto _ : state) {
    ComputeAntiData(frame.data(), kFrameWidth, kFrameHeight, 0, 0, kFrameWidth, kFrameHeight,
                    &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, kFrameBytes);
}

void AntiCurve(benchmark::State& state, const Frame& frame) {
  // Each output has room for kFrameHeight / 2 values, for a region as tall as the frame. Both are
  // allocated once, outside the timing.
  std::vector<float> deviation(kFrameHeight / 2), blueRed(kFrameHeight / 2);
  for (auto _ : state) {
    ComputeAntiCurve(frame.data(), kFrameWidth, kFrameHeight, 0, 0, kFrameWidth, kFrameHeight,
                     deviation.data(), blueRed.data());
    benchmark::DoNotOptimize(deviation.data());
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, kFrameBytes);
}

// The brightest half of the frame against the reference.
void BrightScore(benchmark::State& state, const Frame& image) {
  const Frame& ratio = ReferenceFrame();
  for (auto _ : state) {
    // The score is the return value, so passing it to DoNotOptimize is enough to keep it; no
    // output buffer needs a clobber.
    benchmark::DoNotOptimize(ComputeFingerBrightScore(image.data(), ratio.data(), kFrameWidth,
                                                      kFrameHeight, 0, 0, kFrameWidth,
                                                      kFrameHeight, 50));
  }
  SetFrameBytes(state, 2 * static_cast<int64_t>(kFrameBytes));
}

void Split(benchmark::State& state, const Frame& frame) {
  // Each 2 x 2 cell of the Bayer pattern gives one sample to each of the four planes, so a plane
  // holds a quarter of the frame.
  const std::size_t n = kFrameBytes / 4;
  std::vector<uint8_t> red(n), greenRed(n), greenBlue(n), blue(n);
  for (auto _ : state) {
    SplitBayerData(frame.data(), kFrameWidth, kFrameHeight, 0, 0, kFrameWidth, kFrameHeight,
                   red.data(), greenRed.data(), greenBlue.data(), blue.data());
    benchmark::DoNotOptimize(red.data());
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, kFrameBytes);
}

// The smoothing works in place, so each iteration smooths the previous
// iteration's result: copying a fresh frame in would time a memcpy as well.
// The first iterations see the family's frame, the later ones its blur.
template <void (*Smooth)(uint8_t*, int32_t, int32_t) noexcept>
void SmoothFrame(benchmark::State& state, const Frame& source) {
  // A copy of its own, because the smoothing writes in place and the source frame is shared with
  // other cases.
  Frame frame = source;
  for (auto _ : state) {
    Smooth(frame.data(), kFrameWidth, kFrameHeight);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  SetFrameBytes(state, kFrameBytes);
}

// Times making and freeing together, since each iteration must free what it made; a loop of Init
// alone would pile up contexts.
void ContextLifetime(benchmark::State& state) {
  for (auto _ : state) {
    AntiFakeContext* ctx = AntiFake_Init(kCentreX, kCentreY);
    benchmark::DoNotOptimize(ctx);
    AntiFake_Free(ctx);
  }
}
BENCHMARK(ContextLifetime)->Name(cases::kContextLifetime)->Unit(benchmark::kMicrosecond);

void ReferencePass(benchmark::State& state) {
  // Made once outside the loop, so the pass is timed without the cost of AntiFake_Init, which
  // ContextLifetime measures.
  const Context context;
  if (context.get() == nullptr) return state.SkipWithError("AntiFake_Init failed");
  const Frame& frame = ReferenceFrame();
  for (auto _ : state) {
    // The last argument, 1, marks the frame as the reference; ComparisonPass gives 0 for the
    // probe.
    benchmark::DoNotOptimize(
        AntiFake_SetImage(context.get(), frame.data(), kFrameWidth, kFrameHeight, 1));
  }
}
BENCHMARK(ReferencePass)->Name(cases::kReferencePass)->Unit(benchmark::kMicrosecond);

void ComparisonPass(benchmark::State& state) {
  const Context context;
  if (context.get() == nullptr) return state.SkipWithError("AntiFake_Init failed");
  // Done once, untimed, so that the loop measures the comparison alone against a reference already
  // set.
  AntiFake_SetImage(context.get(), ReferenceFrame().data(), kFrameWidth, kFrameHeight, 1);
  const Frame& frame = ProbeFrame();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        AntiFake_SetImage(context.get(), frame.data(), kFrameWidth, kFrameHeight, 0));
  }
}
BENCHMARK(ComparisonPass)->Name(cases::kComparisonPass)->Unit(benchmark::kMicrosecond);

void Verdict(benchmark::State& state) {
  const Context context;
  if (context.get() == nullptr) return state.SkipWithError("AntiFake_Init failed");
  // Both passes come before the loop, reference first, so only the query for the verdict is timed.
  AntiFake_SetImage(context.get(), ReferenceFrame().data(), kFrameWidth, kFrameHeight, 1);
  AntiFake_SetImage(context.get(), ProbeFrame().data(), kFrameWidth, kFrameHeight, 0);
  int32_t status = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(AntiFake_GetStatus(context.get(), &status, 0));
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(Verdict)->Name(cases::kVerdict);

// No AntiFake_SetImage comes first: the score is asked of the probe's bytes with a newly made
// context.
void MainFiq(benchmark::State& state) {
  const Context context;
  if (context.get() == nullptr) return state.SkipWithError("AntiFake_Init failed");
  const Frame& frame = ProbeFrame();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ComputeMainFIQ(context.get(), frame.data(), kFrameWidth, kFrameHeight));
  }
}
BENCHMARK(MainFiq)->Name(cases::kMainFiq);

void CentreFiq(benchmark::State& state) {
  const Context context;
  if (context.get() == nullptr) return state.SkipWithError("AntiFake_Init failed");
  const Frame& frame = ProbeFrame();
  int32_t upper = 0, middle = 0, lower = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ComputeFingerCenterFIQ(context.get(), frame.data(), kFrameWidth,
                                                    kFrameHeight, &upper, &middle, &lower));
    // The three scores are written through pointers; the clobber makes the compiler treat them as
    // used in each iteration.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(CentreFiq)->Name(cases::kCentreFiq);

// The window area of a capture application: an upright 250 x 250 square
// about the finger centre, rectified at full scale.
constexpr int32_t kWindowSide = 250;
// Corners as x, y pairs: upper left, upper right, lower left, lower right. Each lies 250 / 2 = 125
// from the centre, so the sides are 250, equal to the target size, which gives the full scale. An
// odd side would break that: 251 / 2 is 125 too, and the corners would be 250 apart for a target
// of 251.
constexpr int32_t kWindowGrid[8] = {
    kCentreX - kWindowSide / 2, kCentreY - kWindowSide / 2, kCentreX + kWindowSide / 2,
    kCentreY - kWindowSide / 2, kCentreX - kWindowSide / 2, kCentreY + kWindowSide / 2,
    kCentreX + kWindowSide / 2, kCentreY + kWindowSide / 2};

void MainFiqEx(benchmark::State& state) {
  // The target size set here and the sides passed to ComputeMainFIQEx in the loop are the same
  // constant; change them together.
  const Rectifier rectifier(kWindowGrid, kWindowSide, kWindowSide);
  if (rectifier.get() == nullptr) return state.SkipWithError("libortova refused the set-up");
  const Frame& frame = ProbeFrame();
  int32_t scores[4];
  for (auto _ : state) {
    benchmark::DoNotOptimize(ComputeMainFIQEx(rectifier.get(), frame.data(), kFrameWidth,
                                              kFrameHeight, kWindowSide, kWindowSide, scores));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(MainFiqEx)->Name(cases::kMainFiqEx)->Unit(benchmark::kMicrosecond);

// The upper measurement region of a context at the default centre.
void Rectify(benchmark::State& state) {
  const Context context;
  if (context.get() == nullptr) return state.SkipWithError("AntiFake_Init failed");
  // The region and the angle are read from the context itself, so the case follows the library's
  // own layout.
  const TarnelRegionRect r = context.get()->regionRect[0];
  int32_t grid[8];
  // Writes the rotated region's corners into grid, whose order is then passed on unchanged to
  // ortova_grid.
  ComputeRotatingCoordinate(r.x, r.y, r.width, r.height, context.get()->rotationAngle, &grid[0],
                            &grid[1], &grid[2], &grid[3], &grid[4], &grid[5], &grid[6], &grid[7]);
  const Rectifier rectifier(grid, r.width, r.height);
  if (rectifier.get() == nullptr) return state.SkipWithError("libortova refused the set-up");
  // The output planes are sized from the rectifier's target, one byte a pixel. The casts come
  // before the product, so it is formed in size_t.
  const std::size_t n = static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
  std::vector<uint8_t> red(n), green(n), blue(n);
  const Frame& frame = ProbeFrame();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ortova_image_to_rgb(rectifier.get(), frame.data(), red.data(), green.data(), blue.data()));
    benchmark::ClobberMemory();
  }
  // One item is an output pixel, not a byte: a 100 x 75 region counts 7,500 though three planes
  // are written.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(Rectify)->Name(cases::kRectify)->Unit(benchmark::kMicrosecond);

// What a capture application does for a finger once its context exists: the
// reference pass, the comparison pass on the next frame, the verdict and the
// probe's quality scores.
void Flow(benchmark::State& state) {
  const Context context;
  const Rectifier rectifier(kWindowGrid, kWindowSide, kWindowSide);
  // Both handles are built before this one check; whichever succeeded is freed by its destructor
  // on return.
  if (context.get() == nullptr || rectifier.get() == nullptr) {
    return state.SkipWithError("set-up failed");
  }
  const Frame &reference = ReferenceFrame(), &probe = ProbeFrame();
  int32_t status = 0, upper = 0, middle = 0, lower = 0, scores[4];
  for (auto _ : state) {
    // The reference is set again in every iteration, so each one is the whole work for a finger,
    // and the order of the two passes is the one Verdict uses.
    AntiFake_SetImage(context.get(), reference.data(), kFrameWidth, kFrameHeight, 1);
    AntiFake_SetImage(context.get(), probe.data(), kFrameWidth, kFrameHeight, 0);
    AntiFake_GetStatus(context.get(), &status, 0);
    benchmark::DoNotOptimize(status);
    // These scores read the probe directly, so their time adds to the passes and the verdict, and
    // the case gives one total for all of it.
    benchmark::DoNotOptimize(ComputeMainFIQ(context.get(), probe.data(), kFrameWidth, kFrameHeight));
    ComputeFingerCenterFIQ(context.get(), probe.data(), kFrameWidth, kFrameHeight, &upper, &middle,
                           &lower);
    benchmark::DoNotOptimize(ComputeMainFIQEx(rectifier.get(), probe.data(), kFrameWidth,
                                              kFrameHeight, kWindowSide, kWindowSide, scores));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Flow)->Name(cases::kFlow)->Unit(benchmark::kMicrosecond);

}  // namespace

// Registers at run time what the BENCHMARK macro cannot: one case for each pair of kernel and
// frame. It has to be called before the benchmarks are run.
void RegisterFrameCases() {
  using Case = void (*)(benchmark::State&, const Frame&);
  struct Kernel {
    const char* name;
    Case run;
  };
  // The order here is the order of registration within each frame. A new whole-frame kernel needs
  // a name in export_cases.h, a function with the Case signature and a line here; the loop does
  // the rest.
  const Kernel kernels[] = {
      {cases::kHistogramOn, Histogram},
      {cases::kContrastOn, ContrastFrame},
      {cases::kContrastExOn, ContrastExFrame},
      {cases::kAntiDataOn, AntiData},
      {cases::kAntiCurveOn, AntiCurve},
      {cases::kBrightScoreOn, BrightScore},
      {cases::kSplitOn, Split},
      {cases::kSmoothGreenOn, SmoothFrame<BayerSmoothWithGreenOnly>},
      {cases::kSmoothBlueOn, SmoothFrame<BayerSmoothWithBlueOnly>},
  };
  for (const FamilyFrame& f : kFamily) {
    for (const Kernel& k : kernels) {
      // Copied into locals that the lambda captures by value: it runs after this function has
      // returned, when the kernels array is gone.
      const Case run = k.run;
      // A pointer to the function that gives the frame, not the frame: it is called when the case
      // runs, before its timed loop, so registering does not ask for any frame.
      const Frame& (*frame)() = f.frame;
      // The name is kernel, slash, frame key, so ComputeHistogram on the key "frame" becomes
      // "ComputeHistogram/frame", the same text as kHistogram.
      benchmark::RegisterBenchmark(cases::On(k.name, f.key).c_str(),
                                   [run, frame](benchmark::State& state) { run(state, frame()); })
          ->Unit(benchmark::kMicrosecond);
    }
    // Inside the outer loop, so that a frame's peers follow its nine kernels before the next frame
    // starts.
    RegisterPeerCases(f);
  }
}

}  // namespace tarnel_bench
