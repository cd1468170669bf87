// SPDX-License-Identifier: MIT
// libortova's handle in fuzzed orders: any mode, frame size, quadrilateral
// and target size, set and set again, then planes and point look-ups.  The
// fuzzer keeps the set-up the handle must have from the results (a refused
// call leaves the handle as it was) and checks what the header promises: the
// results of each call in that state, nothing written by a refused call,
// every plane byte written by an accepted one and the same bytes each time,
// points inside the frame, and the target corners mapping onto the grid.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "fuzz_input.h"
#include "ortova.h"

using tarnel::fuzz::Buffer;

namespace {

// Planes and frames up to these sizes are rectified; larger set-ups are
// still made and looked up.
constexpr int64_t kMaxFramePixels = 128 * 128;
constexpr int64_t kMaxTargetPixels = 96 * 96;

// Sizes whose planes a pointer difference can address: the library refuses
// others (only ever on a 32-bit processor).
bool Addressable(int32_t w, int32_t h) {
  return static_cast<int64_t>(w) * h <= static_cast<int64_t>(PTRDIFF_MAX);
}

struct SetUp {
  int32_t originW = 0, originH = 0;  // 0 until accepted
  int32_t grid[8] = {};
  bool hasGrid = false;
  int32_t targetW = 0, targetH = 0;
  bool Ready() const { return originW > 0 && hasGrid && targetW > 0; }
};

class Session {
 public:
  explicit Session(tarnel::fuzz::Input& in) : in_(in) {}
  ~Session() { TARNEL_FUZZ_CHECK(ortova_free(handle_) == ORTOVA_OK); }

  bool Start() {
    if (ortova_init(&handle_) != ORTOVA_OK) return false;
    TARNEL_FUZZ_CHECK(handle_ != nullptr);
    return true;
  }

  void Step() {
    switch (in_.Take<uint8_t>() % 7) {
      case 0: {
        const int32_t mode = in_.TakeWide(0, 2);
        const int32_t result = ortova_quality(handle_, mode);
        TARNEL_FUZZ_CHECK(result == (mode == 0 || mode == 1 ? ORTOVA_OK : ORTOVA_ERROR_ARGUMENT));
        break;
      }
      case 1: {
        const int32_t w = in_.TakeWide(-2, 70), h = in_.TakeWide(-2, 70);
        const int32_t result = ortova_size_origin(handle_, w, h);
        TARNEL_FUZZ_CHECK(result == ORTOVA_OK || result == ORTOVA_ERROR_ARGUMENT);
        TARNEL_FUZZ_CHECK((result == ORTOVA_OK) == (w >= 2 && h >= 2 && Addressable(w, h)));
        if (result == ORTOVA_OK) state_.originW = w, state_.originH = h;
        break;
      }
      case 2:
        Grid();
        break;
      case 3: {
        const int32_t w = in_.TakeWide(-2, 70), h = in_.TakeWide(-2, 70);
        const int32_t result = ortova_size_target(handle_, w, h);
        TARNEL_FUZZ_CHECK(result == ORTOVA_OK || result == ORTOVA_ERROR_ARGUMENT);
        TARNEL_FUZZ_CHECK((result == ORTOVA_OK) == (w >= 1 && h >= 1 && Addressable(w, h)));
        if (result == ORTOVA_OK) state_.targetW = w, state_.targetH = h;
        break;
      }
      case 4:
        Planes();
        break;
      case 5: {
        const int32_t u = in_.TakeWide(-10, 80), v = in_.TakeWide(-10, 80);
        Point(u, v);
        break;
      }
      default:
        NullHandle();
        break;
    }
  }

 private:
  void Grid() {
    int32_t g[8];
    if (in_.TakeBool()) {
      for (int32_t& v : g) v = in_.TakeWide(-100, 200);
    } else {
      // A rectangle, turned and bent a little: mostly convex.
      const int32_t x = in_.TakeInRange(-20, 80), y = in_.TakeInRange(-20, 80);
      const int32_t w = in_.TakeInRange(-80, 80), h = in_.TakeInRange(-80, 80);
      const int32_t base[8] = {x, y, x + w, y, x, y + h, x + w, y + h};
      for (int i = 0; i < 8; ++i) g[i] = base[i] + in_.TakeInRange(-8, 8);
    }
    const int32_t result = ortova_grid(handle_, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]);
    TARNEL_FUZZ_CHECK(result == ORTOVA_OK || result == ORTOVA_ERROR_ARGUMENT);
    if (result == ORTOVA_OK) {
      std::memcpy(state_.grid, g, sizeof g);
      state_.hasGrid = true;
    }
  }

  void Planes() {
    const bool small = static_cast<int64_t>(state_.originW) * state_.originH <= kMaxFramePixels &&
                       static_cast<int64_t>(state_.targetW) * state_.targetH <= kMaxTargetPixels;
    if (!small) return;
    const Buffer<uint8_t> frame =
        in_.Pixels(tarnel::fuzz::FrameBytes(state_.originW, state_.originH));
    // No more than kMaxTargetPixels (`small`); the bound says so to the
    // compiler, which on a 32-bit size_t would otherwise see sizes past 2^31.
    const size_t n = std::min(tarnel::fuzz::FrameBytes(state_.targetW, state_.targetH),
                              static_cast<size_t>(kMaxTargetPixels));
    Buffer<uint8_t> first[3] = {Buffer<uint8_t>(n), Buffer<uint8_t>(n), Buffer<uint8_t>(n)};
    for (auto& p : first) std::fill(p.begin(), p.end(), 0xA5);
    const uint8_t* raw = in_.MaybeNull(frame.data());
    uint8_t* out[3];
    for (int c = 0; c < 3; ++c) out[c] = in_.MaybeNull(first[c].data());
    const int32_t result = ortova_image_to_rgb(handle_, raw, out[0], out[1], out[2]);
    const bool nullArg =
        raw == nullptr || out[0] == nullptr || out[1] == nullptr || out[2] == nullptr;
    TARNEL_FUZZ_CHECK(result == (nullArg           ? ORTOVA_ERROR_ARGUMENT
                                 : !state_.Ready() ? ORTOVA_ERROR_STATE
                                                   : ORTOVA_OK));
    if (result != ORTOVA_OK) {
      for (const auto& p : first) {
        TARNEL_FUZZ_CHECK(std::all_of(p.begin(), p.end(), [](uint8_t v) { return v == 0xA5; }));
      }
      return;
    }
    // Again into planes of another fill: every byte is written, the same.
    Buffer<uint8_t> second[3] = {Buffer<uint8_t>(n), Buffer<uint8_t>(n), Buffer<uint8_t>(n)};
    for (auto& p : second) std::fill(p.begin(), p.end(), 0x5A);
    TARNEL_FUZZ_CHECK(ortova_image_to_rgb(handle_, raw, second[0].data(), second[1].data(),
                                          second[2].data()) == ORTOVA_OK);
    for (int c = 0; c < 3; ++c) {
      TARNEL_FUZZ_CHECK(std::equal(first[c].begin(), first[c].end(), second[c].begin()));
    }
  }

  void Point(int32_t u, int32_t v) {
    int32_t x = -7, y = -7;
    int32_t* xArg = in_.MaybeNull(&x);
    int32_t* yArg = in_.MaybeNull(&y);
    const int32_t result = ortova_get_ori_offset(handle_, u, v, xArg, yArg);
    if (xArg == nullptr || yArg == nullptr) {
      TARNEL_FUZZ_CHECK(result == ORTOVA_ERROR_ARGUMENT);
    } else if (!state_.Ready()) {
      TARNEL_FUZZ_CHECK(result == ORTOVA_ERROR_STATE);
    }
    if (result != ORTOVA_OK) {
      TARNEL_FUZZ_CHECK(result == ORTOVA_ERROR_ARGUMENT || result == ORTOVA_ERROR_STATE);
      TARNEL_FUZZ_CHECK(x == -7 && y == -7);
      return;
    }
    TARNEL_FUZZ_CHECK(x >= 0 && x < state_.originW && y >= 0 && y < state_.originH);
    // The target corners give the grid points exactly where they lie in the
    // frame.
    const int32_t corners[4][2] = {
        {0, 0}, {state_.targetW, 0}, {0, state_.targetH}, {state_.targetW, state_.targetH}};
    for (int k = 0; k < 4; ++k) {
      const int32_t gx = state_.grid[2 * k], gy = state_.grid[2 * k + 1];
      if (u == corners[k][0] && v == corners[k][1] && gx >= 0 && gx < state_.originW && gy >= 0 &&
          gy < state_.originH) {
        TARNEL_FUZZ_CHECK(x == gx && y == gy);
      }
    }
  }

  void NullHandle() {
    int32_t x = -7, y = -7;
    uint8_t byte = 0;
    TARNEL_FUZZ_CHECK(ortova_quality(nullptr, 0) == ORTOVA_ERROR_HANDLE);
    TARNEL_FUZZ_CHECK(ortova_size_origin(nullptr, 8, 8) == ORTOVA_ERROR_HANDLE);
    TARNEL_FUZZ_CHECK(ortova_grid(nullptr, 0, 0, 4, 0, 0, 4, 4, 4) == ORTOVA_ERROR_HANDLE);
    TARNEL_FUZZ_CHECK(ortova_size_target(nullptr, 4, 4) == ORTOVA_ERROR_HANDLE);
    TARNEL_FUZZ_CHECK(ortova_image_to_rgb(nullptr, &byte, &byte, &byte, &byte) ==
                      ORTOVA_ERROR_HANDLE);
    TARNEL_FUZZ_CHECK(ortova_get_ori_offset(nullptr, 0, 0, &x, &y) == ORTOVA_ERROR_HANDLE);
    TARNEL_FUZZ_CHECK(ortova_free(nullptr) == ORTOVA_OK);
    TARNEL_FUZZ_CHECK(x == -7 && y == -7 && byte == 0);
    // The corners of the target, when the set-up is complete.
    if (state_.Ready()) {
      const int k = in_.Take<uint8_t>() % 4;
      Point(k % 2 == 0 ? 0 : state_.targetW, k < 2 ? 0 : state_.targetH);
    }
  }

  tarnel::fuzz::Input& in_;
  ortova_rectifier* handle_ = nullptr;
  SetUp state_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnel::fuzz::Input in(data, size);
  Session session(in);
  if (!session.Start()) return 0;
  for (int step = 0; step < 24 && in.HasParameters(); ++step) session.Step();
  return 0;
}
