// SPDX-License-Identifier: MIT
// A fast PNG encoder for the pictures: 8-bit RGB, each row with the Sub
// filter, in one deflate block of Huffman-coded literals.  The files come
// out about as small as zlib's fast levels make them (a picture's filtered
// bytes are mostly small differences) at a fraction of the time; any PNG
// reader reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tarnel_app {

// Row y of the picture: width words 0x00RRGGBB (a drawing surface's layout).
using PictureRowSource = std::function<const uint32_t*(int32_t y)>;

// The largest data chunk (IDAT) the encoder writes: pictures within the
// drawing library's limits fit in one.
inline constexpr std::size_t kMaxPngDataChunk = std::size_t{1} << 30;

// The PNG file of a width x height picture.  Each row is asked for twice,
// top to bottom both times (its bytes are counted, then coded), and must
// come out the same.  maxChunkBytes bounds each data chunk.
std::string EncodePicturePng(int32_t width, int32_t height, const PictureRowSource& rows,
                             std::size_t maxChunkBytes = kMaxPngDataChunk);

}  // namespace tarnel_app
