// SPDX-License-Identifier: MIT
// What the tool knows of the library's rules without asking it each time:
// the centre a context will use.
#include <gtest/gtest.h>

#include "measure/library_handles.h"

namespace tarnel_app {
namespace {

TEST(MeasureCentre, TheCentreInUseIsTheOneAContextWorksWith) {
  const Point centres[] = {{674, 468}, {300, 1200}, {299, 1201}, {1200, 300},  {1201, 299},
                           {-5, 500},  {500, -5},   {0, 0},      {2000, 2000}, {650, 700}};
  for (const Point requested : centres) {
    const ContextPtr context = CreateContext(requested);
    const Point expected = EffectiveCentre(*context);
    const Point predicted = CentreInUse(requested);
    EXPECT_EQ(predicted.x, expected.x) << requested.x << "," << requested.y;
    EXPECT_EQ(predicted.y, expected.y) << requested.x << "," << requested.y;
  }
}

}  // namespace
}  // namespace tarnel_app
