// SPDX-License-Identifier: MIT
// The watch's latency and throughput, on one core (the process is pinned to
// the first CPU it may use):
//   latency     pairs written into a watched folder at a steady rate, the
//               time from the probe's close() to its row (the record made
//               and written as a JSON line), p50 and p99;
//   stream      the same through a FIFO of frames with headers, the time
//               from the probe's last byte written to its row;
//   throughput  pairs made beforehand, renamed into the folder at once, the
//               pairs per second from the first rename to the last row.
// Usage: tarnel_watch_bench [--pairs N] [--rate PAIRS_PER_SECOND] [--folder DIR]
// (DIR is emptied and removed; by default a new temporary folder)
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "report/record.h"
#include "synth/synth.h"
#include "watch/watcher.h"

namespace {

namespace fs = std::filesystem;
namespace app = tarnel_app;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Writes the file; stamps closing (when given) just before its close(), so
// that the watcher, which may run first once the file is closed, finds it.
void WriteFile(const fs::path& path, const app::Frame& frame,
               std::atomic<int64_t>* closing = nullptr) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, frame.pixels.data(), frame.pixels.size()) !=
                    static_cast<ssize_t>(frame.pixels.size())) {
    std::perror(path.c_str());
    std::exit(1);
  }
  if (closing != nullptr) {
    closing->store(Clock::now().time_since_epoch().count(), std::memory_order_release);
  }
  close(fd);
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const std::size_t at =
      static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

void PinToOneCore() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      sched_setaffinity(0, sizeof one, &one);
      std::printf("pinned to cpu %d\n", cpu);
      return;
    }
  }
}

// The row as the program writes it.
std::size_t WriteRow(const app::WatchResult& result, std::FILE* sink) {
  const std::string line = app::ToJson(app::WatchRowRecord(result, false)).dump() + "\n";
  std::fwrite(line.data(), 1, line.size(), sink);
  std::fflush(sink);
  return line.size();
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 200;
  double rate = 50.0;
  fs::path folder;
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string option = argv[k];
    if (option == "--pairs") pairs = std::max(1, std::atoi(argv[k + 1]));
    if (option == "--rate") rate = std::max(1.0, std::atof(argv[k + 1]));
    if (option == "--folder") folder = argv[k + 1];
  }
  if (folder.empty()) {
    // A fresh folder of its own under the temporary folder, removed at the end.
    std::string name = (fs::temp_directory_path() / "tarnel-watch-bench-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) {
      std::perror("tarnel_watch_bench: mkdtemp");
      return 1;
    }
    folder = name;
  }
  PinToOneCore();
  fs::remove_all(folder);
  fs::create_directories(folder / "watched");
  fs::create_directories(folder / "staging");
  const app::SynthPair pair = app::SynthesizePair({});
  std::FILE* sink = std::fopen("/dev/null", "w");

  // Latency: a steady rate, the probe written into the folder in place.
  {
    app::WatchOptions options;
    options.source = (folder / "watched").string();
    app::Watcher watcher(options, app::BatchSettings{});
    std::vector<std::atomic<int64_t>> closed(static_cast<std::size_t>(pairs));
    std::vector<double> latency;
    std::thread writer([&] {
      const auto period = std::chrono::duration<double>(1.0 / rate);
      const Clock::time_point start = Clock::now();
      for (int k = 0; k < pairs; ++k) {
        std::this_thread::sleep_until(start +
                                      std::chrono::duration_cast<Clock::duration>(period * k));
        const std::string stem = "p" + std::to_string(k);
        WriteFile(folder / "watched" / (stem + "_ref.raw"), pair.reference);
        WriteFile(folder / "watched" / (stem + "_probe.raw"), pair.probe,
                  &closed[static_cast<std::size_t>(k)]);
      }
      // Every file is closed: a stop still delivers what is queued, and ends
      // the rows even when some pairs were dropped (a slow machine).
      watcher.Stop();
    });
    int failed = 0;
    while (std::optional<app::WatchResult> result = watcher.Next()) {
      WriteRow(*result, sink);
      const Clock::time_point done = Clock::now();
      if (!result->batch.measurements) ++failed;
      const int index = result->batch.item.index;
      if (index < 1 || index > pairs) continue;
      const int64_t stamp = closed[static_cast<std::size_t>(index - 1)].load(
          std::memory_order_acquire);
      latency.push_back(Milliseconds(done - Clock::time_point(Clock::duration(stamp))));
    }
    writer.join();
    std::printf(
        "latency: %d pairs at %.0f pairs/s, probe close() to row: p50 %.2f ms, p99 %.2f ms, "
        "max %.2f ms; %d failed, %zu dropped\n",
        pairs, rate, Percentile(latency, 0.50), Percentile(latency, 0.99), Percentile(latency, 1.0),
        failed, watcher.Dropped());
  }

  // The same down a FIFO: frames with headers, the probe's last byte timed.
  {
    const fs::path fifo = folder / "frames";
    if (mkfifo(fifo.c_str(), 0600) != 0) {
      std::perror(fifo.c_str());
      return 1;
    }
    app::WatchOptions options;
    options.source = fifo.string();
    app::Watcher watcher(options, app::BatchSettings{});
    std::vector<std::atomic<int64_t>> written(static_cast<std::size_t>(pairs));
    std::vector<double> latency;
    std::thread writer([&] {
      const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      const auto period = std::chrono::duration<double>(1.0 / rate);
      const Clock::time_point start = Clock::now();
      const auto send = [&](const std::string& header, const app::Frame& frame,
                            std::atomic<int64_t>* stamp) {
        std::string bytes = header + std::string(frame.pixels.begin(), frame.pixels.end());
        const std::size_t last = bytes.size() - 1;
        for (std::size_t at = 0; at < last;) {
          const ssize_t count = write(fd, bytes.data() + at, last - at);
          if (count <= 0) std::exit(1);
          at += static_cast<std::size_t>(count);
        }
        if (stamp != nullptr) {
          stamp->store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        }
        if (write(fd, bytes.data() + last, 1) != 1) std::exit(1);
      };
      const std::string size = std::to_string(pair.reference.pixels.size());
      for (int k = 0; k < pairs; ++k) {
        std::this_thread::sleep_until(start +
                                      std::chrono::duration_cast<Clock::duration>(period * k));
        send("TFRAME " + size + " reference\n", pair.reference, nullptr);
        send("TFRAME " + size + " probe\n", pair.probe, &written[static_cast<std::size_t>(k)]);
      }
      close(fd);
    });
    int failed = 0;
    while (std::optional<app::WatchResult> result = watcher.Next()) {
      WriteRow(*result, sink);
      const Clock::time_point done = Clock::now();
      if (!result->batch.measurements) ++failed;
      const int64_t stamp = written[static_cast<std::size_t>(result->batch.item.index - 1)].load(
          std::memory_order_acquire);
      latency.push_back(Milliseconds(done - Clock::time_point(Clock::duration(stamp))));
    }
    writer.join();
    std::printf(
        "stream: %d pairs at %.0f pairs/s down a FIFO, probe's last byte to row: p50 %.2f ms, "
        "p99 %.2f ms, max %.2f ms; %d failed, %zu dropped\n",
        pairs, rate, Percentile(latency, 0.50), Percentile(latency, 0.99), Percentile(latency, 1.0),
        failed, watcher.Dropped());
  }

  // Throughput: every pair renamed in at once, a queue that holds them all.
  {
    for (int k = 0; k < pairs; ++k) {
      const std::string stem = "q" + std::to_string(k);
      WriteFile(folder / "staging" / (stem + "_ref.raw"), pair.reference);
      WriteFile(folder / "staging" / (stem + "_probe.raw"), pair.probe);
    }
    app::WatchOptions options;
    options.source = (folder / "watched").string();
    options.queueLength = static_cast<std::size_t>(pairs);
    app::Watcher watcher(options, app::BatchSettings{});
    const Clock::time_point start = Clock::now();
    std::thread mover([&] {
      for (int k = 0; k < pairs; ++k) {
        for (const char* role : {"_ref.raw", "_probe.raw"}) {
          const std::string name = "q" + std::to_string(k) + role;
          fs::rename(folder / "staging" / name, folder / "watched" / name);
        }
      }
    });
    int rows = 0;
    while (rows < pairs) {
      std::optional<app::WatchResult> result = watcher.Next();
      if (!result) break;
      WriteRow(*result, sink);
      ++rows;
    }
    const double seconds = Milliseconds(Clock::now() - start) / 1000.0;
    mover.join();
    std::printf(
        "throughput: %d pairs renamed in at once: %.1f pairs/s (%.2f ms a pair), %zu dropped\n",
        rows, rows / seconds, 1000.0 * seconds / rows, watcher.Dropped());
  }
  std::fclose(sink);
  fs::remove_all(folder);
  return 0;
}
