// SPDX-License-Identifier: MIT
#include "picture/picture_png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <queue>
#include <stdexcept>
#include <vector>

namespace tarnel_app {
namespace {

constexpr uint8_t kSubFilter = 1;
constexpr int kEndOfBlock = 256;
constexpr int kLiteralCodes = 257;  // the bytes and the end of the block; no lengths
constexpr int kMaxCodeBits = 15;
constexpr int kMaxLengthCodeBits = 7;
constexpr int kLengthCodes = 19;
// The order in which a dynamic block lists the code lengths' own code.
constexpr int kLengthCodeOrder[kLengthCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

// Huffman code lengths of at most limit bits for the symbols' counts; at
// least two symbols get a code, so that every code is complete.  A tree too
// deep is built again from halved counts (each kept at least 1), which
// flattens it until it fits.
std::vector<uint8_t> CodeLengths(std::vector<uint32_t> counts, int limit) {
  const std::size_t symbols = counts.size();
  std::size_t used = static_cast<std::size_t>(
      std::count_if(counts.begin(), counts.end(), [](uint32_t count) { return count != 0; }));
  for (std::size_t s = 0; s < symbols && used < 2; ++s) {
    if (counts[s] == 0) {
      counts[s] = 1;
      ++used;
    }
  }
  std::vector<uint8_t> lengths(symbols, 0);
  for (;;) {
    // Nodes: the leaves first, then the inner nodes in the order made; ties
    // go to the lower node, so the code is the same on every run.
    struct Node {
      uint64_t weight;
      std::size_t parent;
    };
    std::vector<Node> nodes;
    std::vector<std::size_t> leafOf(symbols, SIZE_MAX);
    using Entry = std::pair<uint64_t, std::size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (std::size_t s = 0; s < symbols; ++s) {
      if (counts[s] == 0) continue;
      leafOf[s] = nodes.size();
      queue.push({counts[s], nodes.size()});
      nodes.push_back({counts[s], SIZE_MAX});
    }
    while (queue.size() > 1) {
      const Entry a = queue.top();
      queue.pop();
      const Entry b = queue.top();
      queue.pop();
      const std::size_t parent = nodes.size();
      nodes.push_back({a.first + b.first, SIZE_MAX});
      nodes[a.second].parent = parent;
      nodes[b.second].parent = parent;
      queue.push({a.first + b.first, parent});
    }
    // Parents come after their children: depths from the root down.
    std::vector<int> depth(nodes.size(), 0);
    for (std::size_t n = nodes.size() - 1; n-- > 0;) depth[n] = depth[nodes[n].parent] + 1;
    int deepest = 0;
    for (std::size_t s = 0; s < symbols; ++s) {
      lengths[s] = leafOf[s] == SIZE_MAX ? 0 : static_cast<uint8_t>(depth[leafOf[s]]);
      deepest = std::max(deepest, int{lengths[s]});
    }
    if (deepest <= limit) return lengths;
    for (uint32_t& count : counts) {
      if (count != 0) count = std::max<uint32_t>(1, count / 2);
    }
  }
}

// The canonical codes of the lengths, bit-reversed: deflate sends a
// Huffman code's first bit first into the low end of each byte.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::array<uint32_t, kMaxCodeBits + 1> perLength{};
  for (uint8_t length : lengths) ++perLength[length];
  perLength[0] = 0;
  std::array<uint32_t, kMaxCodeBits + 2> next{};
  uint32_t code = 0;
  for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
    code = (code + perLength[static_cast<std::size_t>(bits - 1)]) << 1;
    next[static_cast<std::size_t>(bits)] = code;
  }
  std::vector<uint16_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const int length = lengths[s];
    if (length == 0) continue;
    const uint32_t value = next[static_cast<std::size_t>(length)]++;
    uint32_t reversed = 0;
    for (int bit = 0; bit < length; ++bit) reversed |= ((value >> bit) & 1u) << (length - 1 - bit);
    codes[s] = static_cast<uint16_t>(reversed);
  }
  return codes;
}

// Bits into bytes, lowest bit first.  Each Put stores the eight pending
// bytes at once and moves on by the whole bytes among them, so the buffer
// needs 8 bytes of room past the last byte written (a PNG's stream is
// followed by its checksum and at least two chunks' framing).
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}

  // Up to 48 bits at a time.
  void Put(uint64_t bits, int count) {
    pending_ |= bits << pendingCount_;
    pendingCount_ += count;  // at most 7 + 48
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out_ + used_, &pending_, 8);
    } else {
      for (int k = 0; k < 8; ++k)
        out_[used_ + static_cast<std::size_t>(k)] = static_cast<uint8_t>(pending_ >> (8 * k));
    }
    const int whole = pendingCount_ >> 3;
    used_ += static_cast<std::size_t>(whole);
    pending_ >>= 8 * whole;
    pendingCount_ &= 7;
  }

  // The last bits, padded with zero bits to a byte; the bytes written.
  std::size_t Finish() {
    if (pendingCount_ > 0) out_[used_++] = static_cast<uint8_t>(pending_);
    pendingCount_ = 0;
    return used_;
  }

 private:
  uint8_t* out_;
  std::size_t used_ = 0;
  uint64_t pending_ = 0;
  int pendingCount_ = 0;
};

void PutBigEndian32(uint8_t* out, uint32_t value) {
  for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(value >> (24 - 8 * k));
}

// A chunk whose data already stand at data: its length and type before
// them, its checksum after.
void FrameChunk(uint8_t* data, const char type[4], std::size_t size) {
  PutBigEndian32(data - 8, static_cast<uint32_t>(size));
  std::memcpy(data - 4, type, 4);
  uLong crc = crc32_z(0, data - 4, 4);
  if (size > 0) crc = crc32_z(crc, data, size);  // a null buffer would restart the sum
  PutBigEndian32(data + size, static_cast<uint32_t>(crc));
}

// The Sub filter over RGB bytes: a filter byte, then each byte less the
// same colour's byte of the pixel to its left (0 at the first pixel).
void FilterRow(const uint32_t* words, std::size_t width, uint8_t* out) {
  out[0] = kSubFilter;
  uint32_t left = 0;
  for (std::size_t x = 0; x < width; ++x) {
    const uint32_t word = words[x];
    out[1 + 3 * x] = static_cast<uint8_t>((word >> 16) - (left >> 16));
    out[2 + 3 * x] = static_cast<uint8_t>((word >> 8) - (left >> 8));
    out[3 + 3 * x] = static_cast<uint8_t>(word - left);
    left = word;
  }
}

// Four tables, so that runs of one value do not wait on one counter.
void CountBytes(const uint8_t* bytes, std::size_t size, std::array<uint32_t, 256>& counts) {
  std::array<std::array<uint32_t, 256>, 4> partial{};
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    ++partial[0][bytes[i]];
    ++partial[1][bytes[i + 1]];
    ++partial[2][bytes[i + 2]];
    ++partial[3][bytes[i + 3]];
  }
  for (; i < size; ++i) ++partial[0][bytes[i]];
  for (std::size_t v = 0; v < 256; ++v) {
    counts[v] += partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];
  }
}

// The block's codes: the literals' (with the end of the block), two one-bit
// distance codes (none is used: zlib's own form for a block without
// matches), and the code of their lengths.
struct BlockCodes {
  std::vector<uint8_t> literalLengths;
  std::vector<uint16_t> literalCodes;
  std::vector<uint8_t> allLengths;  // literals', then distances'
  std::vector<uint8_t> lengthLengths;
  std::vector<uint16_t> lengthCodes;

  explicit BlockCodes(const std::array<uint32_t, 256>& counts) {
    std::vector<uint32_t> literalCounts(counts.begin(), counts.end());
    literalCounts.push_back(1);  // the end of the block
    literalLengths = CodeLengths(literalCounts, kMaxCodeBits);
    literalCodes = CanonicalCodes(literalLengths);
    allLengths = literalLengths;
    allLengths.push_back(1);
    allLengths.push_back(1);
    std::vector<uint32_t> lengthCounts(kLengthCodes, 0);
    for (uint8_t length : allLengths) ++lengthCounts[length];
    lengthLengths = CodeLengths(lengthCounts, kMaxLengthCodeBits);
    lengthCodes = CanonicalCodes(lengthLengths);
  }

  // The zlib stream's bits: its two header bytes, the block's header and
  // code lengths, the literals, the end of the block.
  uint64_t StreamBits(const std::array<uint32_t, 256>& counts) const {
    uint64_t bits = 16 + 3 + 5 + 5 + 4 + 3 * kLengthCodes;
    for (uint8_t length : allLengths) bits += lengthLengths[length];
    for (std::size_t v = 0; v < 256; ++v) bits += uint64_t{counts[v]} * literalLengths[v];
    return bits + literalLengths[kEndOfBlock];
  }

  void PutHeader(BitWriter& bits) const {
    bits.Put(0x78, 8);  // zlib: deflate, 32 KB window
    bits.Put(0x01, 8);  // fastest level; (0x78 * 256 + 0x01) % 31 == 0
    bits.Put(1, 1);     // the last block
    bits.Put(2, 2);     // Huffman codes of its own
    bits.Put(kLiteralCodes - 257, 5);
    bits.Put(2 - 1, 5);
    bits.Put(kLengthCodes - 4, 4);
    for (int symbol : kLengthCodeOrder) {
      bits.Put(lengthLengths[static_cast<std::size_t>(symbol)], 3);
    }
    for (uint8_t length : allLengths) bits.Put(lengthCodes[length], lengthLengths[length]);
  }
};

}  // namespace

std::string EncodePicturePng(int32_t width, int32_t height, const PictureRowSource& rows,
                             std::size_t maxChunkBytes) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("PNG picture of no pixels");
  if (maxChunkBytes == 0 || maxChunkBytes > 0x7FFFFFFF) {
    throw std::invalid_argument("PNG data chunks hold 1 ... 2^31 - 1 bytes");
  }
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
  std::vector<uint8_t> filtered(rowBytes + 1);
  std::array<uint32_t, 256> counts{};
  for (int32_t y = 0; y < height; ++y) {
    FilterRow(rows(y), static_cast<std::size_t>(width), filtered.data());
    CountBytes(filtered.data(), filtered.size(), counts);
  }
  const BlockCodes codes(counts);

  // The file: signature, header chunk, the stream in data chunks, end chunk.
  const std::size_t deflateBytes = static_cast<std::size_t>((codes.StreamBits(counts) + 7) / 8);
  const std::size_t streamBytes = deflateBytes + 4;  // and the Adler-32 sum
  const std::size_t chunks = (streamBytes + maxChunkBytes - 1) / maxChunkBytes;
  constexpr std::size_t kHeaderEnd = 8 + 12 + 13;
  std::string file(kHeaderEnd + streamBytes + 12 * chunks + 12, '\0');
  auto* out = reinterpret_cast<uint8_t*>(file.data());
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::memcpy(out, kSignature, 8);
  uint8_t* header = out + 16;
  PutBigEndian32(header, static_cast<uint32_t>(width));
  PutBigEndian32(header + 4, static_cast<uint32_t>(height));
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB; compression, filter method and interlace stay 0
  FrameChunk(header, "IHDR", 13);

  // The stream goes where the first chunk's data start; the chunks after
  // it are moved into place afterwards.
  uint8_t* stream = out + kHeaderEnd + 8;
  BitWriter bits(stream);
  codes.PutHeader(bits);
  std::array<uint64_t, 256> code{};
  std::array<int, 256> length{};
  for (std::size_t v = 0; v < 256; ++v) {
    code[v] = codes.literalCodes[v];
    length[v] = codes.literalLengths[v];
  }
  uLong checksum = adler32_z(0, nullptr, 0);
  for (int32_t y = 0; y < height; ++y) {
    FilterRow(rows(y), static_cast<std::size_t>(width), filtered.data());
    checksum = adler32_z(checksum, filtered.data(), filtered.size());
    // Three literals at a time: at most 45 bits.
    const uint8_t* data = filtered.data();
    std::size_t i = 0;
    for (; i + 3 <= filtered.size(); i += 3) {
      const uint8_t a = data[i];
      const uint8_t b = data[i + 1];
      const uint8_t c = data[i + 2];
      bits.Put(code[a] | (code[b] << length[a]) | (code[c] << (length[a] + length[b])),
               length[a] + length[b] + length[c]);
    }
    for (; i < filtered.size(); ++i) bits.Put(code[data[i]], length[data[i]]);
  }
  bits.Put(codes.literalCodes[kEndOfBlock], codes.literalLengths[kEndOfBlock]);
  if (bits.Finish() != deflateBytes) throw std::logic_error("PNG stream of an unforeseen size");
  PutBigEndian32(stream + deflateBytes, static_cast<uint32_t>(checksum));

  // Chunk k's data move 12 bytes on for each chunk before it; the last first.
  for (std::size_t k = chunks; k-- > 0;) {
    const std::size_t size = std::min(maxChunkBytes, streamBytes - k * maxChunkBytes);
    uint8_t* data = stream + k * (maxChunkBytes + 12);
    std::memmove(data, stream + k * maxChunkBytes, size);
    FrameChunk(data, "IDAT", size);
  }
  FrameChunk(out + file.size() - 4, "IEND", 0);
  return file;
}

}  // namespace tarnel_app
