// SPDX-License-Identifier: MIT
// The rectification component as libtarnel sees it.  libtarnel imports the
// ortova_* functions from libortova.so.1 at load time, so a device's own build
// of the component can stand in without rebuilding libtarnel.
#pragma once

#include "ortova.h"

namespace tarnel::rectify {

using Handle = ortova_rectifier*;

}  // namespace tarnel::rectify
