// SPDX-License-Identifier: MIT
// The JSON type the tool uses: nlohmann's, keeping fields in insertion order.
#pragma once

#include <nlohmann/json.hpp>

namespace tarnel_app {
using OrderedJson = nlohmann::ordered_json;
}
