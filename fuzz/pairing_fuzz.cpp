// SPDX-License-Identifier: MIT
// Folder pairing over a synthetic listing: the input's lines are the file
// names of one folder (a name holds no '/' or NUL and does not begin with
// '.', as the folder reader finds them; repeated names are dropped); a first
// line "--pair-by REF,PROBE" sets the role tokens.  Pairing never pairs a
// file with itself, accounts for every file exactly once (in one pair, or
// named by the message of the failed pair of its stem) and names no other
// file, and gives the same pairs for any order of the listing.  Natural
// order is a strict total order on the names.
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_pairing.h"
#include "common/errors.h"
#include "fuzz_input.h"

namespace {

using namespace tarnel_app;

constexpr std::size_t kMaxNames = 64;

bool SamePairs(const std::vector<FramePair>& a, const std::vector<FramePair>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].reference != b[i].reference || a[i].probe != b[i].probe || a[i].error != b[i].error) {
      return false;
    }
  }
  return true;
}

void CheckOrder(const std::vector<std::string>& names) {
  const std::size_t n = std::min<std::size_t>(names.size(), 12);
  for (std::size_t i = 0; i < n; ++i) {
    TARNEL_FUZZ_CHECK(!NaturalLess(names[i], names[i]));
    for (std::size_t j = 0; j < n; ++j) {
      if (i == j) continue;
      // Distinct names are never equal in the order.
      TARNEL_FUZZ_CHECK(NaturalLess(names[i], names[j]) != NaturalLess(names[j], names[i]));
      for (std::size_t k = 0; k < n; ++k) {
        if (NaturalLess(names[i], names[j]) && NaturalLess(names[j], names[k])) {
          TARNEL_FUZZ_CHECK(NaturalLess(names[i], names[k]));
        }
      }
    }
  }
}

void CheckPairs(const std::vector<std::string>& paths, const std::vector<FramePair>& pairs) {
  const std::set<std::string> listed(paths.begin(), paths.end());
  std::map<std::string, int> inPairs;
  for (const FramePair& pair : pairs) {
    TARNEL_FUZZ_CHECK(!pair.reference.empty() || !pair.probe.empty());
    TARNEL_FUZZ_CHECK(pair.reference != pair.probe);
    if (pair.error.empty()) TARNEL_FUZZ_CHECK(!pair.reference.empty() && !pair.probe.empty());
    for (const std::string* file : {&pair.reference, &pair.probe}) {
      if (file->empty()) continue;
      TARNEL_FUZZ_CHECK(listed.count(*file) == 1);
      ++inPairs[*file];
    }
  }
  for (const std::string& path : paths) {
    const auto found = inPairs.find(path);
    if (found != inPairs.end()) {
      TARNEL_FUZZ_CHECK(found->second == 1);  // never in two pairs
      continue;
    }
    // A file in no pair: one failed pair's message names it.
    TARNEL_FUZZ_CHECK(std::any_of(pairs.begin(), pairs.end(), [&](const FramePair& pair) {
      return !pair.error.empty() && pair.error.find(path) != std::string::npos;
    }));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(data[i]);
    }
  }
  RoleTokens roles;
  static const std::string kPairBy = "--pair-by ";
  if (lines[0].rfind(kPairBy, 0) == 0) {
    try {
      roles = ParseRoleTokens("--pair-by", lines[0].substr(kPairBy.size()));
    } catch (const UsageError&) {
      return 0;
    }
    lines.erase(lines.begin());
  }
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const std::string& line : lines) {
    if (line.empty() || line.front() == '.' || line.find('/') != std::string::npos ||
        line.find('\0') != std::string::npos || !seen.insert(line).second) {
      continue;
    }
    names.push_back(line);
    if (names.size() == kMaxNames) break;
  }
  CheckOrder(names);

  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back("folder/" + name);
  const std::vector<FramePair> pairs = PairFolderFrames(paths, roles);
  CheckPairs(paths, pairs);

  // Any order of the listing: reversed, and rotated by a step the input gives.
  std::vector<std::string> reordered(paths.rbegin(), paths.rend());
  TARNEL_FUZZ_CHECK(SamePairs(pairs, PairFolderFrames(reordered, roles)));
  if (!paths.empty()) {
    std::rotate(reordered.begin(),
                reordered.begin() + static_cast<std::ptrdiff_t>(size % paths.size()),
                reordered.end());
    TARNEL_FUZZ_CHECK(SamePairs(pairs, PairFolderFrames(reordered, roles)));
  }
  return 0;
}
