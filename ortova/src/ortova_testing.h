// SPDX-License-Identifier: MIT
// Entry points for the internal tests only; the shared library exports
// none of them.
#pragma once

#include "ortova.h"
#include "ortova_table.h"

namespace ortova::testing {

// From now on the handle finds no memory for a table (refuse true), or
// allocates as usual (false).
void RefuseTableMemory(ortova_rectifier* handle, bool refuse) noexcept;

// Whether the handle keeps a table for its current setting.
bool HasTable(const ortova_rectifier* handle) noexcept;

}  // namespace ortova::testing
