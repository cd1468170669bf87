// SPDX-License-Identifier: MIT
// A recording, scriptable stand-in for the ortova_* functions.  Linked into
// the unit tests in place of libortova, it records every call with its
// arguments and lets a test decide what each call answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ortova.h"

struct ortova_rectifier {
  int id;  // 1, 2, 3, ... in creation order
};

namespace tarnel::test {

struct OrtovaCall {
  std::string name;       // "init", "quality", "size_origin", "grid", ...
  int handle;             // id of the handle, 0 for null
  std::vector<int64_t> args;  // integer arguments in order (pointers omitted)
};

class OrtovaDouble {
 public:
  // Clears the record and every scripted behaviour; handles made earlier
  // stay valid until ortova_free.
  static OrtovaDouble& Reset();
  static OrtovaDouble& Get();

  std::vector<OrtovaCall> calls;
  // 0-based index of the ortova_init call that leaves its slot null; -1: none.
  int failInitAt = -1;
  // Answers ortova_get_ori_offset; leaves the outputs alone when empty.
  std::function<void(int32_t targetX, int32_t targetY, int32_t* sourceX, int32_t* sourceY)>
      mapPoint;
  // Fills the planes for ortova_image_to_rgb; leaves them alone when empty.
  std::function<void(const ortova_rectifier* handle, const uint8_t* raw, uint8_t* red,
                     uint8_t* green, uint8_t* blue)>
      fillPlanes;

  int liveHandles = 0;
  int initCount = 0;

  // Names of the recorded calls, in order.
  std::vector<std::string> Names() const;
};

}  // namespace tarnel::test
