// SPDX-License-Identifier: MIT
#include "picture/picture_png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <queue>
#include <stdexcept>

namespace tarnel_tool {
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
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;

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

// Bits into bytes, lowest bit first, into a buffer sized for the most
// bits the caller will put.
class BitWriter {
 public:
  explicit BitWriter(std::size_t maxBytes) : bytes_(maxBytes + 8) {}

  // Up to 32 bits at a time.
  void Put(uint32_t bits, int count) {
    pending_ |= uint64_t{bits} << pendingCount_;
    pendingCount_ += count;
    if (pendingCount_ >= 32) {
      uint8_t* out = bytes_.data() + used_;
      out[0] = static_cast<uint8_t>(pending_);
      out[1] = static_cast<uint8_t>(pending_ >> 8);
      out[2] = static_cast<uint8_t>(pending_ >> 16);
      out[3] = static_cast<uint8_t>(pending_ >> 24);
      used_ += 4;
      pending_ >>= 32;
      pendingCount_ -= 32;
    }
  }

  // The bytes, the last one padded with zero bits.
  std::vector<uint8_t> Finish() {
    for (; pendingCount_ > 0; pendingCount_ -= 8) {
      bytes_[used_++] = static_cast<uint8_t>(pending_);
      pending_ >>= 8;
    }
    pendingCount_ = 0;
    bytes_.resize(used_);
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
  std::size_t used_ = 0;
  uint64_t pending_ = 0;
  int pendingCount_ = 0;
};

void PutBigEndian32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

void PutChunk(std::string& out, const char type[4], const uint8_t* data, std::size_t size) {
  PutBigEndian32(out, static_cast<uint32_t>(size));
  out.append(type, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(type), 4);
  if (size > 0) crc = crc32_z(crc, data, size);  // a null buffer would restart the sum
  PutBigEndian32(out, static_cast<uint32_t>(crc));
}

}  // namespace

PicturePngEncoder::PicturePngEncoder(int32_t width, int32_t height)
    : width_(width), height_(height), counts_(256, 0) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("PNG picture of no pixels");
  filtered_.reserve(static_cast<std::size_t>(height) * (1 + 3 * static_cast<std::size_t>(width)));
}

void PicturePngEncoder::AddRow(const uint8_t* rgb) {
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(width_);
  const std::size_t start = filtered_.size();
  filtered_.resize(start + 1 + rowBytes);
  uint8_t* out = filtered_.data() + start;
  out[0] = kSubFilter;
  // Sub: each byte less the same colour's byte of the pixel to its left.
  for (std::size_t i = 0; i < 3 && i < rowBytes; ++i) out[1 + i] = rgb[i];
  for (std::size_t i = 3; i < rowBytes; ++i) out[1 + i] = static_cast<uint8_t>(rgb[i] - rgb[i - 3]);
  // Four tables, so that runs of one value do not wait on one counter.
  std::array<std::array<uint32_t, 256>, 4> partial{};
  std::size_t i = 0;
  for (; i + 4 <= rowBytes + 1; i += 4) {
    ++partial[0][out[i]];
    ++partial[1][out[i + 1]];
    ++partial[2][out[i + 2]];
    ++partial[3][out[i + 3]];
  }
  for (; i < rowBytes + 1; ++i) ++partial[0][out[i]];
  for (std::size_t v = 0; v < 256; ++v) {
    counts_[v] += partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];
  }
  ++rowsAdded_;
}

std::string PicturePngEncoder::Finish() {
  if (rowsAdded_ != height_) throw std::logic_error("PNG picture finished before its last row");
  // The literal code, and two one-bit distance codes (none is used: zlib's
  // own form for a block without matches).
  std::vector<uint32_t> literalCounts(counts_.begin(), counts_.end());
  literalCounts.push_back(1);  // the end of the block
  const std::vector<uint8_t> literalLengths = CodeLengths(literalCounts, kMaxCodeBits);
  const std::vector<uint16_t> literalCodes = CanonicalCodes(literalLengths);
  std::vector<uint8_t> allLengths = literalLengths;
  allLengths.push_back(1);
  allLengths.push_back(1);
  std::vector<uint32_t> lengthCounts(kLengthCodes, 0);
  for (uint8_t length : allLengths) ++lengthCounts[length];
  const std::vector<uint8_t> lengthLengths = CodeLengths(lengthCounts, kMaxLengthCodeBits);
  const std::vector<uint16_t> lengthCodes = CanonicalCodes(lengthLengths);

  // The stream's size is known from the counts: two header bytes, the
  // block's header and code lengths, the literals, the end of the block.
  uint64_t streamBits = 16 + 3 + 5 + 5 + 4 + 3 * kLengthCodes;
  for (uint8_t length : allLengths) streamBits += lengthLengths[length];
  for (std::size_t v = 0; v < 256; ++v) streamBits += uint64_t{counts_[v]} * literalLengths[v];
  streamBits += literalLengths[kEndOfBlock];
  BitWriter bits(static_cast<std::size_t>((streamBits + 7) / 8));
  bits.Put(0x78, 8);  // zlib: deflate, 32 KB window
  bits.Put(0x01, 8);  // fastest level; (0x78 * 256 + 0x01) % 31 == 0
  bits.Put(1, 1);     // the last block
  bits.Put(2, 2);     // Huffman codes of its own
  bits.Put(kLiteralCodes - 257, 5);
  bits.Put(2 - 1, 5);
  bits.Put(kLengthCodes - 4, 4);
  for (int symbol : kLengthCodeOrder) bits.Put(lengthLengths[static_cast<std::size_t>(symbol)], 3);
  for (uint8_t length : allLengths) bits.Put(lengthCodes[length], lengthLengths[length]);

  // Two literals at a time: at most 30 bits.
  std::array<uint32_t, 256> code{};
  std::array<int, 256> length{};
  for (std::size_t v = 0; v < 256; ++v) {
    code[v] = literalCodes[v];
    length[v] = literalLengths[v];
  }
  const uint8_t* data = filtered_.data();
  const std::size_t size = filtered_.size();
  std::size_t i = 0;
  for (; i + 2 <= size; i += 2) {
    const uint8_t a = data[i];
    const uint8_t b = data[i + 1];
    bits.Put(code[a] | (code[b] << length[a]), length[a] + length[b]);
  }
  if (i < size) bits.Put(code[data[i]], length[data[i]]);
  bits.Put(literalCodes[kEndOfBlock], literalLengths[kEndOfBlock]);
  std::vector<uint8_t> stream = bits.Finish();
  const uLong checksum = adler32_z(adler32_z(0, nullptr, 0), data, size);
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<uint8_t>(checksum >> shift));

  std::string out;
  out.reserve(stream.size() + stream.size() / kIdatBytes * 12 + 64);
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  out.append(kSignature, 8);
  std::array<uint8_t, 13> header{};
  for (int k = 0; k < 4; ++k) {
    header[static_cast<std::size_t>(k)] = static_cast<uint8_t>(static_cast<uint32_t>(width_) >> (24 - 8 * k));
    header[static_cast<std::size_t>(4 + k)] =
        static_cast<uint8_t>(static_cast<uint32_t>(height_) >> (24 - 8 * k));
  }
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB; compression, filter method and interlace stay 0
  PutChunk(out, "IHDR", header.data(), header.size());
  for (std::size_t at = 0; at < stream.size(); at += kIdatBytes) {
    PutChunk(out, "IDAT", stream.data() + at, std::min(kIdatBytes, stream.size() - at));
  }
  PutChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace tarnel_tool
