// SPDX-License-Identifier: MIT
// Contexts and the stateless functions on many threads at once: every
// thread's results equal those of the same work done on one thread.  All
// threads read the same input frames; each writes only its own outputs.
// Under ThreadSanitizer (scripts/test.sh) any data race fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "ortova.h"
#include "tarnel.h"

namespace {

constexpr int32_t kW = 1600, kH = 1200;
constexpr int kThreads = 12;
constexpr int kRounds = 2;

using Bytes = std::vector<uint8_t>;

// Appends the bytes of values to a result, floats bit for bit.
template <typename T>
void Put(Bytes& out, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

// A raw frame: a skin-coloured mosaic with ripples that differ per seed.
Bytes MakeFrame(int seed) {
  Bytes f(static_cast<size_t>(kW) * kH);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const int colour = (y % 2 == 0) ? (x % 2 == 0 ? 1 : 0) : (x % 2 == 0 ? 2 : 1);
      const double base = colour == 0 ? 150.0 : colour == 1 ? 110.0 : 70.0 - 10.0 * seed;
      const double ripple = 30.0 * std::sin((x * (3 + seed) + y * 5) * 0.01 + seed);
      f[static_cast<size_t>(y) * kW + static_cast<size_t>(x)] =
          static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, base + ripple))));
    }
  }
  return f;
}

struct Inputs {
  std::vector<Bytes> frames;  // reference, probe, reference, probe, ...
  Inputs() {
    for (int i = 0; i < 4; ++i) frames.push_back(MakeFrame(i));
  }
};

const Inputs& Shared() {
  static const Inputs inputs;
  return inputs;
}

// The whole anti-fake flow and the quality scores on one context of its own.
Bytes ContextFlow(int task) {
  const Inputs& in = Shared();
  const Bytes& reference = in.frames[static_cast<size_t>(task % 2) * 2];
  const Bytes& probe = in.frames[static_cast<size_t>(task % 2) * 2 + 1];
  Bytes out;
  AntiFakeContext* c = AntiFake_Init(560 + 20 * (task % 5), 420 + 15 * (task % 3));
  if (c == nullptr) return out;
  Put(out, AntiFake_SetImage(c, reference.data(), kW, kH, 1));
  for (const Bytes* frame : {&probe, &reference}) {
    Put(out, AntiFake_SetImage(c, frame->data(), kW, kH, 0));
    for (int32_t set = 0; set < 3; ++set) {
      int32_t status = 0;
      Put(out, AntiFake_GetStatus(c, &status, set));
      Put(out, status);
    }
    Put(out, c->blueContrast);
    Put(out, c->redDropRatio);
    Put(out, c->blueMeanRatio);
    Put(out, c->redHighLevel);
  }
  Put(out, c->refRedMean);
  Put(out, c->refBlueMean);
  Put(out, c->refBluePeak);
  Put(out, c->refBlueHighLevel);
  Put(out, c->refRedHighLevel);
  Put(out, c->thresholds);
  for (const uint8_t* plane : c->refBluePlanes) out.insert(out.end(), plane, plane + 7500);
  Put(out, ComputeMainFIQ(c, probe.data(), kW, kH));
  int32_t lines[3] = {};
  Put(out, ComputeFingerCenterFIQ(c, probe.data(), kW, kH, &lines[0], &lines[1], &lines[2]));
  Put(out, lines);
  for (int k = 0; k < 3; ++k) {
    int32_t windows[4] = {};
    Put(out, ComputeMainFIQEx(c->rectifiers[k], probe.data(), kW, kH, c->regionRect[k].width,
                              c->regionRect[k].height, windows));
    Put(out, windows);
  }
  AntiFake_Free(c);
  return out;
}

// Every stateless function on a region that depends on the task.
Bytes StatelessWork(int task) {
  const Bytes& frame = Shared().frames[static_cast<size_t>(task % 4)];
  const Bytes& other = Shared().frames[static_cast<size_t>((task + 1) % 4)];
  const int32_t x = 100 + 37 * task, y = 80 + 23 * task, w = 301 + task, h = 199 + task;
  Bytes out;
  int32_t histogram[256];
  ComputeHistogram(frame.data(), kW, kH, x, y, w, h, histogram);
  Put(out, histogram);
  int32_t low = 0, high = 0, peak = 0, filtered = 0;
  float mean = 0.0f, deviation = 0.0f, average = 0.0f;
  GetImageInfoFromHistogram(histogram, w * h, &low, &high, &peak, &mean, &deviation);
  GetPeakFromHistogramWithFilter(histogram, 80, &filtered);
  ComputeAverageFromHistogram(histogram, &average);
  Put(out, low), Put(out, high), Put(out, peak), Put(out, filtered);
  Put(out, mean), Put(out, deviation), Put(out, average);

  float contrast = 0.0f, lowered = 0.0f;
  ComputeImageContrast(frame.data(), other.data(), kW, 300 + task, &contrast);
  ComputeImageContrastEx(frame.data(), other.data(), frame.data() + kW, kW, 300, 6.0f, &lowered);
  Put(out, contrast), Put(out, lowered);

  std::vector<float> curves(static_cast<size_t>(h / 2) * 2);
  ComputeAntiCurve(frame.data(), kW, kH, x, y, w, h, curves.data(), curves.data() + h / 2);
  out.insert(out.end(), reinterpret_cast<const uint8_t*>(curves.data()),
             reinterpret_cast<const uint8_t*>(curves.data() + curves.size()));
  float data[6] = {};
  ComputeAntiData(frame.data(), kW, kH, x, y, w, h, &data[0], &data[1], &data[2], &data[3],
                  &data[4], &data[5]);
  Put(out, data);

  int32_t corners[8];
  ComputeRotatingCoordinate(x, y, w, h, 7.5f * static_cast<float>(task), &corners[0], &corners[1],
                            &corners[2], &corners[3], &corners[4], &corners[5], &corners[6],
                            &corners[7]);
  Put(out, corners);
  Put(out, ComputeFingerImageScore(frame.data(), kW, kH, x, y, 135 + task, task % 2, 50));
  Put(out, ComputeFingerBrightScore(frame.data(), other.data(), kW, kH, x, y, w, h, 30 + task));

  const size_t cells = static_cast<size_t>(w / 2) * static_cast<size_t>(h / 2);
  Bytes planes(4 * cells);
  SplitBayerData(frame.data(), kW, kH, x, y, w, h, planes.data(), planes.data() + cells,
                 planes.data() + 2 * cells, planes.data() + 3 * cells);
  out.insert(out.end(), planes.begin(), planes.end());

  // In place, on a copy of the thread's own.
  Bytes copy(frame.begin(), frame.begin() + static_cast<ptrdiff_t>(kW) * 64);
  BayerSmoothWithGreenOnly(copy.data(), kW, 64);
  BayerSmoothWithBlueOnly(copy.data(), kW / 2, 128);
  out.insert(out.end(), copy.begin(), copy.end());

  // A handle of the thread's own for the window scores.
  ortova_rectifier* handle = nullptr;
  if (ortova_init(&handle) == ORTOVA_OK) {
    ortova_size_origin(handle, kW, kH);
    ortova_grid(handle, x, y, x + 250, y + 10, x - 10, y + 250, x + 240, y + 260);
    ortova_size_target(handle, 250, 250);
    int32_t windows[4] = {};
    Put(out, ComputeMainFIQEx(handle, frame.data(), kW, kH, 250, 250, windows));
    Put(out, windows);
    ortova_free(handle);
  }
  return out;
}

Bytes Task(int task) { return task % 2 == 0 ? ContextFlow(task / 2) : StatelessWork(task / 2); }

TEST(Threads, ManyContextsAndStatelessCallsAtOnceMatchOneThread) {
  Shared();  // the frames are made before any thread starts
  const int tasks = 2 * kThreads;
  std::vector<Bytes> expected;
  for (int t = 0; t < tasks; ++t) {
    expected.push_back(Task(t));
    ASSERT_FALSE(expected.back().empty()) << "task " << t;
  }

  // Each thread runs its tasks kRounds times, starting from a different
  // task, all threads released together.
  std::vector<std::vector<Bytes>> results(kThreads);
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < 2; ++k)
          results[static_cast<size_t>(i)].push_back(Task(2 * i + (k + i + round) % 2));
      }
    });
  }
  for (std::thread& t : threads) t.join();

  for (int i = 0; i < kThreads; ++i) {
    ASSERT_EQ(results[static_cast<size_t>(i)].size(), static_cast<size_t>(2 * kRounds));
    for (int round = 0; round < kRounds; ++round) {
      for (int k = 0; k < 2; ++k) {
        const int task = 2 * i + (k + i + round) % 2;
        // Compared whole: a difference would print megabytes.
        EXPECT_TRUE(results[static_cast<size_t>(i)][static_cast<size_t>(2 * round + k)] ==
                    expected[static_cast<size_t>(task)])
            << "thread " << i << ", round " << round << ", task " << task;
      }
    }
  }
}

}  // namespace
