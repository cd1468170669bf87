// SPDX-License-Identifier: MIT
// The export benchmarks' main: runs the cases through Google Benchmark's own
// console output, keeps their times, and then prints a Markdown table with
// each case's time, its ratios to its peer and to memcpy of a frame, and
// whether it meets its target; then one of the whole-frame kernels on each
// frame of the family beside their peers.
//
// Own option: --table_out=FILE also writes the tables to FILE.  The exit
// status is 1 when a case reported an error.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#  include <x86intrin.h>
#endif

#include "core/cpu_features.h"
#include "export_cases.h"
#include "frames.h"

namespace tarnel_bench {

#ifndef TARNEL_BENCH_HAVE_OPENCV
// Built without OpenCV, the peers are described by an empty string. Table reads that emptiness as
// "no peer" and main passes it on unchanged, so a build with peers has to return some text here.
std::string SetUpPeers() { return {}; }
void RegisterPeerCases(const FamilyFrame&) {}
#endif

namespace {

// One case's outcome. The ticks stay empty unless the case published that counter, and Table then
// derives them from the time.
struct Measurement {
  double nanoseconds = 0.0;
  std::optional<double> ticksPerSample;
};

// Passes everything on to the display reporter and keeps, per case, the
// median of its repetitions (or its only run).
class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  // The display reporter is borrowed: nothing in this class deletes it, so it has to outlive this
  // object.
  explicit CollectingReporter(benchmark::BenchmarkReporter* display) : display_(display) {}

  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

  // The library may call this many times during a run, so results accumulate in the members and
  // are summed up later by Results.
  void ReportRuns(const std::vector<Run>& runs) override {
    display_->ReportRuns(runs);
    for (const Run& run : runs) Collect(run);
  }

  void Finalize() override { display_->Finalize(); }

  // A median reported by the library wins. Otherwise the runs are ordered by time and the element
  // at size / 2 is taken: index 1 of 3 runs, and index 2 of 4, the slower of the middle two. The
  // chosen run brings its own tick count along. A case that only failed has no entry at all, which
  // the tables show as "not run".
  std::map<std::string, Measurement> Results() const {
    std::map<std::string, Measurement> results;
    for (const auto& [name, kept] : cases_) {
      if (kept.median) {
        results[name] = *kept.median;
      } else if (!kept.runs.empty()) {
        // The method is const, so a copy is sorted and the stored runs keep their order of
        // arrival.
        std::vector<Measurement> runs = kept.runs;
        std::sort(runs.begin(), runs.end(), [](const Measurement& a, const Measurement& b) {
          return a.nanoseconds < b.nanoseconds;
        });
        results[name] = runs[runs.size() / 2];
      }
    }
    return results;
  }

  int64_t Repetitions() const { return repetitions_; }
  const std::vector<std::string>& Failures() const { return failures_; }

 private:
  // What has arrived for one case so far: its single runs, and the median once the library has
  // reported one.
  struct Kept {
    std::vector<Measurement> runs;
    std::optional<Measurement> median;
  };

  // Files one reported run under its case. Errors go to the failure list and leave before cases_
  // is touched, so a failed run cannot enter the tables as a time of zero.
  void Collect(const Run& run) {
    if (run.error_occurred) {
      failures_.push_back(run.benchmark_name() + ": " + run.error_message);
      return;
    }
    Measurement m;
    // The adjusted time is in the run's own unit, and the multiplier is the number of such units
    // in a second. A run of 2.5 ms gives 2.5 * 1e9 / 1000 = 2,500,000 ns.
    m.nanoseconds =
        run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    const auto ticks = run.counters.find(cases::kTicksPerSample);
    if (ticks != run.counters.end()) m.ticksPerSample = ticks->second.value;
    // The function name alone is the key, without the suffixes the library adds to the full name,
    // so repetitions and their aggregates meet in one entry and the lookups by case name find it.
    Kept& kept = cases_[run.run_name.function_name];
    if (run.run_type == Run::RT_Aggregate) {
      // Other aggregates, such as the mean or the standard deviation, are dropped here; stored
      // among the runs they would distort the fallback median.
      if (run.aggregate_name == "median") kept.median = m;
    } else {
      kept.runs.push_back(m);
    }
    // The largest count seen is kept for the table's footer, starting from 1 for a run without
    // repetitions.
    repetitions_ = std::max<int64_t>(repetitions_, run.repetitions);
  }

  benchmark::BenchmarkReporter* display_;
  std::map<std::string, Kept> cases_;
  std::vector<std::string> failures_;
  int64_t repetitions_ = 1;
};

// How a row's bound is read. For peerTimesFaster a larger bound is the stricter one; for the other
// goals with a bound it is the smaller one.
enum class Goal {
  none,
  peerAtMost,       // time <= bound x peer
  memcpyAtMost,     // time <= bound x memcpy
  peerTimesFaster,  // peer >= bound x time
  ticksAtMost,      // counter ticks per sample <= bound
};

// One line of the main table. The verdict is computed from goal and bound, while target is only
// printed, so the two have to be changed together. A non-null avx512Target is what switches the
// stricter pair on; avx512Bound alone has no effect.
struct Row {
  const char* work;
  const char* name;
  const char* peer;  // case name of the peer, or null
  const char* peerLabel;
  Goal goal;
  double bound;
  const char* target;
  // Where the processor runs the AVX-512 kernels, a stricter target.
  double avx512Bound = 0.0;
  const char* avx512Target = nullptr;
};

// ComputeHistogram against calcHist, with every level's kernels and on every
// frame of the family.
constexpr double kHistogramBound = 0.85;

// The order here is the order of the printed table. The target texts are written by hand,
// including the 0.85 that stands beside kHistogramBound.
const Row kRows[] = {
    {"`memcpy` of a frame (1.92 MB)", cases::kMemcpy, nullptr, nullptr, Goal::none, 0.0,
     "the memory limit"},
    {"`ComputeHistogram`, whole frame", cases::kHistogram, cases::kPeerHistogram, "`calcHist`",
     Goal::peerAtMost, kHistogramBound, "≤ 0.85 × `calcHist`"},
    {"`ComputeImageContrast`, 7,500 samples", cases::kContrastPlane, cases::kPeerDotPlane,
     "`Mat::dot`", Goal::peerAtMost, 1.0, "≤ 1.0 × `Mat::dot`", 0.8, "≤ 0.8 × `Mat::dot`"},
    {"`ComputeImageContrast`, whole frame", cases::kContrastFrame, cases::kPeerDotFrame,
     "`Mat::dot`", Goal::peerAtMost, 1.0, "≤ 1.0 × `Mat::dot`", 0.8, "≤ 0.8 × `Mat::dot`"},
    {"`ComputeImageContrastEx`, 7,500 samples", cases::kContrastExPlane, nullptr, nullptr,
     Goal::ticksAtMost, 0.5, "≤ 0.5 cycles per sample", 0.1, "≤ 0.1 cycles per sample"},
    {"`ComputeImageContrastEx`, whole frame", cases::kContrastExFrame, nullptr, nullptr, Goal::none,
     0.0, "—"},
    {"`ComputeAntiData`, whole frame", cases::kAntiData, cases::kPeerMeanStdDev, "`meanStdDev`",
     Goal::peerAtMost, 0.7, "≤ 0.7 × `meanStdDev`"},
    {"`ComputeAntiCurve`, whole frame", cases::kAntiCurve, nullptr, nullptr, Goal::none, 0.0, "—"},
    {"`ComputeFingerBrightScore`, whole frame", cases::kBrightScore, nullptr, nullptr, Goal::none,
     0.0, "—"},
    {"`SplitBayerData`, whole frame", cases::kSplit, nullptr, nullptr, Goal::memcpyAtMost, 1.5,
     "≤ 1.5 × `memcpy`"},
    {"`BayerSmoothWithGreenOnly`, whole frame", cases::kSmoothGreen, nullptr, nullptr,
     Goal::memcpyAtMost, 2.0, "≤ 2 × `memcpy`"},
    {"`BayerSmoothWithBlueOnly`, whole frame", cases::kSmoothBlue, nullptr, nullptr,
     Goal::memcpyAtMost, 1.0, "≤ 1 × `memcpy`"},
    {"`AntiFake_SetImage`, reference pass", cases::kReferencePass, nullptr, nullptr, Goal::none,
     0.0, "—"},
    {"`AntiFake_SetImage`, comparison pass (3 regions)", cases::kComparisonPass,
     cases::kPeerComparison, "demosaic + 3 × `warpPerspective`", Goal::peerTimesFaster, 20.0,
     "≥ 20 × faster than the peer", 25.0, "≥ 25 × faster than the peer"},
    {"`AntiFake_GetStatus`, the verdict", cases::kVerdict, nullptr, nullptr, Goal::none, 0.0, "—"},
    {"`ComputeMainFIQ`", cases::kMainFiq, nullptr, nullptr, Goal::none, 0.0, "—"},
    {"`ComputeFingerCenterFIQ`", cases::kCentreFiq, nullptr, nullptr, Goal::none, 0.0, "—"},
    {"`ComputeMainFIQEx`, 250 × 250 window area", cases::kMainFiqEx, nullptr, nullptr, Goal::none,
     0.0, "—"},
    {"`ortova_image_to_rgb`, one 100 × 75 region", cases::kRectify, nullptr, nullptr, Goal::none,
     0.0, "—"},
    {"`AntiFake_Init` + `AntiFake_Free`", cases::kContextLifetime, nullptr, nullptr, Goal::none,
     0.0, "—"},
    {"one finger: reference + comparison + verdict + the three FIQs", cases::kFlow, nullptr,
     nullptr, Goal::none, 0.0, "—"},
};

// The format has to consume exactly one double. Text beyond 63 characters would be cut off.
std::string Printf(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Picks the unit and the decimals so that about three digits show: 4,567 ns becomes "4.57 µs",
// 45,670 ns "45.7 µs" and 456,700 ns "457 µs".
std::string Duration(double ns) {
  if (ns < 1e3) return Printf(ns < 10.0 ? "%.2f ns" : "%.0f ns", ns);
  if (ns < 1e6) return Printf(ns < 1e4 ? "%.2f µs" : ns < 1e5 ? "%.1f µs" : "%.0f µs", ns / 1e3);
  return Printf(ns < 1e7 ? "%.2f ms" : "%.1f ms", ns / 1e6);
}

// For display only: the verdicts compare unrounded values. A ratio of 0.8502 prints as "0.85" and
// still misses a bound of 0.85.
std::string Ratio(double r) {
  if (r < 0.001) return "< 0.001";
  if (r < 0.1) return Printf("%.3f", r);
  if (r < 10.0) return Printf("%.2f", r);
  return Printf("%.0f", r);
}

// Time-stamp counter ticks per second, against the steady clock.
std::optional<double> TickRate() {
#if defined(__x86_64__) || defined(__i386__)
  // The division uses the time that really passed, so a sleep longer than 200 ms does no harm.
  // 600,000,000 ticks in 0.2 s give 3e9 per second. The figure relies on a counter that keeps a
  // constant rate while the thread sleeps. Each call blocks for the whole sleep.
  const auto t0 = std::chrono::steady_clock::now();
  const uint64_t c0 = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const uint64_t c1 = __rdtsc();
  const auto t1 = std::chrono::steady_clock::now();
  return static_cast<double>(c1 - c0) / std::chrono::duration<double>(t1 - t0).count();
#else
  // Without a counter Table falls back to nanoseconds per sample and gives no verdict on tick
  // goals.
  return std::nullopt;
#endif
}

// Whether the library's dispatchers take their AVX-512 kernels here.
bool RunsAvx512Kernels() {
#if defined(TARNEL_X86_KERNELS)
  return tarnel::core::HasAvx512();
#else
  return false;
#endif
}

// The kernels the library's dispatchers take here, by the library's rule.
std::string KernelLevel() {
#if defined(TARNEL_X86_KERNELS)
  // Levels are tested from the highest down, because a processor with AVX-512 would also pass the
  // AVX2 test.
  if (tarnel::core::HasAvx512()) return "AVX-512 kernels (F, BW, VL, VBMI, VNNI)";
  std::string level = tarnel::core::HasAvx2() ? "AVX2 kernels" : "SSE2 kernels";
  if (tarnel::core::kX86LevelCapped) level += " (the build's level cap)";
  return level;
#elif defined(TARNEL_ARM_KERNELS)
  return tarnel::core::HasNeon() ? "NEON kernels" : "plain code";
#else
  return "plain code (no vector kernels in this build)";
#endif
}

std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // rfind with position 0 is a prefix test. The first matching line is enough, as the file
    // repeats it for each logical processor; systems that have no such line end at "unknown
    // processor".
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
    }
  }
  return "unknown processor";
}

std::string Affinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Process id 0 means the calling thread. The mask matters to a reader because a thread that
  // moves between CPUs gives less steady times.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "affinity unknown";
  const int count = CPU_COUNT(&set);
  if (count == 1) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) return "pinned to CPU " + std::to_string(cpu);
    }
  }
  return "not pinned (" + std::to_string(count) + " CPUs allowed; run under taskset -c 2)";
}

// Builds the main table and its footer from the collected medians. Missing measurements are
// normal, for instance after a benchmark filter, so each lookup may give null and each cell has a
// text for that. The peers string is empty when the build has none.
std::string Table(const std::map<std::string, Measurement>& results, int64_t repetitions,
                  const std::string& peers) {
  // Accepts null so that rows without a peer need no special case. The pointers refer into results
  // and stay valid while the map is unchanged.
  const auto find = [&](const char* name) -> const Measurement* {
    if (name == nullptr) return nullptr;
    const auto it = results.find(name);
    return it == results.end() ? nullptr : &it->second;
  };
  const Measurement* copy = find(cases::kMemcpy);
  // Measured once, after the benchmarks have finished, so its sleep disturbs no timing.
  const std::optional<double> tickRate = TickRate();
  const bool avx512 = RunsAvx512Kernels();

  std::ostringstream out;
  out << "| Work | Time | Peer | × peer | × `memcpy` | Target | Result |\n"
      << "|---|---:|---|---:|---:|---|---|\n";
  // The row is copied on purpose: the AVX-512 bound and target overwrite the copy, and kRows stays
  // constant.
  for (Row row : kRows) {
    if (avx512 && row.avx512Target != nullptr) {
      row.bound = row.avx512Bound;
      row.target = row.avx512Target;
    }
    const Measurement* m = find(row.name);
    const Measurement* peer = find(row.peer);
    out << "| " << row.work << " | " << (m ? Duration(m->nanoseconds) : "not run") << " | ";
    // Three cases are kept apart: the row has no peer by design, the build has no peers, or the
    // peer exists but was not measured.
    if (row.peer == nullptr) {
      out << "—";
    } else if (peers.empty()) {
      out << "no peer";
    } else {
      out << row.peerLabel << ' ' << (peer ? Duration(peer->nanoseconds) : "not run");
    }
    // Both ratios are this case's time over the other's, so below 1 means faster. Testing the
    // pointers first avoids dividing by a missing measurement.
    out << " | " << (m && peer ? Ratio(m->nanoseconds / peer->nanoseconds) : "—") << " | "
        << (m && copy ? Ratio(m->nanoseconds / copy->nanoseconds) : "—") << " | " << row.target
        << " | ";

    // The dash remains when the case was not run, has no goal, or is bound to memcpy and memcpy
    // was not measured.
    std::string result = "—";
    if (m != nullptr) {
      switch (row.goal) {
        case Goal::none:
          break;
        case Goal::peerAtMost:
          if (peer)
            result = m->nanoseconds <= row.bound * peer->nanoseconds ? "met" : "not met";
          else
            result = peers.empty() ? "no peer" : "peer not run";
          break;
        case Goal::memcpyAtMost:
          if (copy) result = m->nanoseconds <= row.bound * copy->nanoseconds ? "met" : "not met";
          break;
        case Goal::peerTimesFaster:
          if (peer) {
            // The inverse of the printed ratio: a peer at 50 ms against 2 ms gives 25, which meets
            // a bound of 20.
            const double faster = peer->nanoseconds / m->nanoseconds;
            result = (faster >= row.bound ? "met: " : "not met: ") + Ratio(faster) + " × faster";
          } else {
            result = peers.empty() ? "no peer" : "peer not run";
          }
          break;
        case Goal::ticksAtMost: {
          // Counted by the case itself; without a counter, converted from the time.
          std::optional<double> ticks = m->ticksPerSample;
          // Time times rate, spread over the samples: 1,500 ns at 3e9 ticks per second is 4,500
          // ticks, or 0.60 for each of 7,500 samples, which misses a bound of 0.5.
          if (!ticks && tickRate) ticks = m->nanoseconds * 1e-9 * *tickRate / kPlaneSamples;
          if (ticks) {
            result = (*ticks <= row.bound ? "met: " : "not met: ") + Printf("%.2f", *ticks) +
                     " cycles per sample";
          } else {
            result = Printf("%.3f ns per sample", m->nanoseconds / kPlaneSamples);
          }
          break;
        }
      }
    }
    out << result << " |\n";
  }

  out << "\n"
      << CpuModel() << ", " << Affinity() << ", "
      << KernelLevel() << (avx512 ? " and their targets" : "") << "; ";
  if (tickRate) {
    out << "cycles are time-stamp counter ticks at " << Printf("%.3f", *tickRate / 1e9)
        << " GHz (the counter's rate, measured against the steady clock)";
  } else {
    out << "no time-stamp counter";
  }
  out << ". Wall time, "
      << (repetitions > 1 ? "median of " + std::to_string(repetitions) + " repetitions"
                          : std::string("one repetition"))
      << ", one thread. Peers: " << (peers.empty() ? "none (built without OpenCV)" : peers)
      << ".\n";
  return out.str();
}

// One kernel of the family table. Both names lack the frame's key; cases::On joins them with it to
// form the name that was measured.
struct FamilyRow {
  const char* work;
  const char* kernel;
  const char* peer;  // null, or the peer's name without the frame's key
  const char* peerLabel;
};

const FamilyRow kFamilyRows[] = {
    {"`ComputeHistogram`", cases::kHistogramOn, cases::kPeerHistogramOn, "`calcHist`"},
    {"`ComputeImageContrast`", cases::kContrastOn, cases::kPeerDotOn, "`Mat::dot`"},
    {"`ComputeImageContrastEx`", cases::kContrastExOn, nullptr, nullptr},
    {"`ComputeAntiData`", cases::kAntiDataOn, cases::kPeerMeanStdDevOn, "`meanStdDev`"},
    {"`ComputeAntiCurve`", cases::kAntiCurveOn, nullptr, nullptr},
    {"`ComputeFingerBrightScore`", cases::kBrightScoreOn, nullptr, nullptr},
    {"`SplitBayerData`", cases::kSplitOn, nullptr, nullptr},
    {"`BayerSmoothWithGreenOnly`", cases::kSmoothGreenOn, nullptr, nullptr},
    {"`BayerSmoothWithBlueOnly`", cases::kSmoothBlueOn, nullptr, nullptr},
};

// The whole-frame kernels on each frame of the family: a row of times per
// kernel, and under a kernel with a peer the peer's times and the ratios;
// then whether ComputeHistogram met its bound on every frame.
std::string FamilyTable(const std::map<std::string, Measurement>& results) {
  const auto find = [&](const char* name, const FamilyFrame& f) -> const Measurement* {
    const auto it = results.find(cases::On(name, f.key));
    return it == results.end() ? nullptr : &it->second;
  };
  std::ostringstream out;
  out << "| Work |";
  for (const FamilyFrame& f : kFamily) out << ' ' << f.label << " |";
  out << "\n|---|";
  for (std::size_t i = 0; i < std::size(kFamily); ++i) out << "---:|";
  out << '\n';
  // Gathered while the histogram's ratios are printed, and turned into the closing sentence after
  // the loop.
  std::string histogramMisses, worstFrame;
  double worst = 0.0;
  int histogramRatios = 0;
  for (const FamilyRow& row : kFamilyRows) {
    out << "| " << row.work << " |";
    for (const FamilyFrame& f : kFamily) {
      const Measurement* m = find(row.kernel, f);
      out << ' ' << (m ? Duration(m->nanoseconds) : "not run") << " |";
    }
    out << '\n';
    if (row.peer == nullptr) continue;
    out << "| " << row.peerLabel << " |";
    for (const FamilyFrame& f : kFamily) {
      const Measurement* p = find(row.peer, f);
      out << ' ' << (p ? Duration(p->nanoseconds) : "—") << " |";
    }
    out << "\n| × " << row.peerLabel << " |";
    for (const FamilyFrame& f : kFamily) {
      const Measurement *m = find(row.kernel, f), *p = find(row.peer, f);
      if (m == nullptr || p == nullptr) {
        out << " — |";
        continue;
      }
      const double ratio = m->nanoseconds / p->nanoseconds;
      out << ' ' << Ratio(ratio) << " |";
      // This compares pointers, not text. It holds because the row was filled from this same
      // constant; a row with an equal literal in its place might not match.
      if (row.kernel == cases::kHistogramOn) {
        ++histogramRatios;
        // Starting from 0, the first positive ratio is taken, and on a tie the earlier frame keeps
        // its place.
        if (ratio > worst) worst = ratio, worstFrame = f.label;
        if (ratio > kHistogramBound) histogramMisses += std::string(", ") + f.label;
      }
    }
    out << '\n';
  }
  out << "\n`ComputeHistogram` ≤ " << Printf("%.2f", kHistogramBound)
      << " × `calcHist` on every frame: ";
  // Checked before the misses: with a ratio on fewer than all eight frames neither verdict would
  // cover the family, even if a measured frame already exceeded the bound.
  if (histogramRatios < static_cast<int>(std::size(kFamily))) {
    out << "not measured on every frame";
  } else if (histogramMisses.empty()) {
    out << "met (highest " << Ratio(worst) << " ×, " << worstFrame << ")";
  } else {
    // Each miss was added with a leading comma and space, and substr(2) drops the first pair. The
    // branch is reached only when there is a miss, so the string is long enough.
    out << "not met on " << histogramMisses.substr(2) << " (highest " << Ratio(worst) << " ×, "
        << worstFrame << ")";
  }
  out << ".\n";
  return out.str();
}

}  // namespace
}  // namespace tarnel_bench

int main(int argc, char** argv) {
  std::string tableOut;
  // Slot 0 holds the program's name and is kept. The other arguments move down in place, which is
  // possible because kept never exceeds i.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    constexpr const char* kOption = "--table_out=";
    if (std::strncmp(argv[i], kOption, std::strlen(kOption)) == 0) {
      // If the option is given more than once, the last one wins; an empty value writes no file.
      tableOut = argv[i] + std::strlen(kOption);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  // Restores the null that ends argv, now that the list may be shorter.
  argv[argc] = nullptr;

  // The own option has to be gone by now. Initialize removes the flags it knows, and whatever is
  // left is reported as unrecognized and ends the program.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string peers = tarnel_bench::SetUpPeers();
  tarnel_bench::RegisterFrameCases();

  // Created after Initialize, since the default reporter follows the output format chosen by the
  // library's flags.
  tarnel_bench::CollectingReporter reporter(benchmark::CreateDefaultDisplayReporter());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto results = reporter.Results();
  const std::string table = tarnel_bench::Table(results, reporter.Repetitions(), peers) + "\n" +
                            tarnel_bench::FamilyTable(results);
  // After a JSON or CSV listing the table goes to standard error, so that
  // standard output stays machine-readable.
  std::ostream& shown =
      dynamic_cast<benchmark::ConsoleReporter*>(benchmark::CreateDefaultDisplayReporter())
          ? std::cout
          : std::cerr;
  shown << "\n" << table << std::flush;
  if (!tableOut.empty()) {
    std::ofstream file(tableOut);
    file << table;
    if (!file) {
      std::cerr << "could not write " << tableOut << "\n";
      return 1;
    }
  }
  // A case that could not set itself up fails the run, so that a smoke run
  // catches it.
  for (const std::string& failure : reporter.Failures()) std::cerr << "failed: " << failure << "\n";
  // A missed target does not count as a failure: "not met" appears in the table and the status
  // stays 0.
  return reporter.Failures().empty() ? 0 : 1;
}
