// SPDX-License-Identifier: MIT
// The manifest reader over any bytes: as text (ParseManifest) and as a
// stream (the list on standard input), with a column mapping when the
// input's first line is "--columns MAPPING".  What every manifest must give:
// a refusal (InputError) or one item per row, numbered in order, each either
// a failed row with a message or a pair of two paths whose label is one of
// the three; a bona fide pair has no species, a species is in its one
// spelling.  Both refuse every input holding a control byte (binary
// content), and the stream reader otherwise reads what the text reader
// reads.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch_input.h"
#include "common/errors.h"
#include "fuzz_input.h"

namespace {

using namespace tarnel_app;

bool HasControlByte(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') ||
        byte == 0x7F) {
      return true;
    }
  }
  return false;
}

void CheckItems(const std::vector<BatchItem>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const BatchItem& item = items[i];
    TARNEL_FUZZ_CHECK(item.index == static_cast<int>(i) + 1);
    if (!item.inputError.empty()) continue;
    TARNEL_FUZZ_CHECK(!item.reference.empty() && !item.probe.empty());
    TARNEL_FUZZ_CHECK(item.label == PairLabel::none || item.label == PairLabel::live ||
                      item.label == PairLabel::fake);
    if (item.label != PairLabel::fake) TARNEL_FUZZ_CHECK(item.species.empty());
    TARNEL_FUZZ_CHECK(item.species == NormalSpecies(item.species));
    TARNEL_FUZZ_CHECK(SpeciesRefusal(item.species).empty());
  }
}

bool SameItems(const std::vector<BatchItem>& a, const std::vector<BatchItem>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].reference != b[i].reference || a[i].probe != b[i].probe || a[i].label != b[i].label ||
        a[i].species != b[i].species || a[i].subject != b[i].subject ||
        a[i].attributes != b[i].attributes ||
        (a[i].inputError.empty() != b[i].inputError.empty())) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  BatchInputOptions options;
  static const std::string kColumns = "--columns ";
  if (text.rfind(kColumns, 0) == 0) {
    const std::size_t end = text.find('\n');
    try {
      options.columns =
          ParseColumnMapping("--columns", text.substr(kColumns.size(), end - kColumns.size()));
    } catch (const UsageError& refused) {
      TARNEL_FUZZ_CHECK(std::string(refused.what()).find("--columns") != std::string::npos);
      return 0;
    }
  }

  std::vector<BatchItem> parsed;
  bool parseRefused = false;
  try {
    parsed = ParseManifest(text, "m.csv", "", options);
    CheckItems(parsed);
  } catch (const InputError& refused) {
    TARNEL_FUZZ_CHECK(std::string(refused.what()).find("m.csv") == 0);
    parseRefused = true;
  }

  // The same bytes as a list on a stream (fmemopen takes no empty buffer).
  if (size == 0) return 0;
  std::vector<char> copy(text.begin(), text.end());
  std::FILE* stream = fmemopen(copy.data(), copy.size(), "r");
  TARNEL_FUZZ_CHECK(stream != nullptr);
  std::vector<BatchItem> streamed;
  std::string streamRefusal;
  try {
    streamed = ReadManifestStream(stream, "list", options);
  } catch (const InputError& refused) {
    streamRefusal = refused.what();
  }
  std::fclose(stream);
  if (HasControlByte(text)) {
    // Refused: as binary, or for a header before the binary line.
    TARNEL_FUZZ_CHECK(parseRefused && !streamRefusal.empty());
    TARNEL_FUZZ_CHECK(streamRefusal.find("list: not a list: binary content") == 0 ||
                      streamRefusal.find("list line ") == 0);
  } else {
    TARNEL_FUZZ_CHECK(streamRefusal.empty() == !parseRefused);
    TARNEL_FUZZ_CHECK(SameItems(parsed, streamed));
  }
  return 0;
}
