// SPDX-License-Identifier: MIT
// The readable reports (the default --format text).
#pragma once

#include <string>
#include <vector>

#include "measure/measurements.h"

namespace tarnel_app {

std::string PairText(const std::string& referenceName, const std::string& probeName,
                     const PairMeasurements& pair);
std::string QualityText(const std::string& frameName, const QualityScores& quality);

}  // namespace tarnel_app
