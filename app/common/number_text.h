// SPDX-License-Identifier: MIT
// Numbers as text: the shortest decimal that reads back as the same value,
// the form of every float the program and the package show.
#pragma once

#include <string>

namespace tarnel_app {

// Shortest decimal text that reads back as the same single-precision value;
// "nan", "inf", "-inf" for the others.
std::string FloatText(float value);
// The same for a double.
std::string DoubleText(double value);

}  // namespace tarnel_app
