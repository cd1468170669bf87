// SPDX-License-Identifier: MIT
#include "ortova_double.h"

namespace tarnel::test {

// The one instance is built on first use and shared by all the functions below. Nothing locks its
// members, so calls from several threads at once would race.
OrtovaDouble& OrtovaDouble::Get() {
  static OrtovaDouble instance;
  return instance;
}

// The live count survives the reset because older handles still have to be freed. With 3 handles
// outstanding, freeing them afterwards brings it to 0, where a cleared count would end at -3. Ids
// start again at 1, so a new handle can share its id with an older live one.
OrtovaDouble& OrtovaDouble::Reset() {
  OrtovaDouble& d = Get();
  const int live = d.liveHandles;
  d = OrtovaDouble{};
  d.liveHandles = live;
  return d;
}

std::vector<std::string> OrtovaDouble::Names() const {
  std::vector<std::string> names;
  for (const OrtovaCall& c : calls) names.push_back(c.name);
  return names;
}

}  // namespace tarnel::test

using tarnel::test::OrtovaDouble;

namespace {

int Id(const ortova_rectifier* h) { return h == nullptr ? 0 : h->id; }

void Record(const char* name, const ortova_rectifier* h, std::vector<int64_t> args = {}) {
  OrtovaDouble::Get().calls.push_back({name, Id(h), std::move(args)});
}

}  // namespace

extern "C" {

// A failing call still uses up an index: with failInitAt = 1, three calls give id 1, null and id
// 3. Recording comes after creation so that the entry carries the new id, or 0 for the failure.
int32_t ortova_init(ortova_rectifier** handle) noexcept {
  OrtovaDouble& d = OrtovaDouble::Get();
  const int index = d.initCount++;
  ortova_rectifier* made = nullptr;
  if (index != d.failInitAt) {
    made = new ortova_rectifier{index + 1};
    ++d.liveHandles;
  }
  *handle = made;
  Record("init", made);
  return made == nullptr ? 1 : 0;
}

// Like the other setters, this keeps the arguments only in the call record and returns 0 even for
// a null handle.
int32_t ortova_quality(ortova_rectifier* h, int32_t mode) noexcept {
  Record("quality", h, {mode});
  return 0;
}

int32_t ortova_size_origin(ortova_rectifier* h, int32_t width, int32_t height) noexcept {
  Record("size_origin", h, {width, height});
  return 0;
}

int32_t ortova_grid(ortova_rectifier* h, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    int32_t x2, int32_t y2, int32_t x3, int32_t y3) noexcept {
  Record("grid", h, {x0, y0, x1, y1, x2, y2, x3, y3});
  return 0;
}

int32_t ortova_size_target(ortova_rectifier* h, int32_t width, int32_t height) noexcept {
  Record("size_target", h, {width, height});
  return 0;
}

int32_t ortova_image_to_rgb(ortova_rectifier* h, const uint8_t* raw, uint8_t* red,
                            uint8_t* green, uint8_t* blue) noexcept {
  Record("image_to_rgb", h);
  // Taken by reference to avoid copying the callable. It runs after the call is recorded, and an
  // exception from it would end the program, as the function is noexcept.
  const auto& fill = OrtovaDouble::Get().fillPlanes;
  if (fill) fill(h, raw, red, green, blue);
  return 0;
}

int32_t ortova_get_ori_offset(ortova_rectifier* h, int32_t targetX, int32_t targetY,
                              int32_t* sourceX, int32_t* sourceY) noexcept {
  Record("get_ori_offset", h, {targetX, targetY});
  const auto& map = OrtovaDouble::Get().mapPoint;
  if (map) map(targetX, targetY, sourceX, sourceY);
  return 0;
}

// Recording must come before the delete because it reads the handle's id. A null handle is
// recorded as 0 and leaves the live count alone.
int32_t ortova_free(ortova_rectifier* h) noexcept {
  Record("free", h);
  if (h != nullptr) {
    --OrtovaDouble::Get().liveHandles;
    delete h;
  }
  return 0;
}

}  // extern "C"
