// SPDX-License-Identifier: MIT
// What the picture of a measured pair or frame shows: its title lines and
// the labels of its regions, from the measurements.
#pragma once

#include <string>

#include "measure/measurements.h"
#include "picture/render.h"

namespace tarnel_app {

// The probe of a pair: the verdict in the title, each region's blue contrast.
PictureContent PairPicture(const std::string& probeName, const PairMeasurements& pair);

// One frame: its centre in the title, each region's blue and red means when
// a reference pass could measure them (haveMeans).
PictureContent FramePicture(const std::string& frameName, const AntiFakeContext& measured,
                            bool haveMeans, const QualityScores& quality);

}  // namespace tarnel_app
