// SPDX-License-Identifier: MIT
// What the tarnel program reports about itself and its measurements: the
// regions each measurement used, field names, help texts, usage messages and
// the man page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "tarnel.h"
#include "tool_runner.h"

namespace tarnel_tool_test {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr int32_t kFrameWidth = 64;
constexpr int32_t kFrameHeight = 48;

struct Rect {
  int32_t x, y, width, height;
};

std::string RectText(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height);
}

Rect RectField(const Json& record, const std::string& prefix) {
  return {record.at(prefix + "_x").get<int32_t>(), record.at(prefix + "_y").get<int32_t>(),
          record.at(prefix + "_width").get<int32_t>(), record.at(prefix + "_height").get<int32_t>()};
}

// A frame whose every neighbourhood differs, so that a region one pixel off
// gives other statistics.
std::vector<uint8_t> VariedFrame() {
  std::vector<uint8_t> frame(static_cast<std::size_t>(kFrameWidth * kFrameHeight));
  uint32_t state = 12345;
  for (uint8_t& pixel : frame) {
    state = state * 1103515245u + 12345u;
    pixel = static_cast<uint8_t>(state >> 23);
  }
  return frame;
}

struct BlockData {
  float values[6] = {};
};

BlockData AntiData(const std::vector<uint8_t>& frame, const Rect& r) {
  BlockData data;
  float* v = data.values;
  ComputeAntiData(frame.data(), kFrameWidth, kFrameHeight, r.x, r.y, r.width, r.height, &v[0],
                  &v[1], &v[2], &v[3], &v[4], &v[5]);
  return data;
}

// Equal as the tool writes them: JSON null for a NaN.
void ExpectSameBlockData(const BlockData& a, const BlockData& b, const std::string& what) {
  for (int k = 0; k < 6; ++k) {
    if (std::isnan(a.values[k])) {
      EXPECT_TRUE(std::isnan(b.values[k])) << what << " value " << k;
    } else {
      EXPECT_EQ(a.values[k], b.values[k]) << what << " value " << k;
    }
  }
}

float JsonSingle(const Json& value) {
  return value.is_null() ? NAN : static_cast<float>(value.get<double>());
}

class ReportsTest : public ::testing::Test {
 protected:
  ToolRun Run(const std::vector<std::string>& arguments) {
    return RunTool(arguments, folder_.path());
  }
  fs::path Path(const std::string& name) const { return folder_ / name; }
  void WriteFrame() { WriteBytes(Path("frame.raw"), frame_); }

  ScratchFolder folder_;
  std::vector<uint8_t> frame_ = VariedFrame();
};

// The histogram reads the region as given, the raw-block statistics and
// curves its even form; stats reports both, and the library agrees.
TEST_F(ReportsTest, StatsReportsTheRegionEachMeasurementUsed) {
  WriteFrame();
  struct Case {
    Rect asked;
    Rect block;
  };
  const Case cases[] = {
      {{2, 4, 20, 10}, {2, 4, 20, 10}},  // already even
      {{3, 5, 20, 10}, {2, 4, 20, 10}},  // odd corner
      {{2, 4, 21, 11}, {2, 4, 20, 10}},  // odd size
      {{7, 9, 13, 7}, {6, 8, 12, 6}},    // all odd
      {{5, 1, 1, 3}, {4, 0, 0, 2}},      // one column: an empty block
  };
  for (const Case& c : cases) {
    const std::string roi = RectText(c.asked);
    const ToolRun json =
        Run({"stats", "frame.raw", "--size", "64x48", "--roi", roi, "--format", "json"});
    ASSERT_EQ(json.exitStatus, 0) << roi << ": " << json.err;
    const Json stats = Json::parse(json.out);
    EXPECT_EQ(RectText(RectField(stats, "roi")), roi);
    EXPECT_EQ(RectText(RectField(stats, "block_roi")), RectText(c.block)) << roi;

    // The histogram is the given region's.
    int32_t histogram[256];
    ComputeHistogram(frame_.data(), kFrameWidth, kFrameHeight, c.asked.x, c.asked.y,
                     c.asked.width, c.asked.height, histogram);
    EXPECT_EQ(stats.at("histogram").get<std::vector<int32_t>>(),
              std::vector<int32_t>(histogram, histogram + 256))
        << roi;
    // The block statistics are those of the reported block region, which the
    // library measures as it measures the given one.
    const BlockData reported = AntiData(frame_, RectField(stats, "block_roi"));
    ExpectSameBlockData(reported, AntiData(frame_, c.asked), roi);
    const char* names[6] = {"block_mean", "red_mean", "blue_mean", "block_deviation",
                            "green_red_ratio", "blue_red_ratio"};
    const int order[6] = {0, 2, 3, 1, 4, 5};
    BlockData fromTool;
    for (int k = 0; k < 6; ++k) fromTool.values[order[k]] = JsonSingle(stats.at(names[k]));
    ExpectSameBlockData(fromTool, reported, roi);
    // One curve value per row pair of the block.
    EXPECT_EQ(stats.at("deviation_curve").size() * 2, static_cast<std::size_t>(c.block.height))
        << roi;

    const ToolRun text = Run({"stats", "frame.raw", "--size", "64x48", "--roi", roi});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    const bool rounded = RectText(c.asked) != RectText(c.block);
    EXPECT_EQ(text.out.find("even region " + RectText(c.block)) != std::string::npos, rounded)
        << text.out;
    // The curve's rows are the block's.
    if (c.block.height >= 2 && c.block.width > 0) {
      const std::regex firstRow("\n +0 +" + std::to_string(c.block.y) + " ");
      EXPECT_TRUE(std::regex_search(text.out, firstRow)) << roi << "\n" << text.out;
    }
  }
}

// split names the region its planes came from and their size, in separate
// snake_case fields.
TEST_F(ReportsTest, SplitReportsThePlanesRegionAndSize) {
  WriteFrame();
  struct Case {
    Rect asked;
    Rect planes;
  };
  const Case cases[] = {
      {{2, 4, 20, 10}, {2, 4, 20, 10}},
      {{3, 5, 21, 11}, {2, 4, 20, 10}},
  };
  for (const Case& c : cases) {
    const std::string roi = RectText(c.asked);
    const ToolRun json = Run({"split", "frame.raw", "--size", "64x48", "--roi", roi, "-o", "p",
                              "--to", "raw", "--format", "json"});
    ASSERT_EQ(json.exitStatus, 0) << roi << ": " << json.err;
    const Json split = Json::parse(json.out);
    std::set<std::string> keys;
    for (const auto& item : split.items()) keys.insert(item.key());
    const std::set<std::string> expected = {"frame",        "roi_x",           "roi_y",
                                            "roi_width",    "roi_height",      "plane_width",
                                            "plane_height", "red_plane",       "green_red_row_plane",
                                            "green_blue_row_plane", "blue_plane"};
    EXPECT_EQ(keys, expected) << json.out;
    EXPECT_EQ(RectText(RectField(split, "roi")), RectText(c.planes)) << roi;
    const int32_t planeWidth = c.planes.width / 2;
    const int32_t planeHeight = c.planes.height / 2;
    EXPECT_EQ(split.at("plane_width").get<int32_t>(), planeWidth);
    EXPECT_EQ(split.at("plane_height").get<int32_t>(), planeHeight);

    // The planes are the library's split of the reported region.
    std::vector<uint8_t> planes[4];
    for (auto& plane : planes) plane.resize(static_cast<std::size_t>(planeWidth * planeHeight));
    SplitBayerData(frame_.data(), kFrameWidth, kFrameHeight, c.planes.x, c.planes.y,
                   c.planes.width, c.planes.height, planes[0].data(), planes[1].data(),
                   planes[2].data(), planes[3].data());
    const char* fields[4] = {"red_plane", "green_red_row_plane", "green_blue_row_plane",
                             "blue_plane"};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(ReadBytes(Path(split.at(fields[k]).get<std::string>())), planes[k])
          << roi << " " << fields[k];
    }

    const ToolRun text =
        Run({"split", "frame.raw", "--size", "64x48", "--roi", roi, "-o", "p", "--to", "raw"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("planes of " + std::to_string(planeWidth) + "x" +
                            std::to_string(planeHeight) + " pixels from the region " +
                            RectText(c.planes)),
              std::string::npos)
        << text.out;
  }
}

}  // namespace
}  // namespace tarnel_tool_test
