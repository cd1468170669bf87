// SPDX-License-Identifier: MIT
// The picture's colour view and its PNG encoder, called directly: the
// table-driven colour view against the plain one pixel at a time, and the
// encoder's files read back by libpng, pixel for pixel.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "picture/demosaic.h"
#include "picture/picture_png.h"

namespace tarnel_app {
namespace {

Frame RandomFrame(int32_t width, int32_t height, int maxLevel, uint32_t seed) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> level(0, maxLevel);
  for (uint8_t& pixel : frame.pixels) pixel = static_cast<uint8_t>(level(random));
  return frame;
}

// Sizes with no interior, a one-pixel interior, odd and even sides; levels
// that make the gain 8 (dim), about 1, and below 1 (clamped at 255).
TEST(PictureColourView, TablesGiveThePlainLevels) {
  const struct {
    int32_t width, height, maxLevel;
  } cases[] = {{1, 1, 255}, {2, 2, 255}, {1, 9, 200},   {9, 1, 200},   {3, 3, 20},
               {4, 3, 255}, {5, 6, 29},  {17, 13, 255}, {64, 31, 120}, {160, 120, 255}};
  uint32_t seed = 1;
  for (const auto& c : cases) {
    const Frame frame = RandomFrame(c.width, c.height, c.maxLevel, seed++);
    const ColourPicture plain = DemosaicForViewing(frame);
    // A stride wider than the row, as drawing surfaces have; the padding
    // stays untouched.
    const std::ptrdiff_t stride = 4 * c.width + 12;
    std::vector<uint8_t> words(static_cast<std::size_t>(stride * c.height), 0xA5);
    DemosaicForViewingInto(frame, words.data(), stride);
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        uint32_t word = 0;
        std::memcpy(&word, words.data() + y * stride + 4 * x, 4);
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * c.width + x);
        ASSERT_EQ(word, (uint32_t{plain.rgb[i]} << 16) | (uint32_t{plain.rgb[i + 1]} << 8) |
                            plain.rgb[i + 2])
            << c.width << "x" << c.height << " at " << x << "," << y;
      }
      for (std::ptrdiff_t pad = 4 * c.width; pad < stride; ++pad) {
        ASSERT_EQ(words[static_cast<std::size_t>(y * stride + pad)], 0xA5);
      }
    }
  }
}

std::vector<uint8_t> DecodeRgb(const std::string& png, uint32_t& width, uint32_t& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  width = image.width;
  height = image.height;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
  png_image_free(&image);
  return pixels;
}

// The RGB bytes as the words the encoder reads, with their unused top byte
// set to show that it is ignored.
std::string Encode(const std::vector<uint8_t>& rgb, int32_t width, int32_t height,
                   std::size_t maxChunkBytes = kMaxPngDataChunk) {
  std::vector<uint32_t> words(rgb.size() / 3);
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = (static_cast<uint32_t>(i * 37) << 24) | (uint32_t{rgb[3 * i]} << 16) |
               (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  }
  return EncodePicturePng(
      width, height, [&](int32_t y) { return words.data() + static_cast<std::size_t>(width) * y; },
      maxChunkBytes);
}

// A picture whose filtered bytes (the Sub filter's differences) take value
// v about Fibonacci(v + 1) times: a plain Huffman tree of them is about 24
// deep, so the codes must be flattened to deflate's 15 bits.
std::vector<uint8_t> FibonacciPicture(int32_t width, int32_t height, std::mt19937& random) {
  const std::size_t size = static_cast<std::size_t>(3 * width * height);
  std::vector<uint8_t> differences;
  for (uint32_t value = 0, count = 1, next = 1; differences.size() + count <= size; ++value) {
    differences.insert(differences.end(), count, static_cast<uint8_t>(value));
    count = std::exchange(next, count + next);
  }
  differences.resize(size, differences.back());
  std::shuffle(differences.begin(), differences.end(), random);
  std::vector<uint8_t> rgb(size);
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
  for (std::size_t i = 0; i < size; ++i) {
    rgb[i] = static_cast<uint8_t>(differences[i] + (i % rowBytes >= 3 ? rgb[i - 3] : 0));
  }
  return rgb;
}

// Pictures whose filtered bytes take one value (a flat picture: the fewest
// codes), two values, every value evenly (the longest codes a flat count
// gives) and Fibonacci counts (codes too long unless flattened).
TEST(PicturePng, LibpngReadsBackEveryPixel) {
  std::mt19937 random(7);
  const auto picture = [&](int32_t width, int32_t height, auto level) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(3 * width * height));
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = level(i);
    return rgb;
  };
  const struct {
    const char* name;
    int32_t width, height;
    std::vector<uint8_t> rgb;
  } cases[] = {
      {"one pixel", 1, 1, picture(1, 1, [](std::size_t) { return uint8_t{200}; })},
      {"flat", 40, 30, picture(40, 30, [](std::size_t) { return uint8_t{0}; })},
      {"two levels", 33, 7,
       picture(33, 7, [](std::size_t i) { return uint8_t(i % 7 ? 10 : 250); })},
      {"uniform noise", 257, 64, picture(257, 64, [&](std::size_t) { return uint8_t(random()); })},
      {"Fibonacci counts", 256, 256, FibonacciPicture(256, 256, random)},
      {"tall", 1, 3000, picture(1, 3000, [&](std::size_t i) { return uint8_t(i * 37 / 5); })},
  };
  for (const auto& c : cases) {
    const std::string png = Encode(c.rgb, c.width, c.height);
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(DecodeRgb(png, width, height), c.rgb) << c.name;
    EXPECT_EQ(width, static_cast<uint32_t>(c.width)) << c.name;
    EXPECT_EQ(height, static_cast<uint32_t>(c.height)) << c.name;
  }
}

// The stream split into data chunks of a few bytes, of one byte, and in a
// chunk that it fills exactly.
TEST(PicturePng, AStreamSplitIntoChunksReadsBack) {
  std::mt19937 random(11);
  const int32_t width = 64;
  const int32_t height = 32;
  std::vector<uint8_t> rgb(static_cast<std::size_t>(3 * width * height));
  for (uint8_t& value : rgb) value = static_cast<uint8_t>(random() % 16);
  const std::string whole = Encode(rgb, width, height);
  const std::size_t streamBytes = whole.size() - 8 - 25 - 12 - 12;
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{1000}, streamBytes}) {
    const std::string png = Encode(rgb, width, height, chunk);
    EXPECT_EQ(png.size(), whole.size() + 12 * ((streamBytes + chunk - 1) / chunk - 1)) << chunk;
    uint32_t decodedWidth = 0;
    uint32_t decodedHeight = 0;
    EXPECT_EQ(DecodeRgb(png, decodedWidth, decodedHeight), rgb) << chunk;
  }
}

}  // namespace
}  // namespace tarnel_app
