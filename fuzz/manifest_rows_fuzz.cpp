// SPDX-License-Identifier: MIT
// The pair list a batch writes as CSV (--list-pairs --format csv) read back
// as a manifest: the same pair, its paths, label, species and subject as
// the writer holds them (texts as valid UTF-8), whatever bytes the names
// hold: commas, quotes, line breaks, '#', surrounding spaces, a name that
// reads "reference"; a name holding a control byte makes the list binary
// content, refused as a whole.  The input is reference, probe, species and
// subject apart by NUL bytes (a path holds no NUL), the label in its last
// byte.
#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_input.h"
#include "batch/batch_row.h"
#include "common/errors.h"
#include "fuzz_input.h"
#include "report/record.h"

namespace {

using namespace tarnel_app;

std::vector<std::string> Parts(const uint8_t* data, size_t size, std::size_t count) {
  std::vector<std::string> parts(count);
  std::size_t part = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (++part == count) break;
    } else {
      parts[part] += static_cast<char>(data[i]);
    }
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const PairLabel labels[] = {PairLabel::none, PairLabel::live, PairLabel::fake};
  const PairLabel label = labels[data[size - 1] % 3];
  const std::vector<std::string> parts = Parts(data, size - 1, 4);
  if (parts[0].empty() || parts[1].empty()) return 0;  // the reader makes no such pair

  BatchItem item;
  item.index = 1;
  item.reference = parts[0];
  item.probe = parts[1];
  item.label = label;
  if (label == PairLabel::fake && SpeciesRefusal(parts[2]).empty()) {
    item.species = NormalSpecies(parts[2]);
  }
  item.subject = parts[3];

  const Record record = PairListRecord(item);
  const std::string csv = CsvHeader(record) + CsvRow(record);
  // A control byte (but tab and line ends) makes the text binary content to
  // the reader: refused as a whole, never read as other pairs.
  bool control = false;
  for (const char c : csv) {
    const auto byte = static_cast<unsigned char>(c);
    control = control ||
              (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') ||
              byte == 0x7F;
  }
  std::vector<BatchItem> read;
  try {
    read = ParseManifest(csv, "pairs.csv", "");
  } catch (const InputError& refused) {
    std::fprintf(stderr, "refused: %s\n", refused.what());
    TARNEL_FUZZ_CHECK(control &&
                      std::string(refused.what()).find("binary content") != std::string::npos);
    return 0;
  }
  TARNEL_FUZZ_CHECK(!control);
  TARNEL_FUZZ_CHECK(read.size() == 1);
  const BatchItem& back = read[0];
  if (!back.inputError.empty()) std::fprintf(stderr, "failed row: %s\n", back.inputError.c_str());
  TARNEL_FUZZ_CHECK(back.inputError.empty());
  TARNEL_FUZZ_CHECK(back.reference == Utf8Text(item.reference));
  TARNEL_FUZZ_CHECK(back.probe == Utf8Text(item.probe));
  TARNEL_FUZZ_CHECK(back.label == item.label);
  TARNEL_FUZZ_CHECK(back.species == Utf8Text(item.species));
  TARNEL_FUZZ_CHECK(back.subject == Utf8Text(item.subject));
  return 0;
}
