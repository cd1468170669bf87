// SPDX-License-Identifier: MIT
// A fast PNG encoder for the pictures: 8-bit RGB rows, each with the Sub
// filter, in one deflate block of Huffman-coded literals.  The files come
// out about as small as zlib's fast levels make them (a picture's filtered
// bytes are mostly small differences) at a fraction of the time; any PNG
// reader reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnel_tool {

class PicturePngEncoder {
 public:
  PicturePngEncoder(int32_t width, int32_t height);

  // The next row's width x 3 bytes, red, green, blue; rows top to bottom.
  void AddRow(const uint8_t* rgb);

  // The PNG file's bytes, once every row is added.
  std::string Finish();

 private:
  int32_t width_;
  int32_t height_;
  int32_t rowsAdded_ = 0;
  std::vector<uint8_t> filtered_;  // the zlib stream's data: a filter byte, then the row
  std::vector<uint32_t> counts_;   // of each byte value in filtered_
};

}  // namespace tarnel_tool
