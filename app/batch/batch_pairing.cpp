// SPDX-License-Identifier: MIT
#include "batch/batch_pairing.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "common/ascii_text.h"
#include "common/errors.h"

namespace tarnel_app {
namespace {

namespace fs = std::filesystem;

// Pairs the frame files of one folder by their names. PairFolderFrames splits each name into
// tokens, groups files that carry a role token by their remaining tokens, and hands each group to
// PairOfGroup; files without a role token are paired two by two in natural order. Whatever does
// not form one clean pair comes back as a FramePair with error set, so each path given is named in
// some result. Tokens are compared in lower case, which ParseRoleTokens ensures for the tokens it
// returns.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSeparator(char c) { return c == '-' || c == '_' || c == '.' || c == ' '; }

// Runs of separators give no empty tokens: IMG__001-Ref becomes img, 001, ref.
std::vector<std::string> NameTokens(std::string_view stem) {
  std::vector<std::string> tokens;
  std::string token;
  for (const char c : stem) {
    if (IsSeparator(c)) {
      if (!token.empty()) tokens.push_back(AsciiLower(token));
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(AsciiLower(token));
  return tokens;
}

// Compares digit runs by value and other characters without case. Runs are never converted, so
// their length cannot overflow: f2 comes before f10 because 2 has fewer digits. Names such as f01
// and F1 compare as 0, and NaturalLess settles those.
int NaturalCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::size_t startA = i;
      const std::size_t startB = j;
      while (i < a.size() && IsDigit(a[i])) ++i;
      while (j < b.size() && IsDigit(b[j])) ++j;
      std::string_view numberA = a.substr(startA, i - startA);
      std::string_view numberB = b.substr(startB, j - startB);
      // For a run of zeros find_first_not_of gives npos; min turns that into the whole length,
      // leaving an empty number below all others.
      numberA.remove_prefix(std::min(numberA.find_first_not_of('0'), numberA.size()));
      numberB.remove_prefix(std::min(numberB.find_first_not_of('0'), numberB.size()));
      // With leading zeros gone, the longer run is the larger number; at equal length, text order
      // is number order.
      if (numberA.size() != numberB.size()) return numberA.size() < numberB.size() ? -1 : 1;
      if (const int order = numberA.compare(numberB); order != 0) return order < 0 ? -1 : 1;
    } else {
      const char ca = AsciiLower(a[i]);
      const char cb = AsciiLower(b[j]);
      if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
      ++i;
      ++j;
    }
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool HasToken(const std::vector<std::string>& tokens, const std::vector<std::string>& wanted) {
  return std::any_of(tokens.begin(), tokens.end(), [&](const std::string& token) {
    return std::find(wanted.begin(), wanted.end(), token) != wanted.end();
  });
}

// The name's tokens without the role tokens, as one key.
std::string StemKey(const std::vector<std::string>& tokens, const RoleTokens& roles) {
  // With roles ref and probe, img_001_ref and Probe-IMG-001 both give img/001/. The mark after
  // each token keeps a, bc apart from ab, c.
  std::string key;
  for (const std::string& token : tokens) {
    if (HasToken({token}, roles.reference) || HasToken({token}, roles.probe)) continue;
    key += token;
    key += '/';  // cannot occur in a file name
  }
  return key;
}

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

bool PathNaturalLess(const std::string& a, const std::string& b) {
  return NaturalLess(FileName(a), FileName(b));
}

std::string JoinPaths(const std::vector<std::string>& paths) {
  std::string joined;
  for (const std::string& path : paths) joined += (joined.empty() ? "" : ", ") + path;
  return joined;
}

struct StemGroup {
  std::vector<std::string> references;
  std::vector<std::string> probes;
};

// Sorting first makes the files chosen and the messages independent of the order they were listed
// in. The first file of each role is filled in even when error is set, so the failed pair can be
// named.
FramePair PairOfGroup(StemGroup group) {
  std::sort(group.references.begin(), group.references.end(), PathNaturalLess);
  std::sort(group.probes.begin(), group.probes.end(), PathNaturalLess);
  FramePair pair;
  if (!group.references.empty()) pair.reference = group.references.front();
  if (!group.probes.empty()) pair.probe = group.probes.front();
  if (group.references.size() == 1 && group.probes.size() == 1) return pair;
  if (group.references.size() > 1 && group.probes.size() > 1) {
    std::vector<std::string> files = group.references;
    files.insert(files.end(), group.probes.begin(), group.probes.end());
    pair.error = FileMessage(JoinPaths(files),
                             "more than one reference and more than one probe frame with the "
                             "same name stem");
  } else if (group.references.size() > 1) {
    pair.error = FileMessage(JoinPaths(group.references),
                             "more than one reference frame with the same name stem");
  } else if (group.probes.size() > 1) {
    pair.error =
        FileMessage(JoinPaths(group.probes), "more than one probe frame with the same name stem");
  } else if (group.probes.empty()) {
    // Only a single reference can get here, since a group has at least one file. partnerMissing is
    // set just for a lone file, not for surplus ones.
    pair.error = FileMessage(pair.reference, "no probe frame with the same name stem");
    pair.partnerMissing = true;
  } else {
    pair.error = FileMessage(pair.probe, "no reference frame with the same name stem");
    pair.partnerMissing = true;
  }
  return pair;
}

// NameTokens splits at separators and a file name holds no '/', so a token with either could never
// match.
bool ValidToken(std::string_view token) {
  return !token.empty() && std::none_of(token.begin(), token.end(), IsSeparator) &&
         token.find('/') == std::string_view::npos;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  const int order = NaturalCompare(a, b);
  // Names that tie, such as f01 and f1, fall back to byte order, so only identical strings are
  // equal and sorting gives one fixed result.
  return order != 0 ? order < 0 : a < b;
}

RoleTokens ParseRoleTokens(std::string_view optionName, std::string_view text) {
  const std::size_t comma = text.find(',');
  const std::string_view reference = text.substr(0, comma);
  const std::string_view probe = comma == std::string_view::npos ? "" : text.substr(comma + 1);
  // Without a comma the probe is empty and fails here. Tokens differing only in case are refused
  // as well, because names are lowercased and each marked file would then carry both roles.
  if (!ValidToken(reference) || !ValidToken(probe) || AsciiLower(reference) == AsciiLower(probe)) {
    throw UsageError(std::string(optionName) + " '" + std::string(text) +
                     "': expected two different name tokens REF,PROBE (without '-', '_', '.', "
                     "spaces or commas)");
  }
  return RoleTokens{{AsciiLower(reference)}, {AsciiLower(probe)}};
}

std::vector<FramePair> PairFolderFrames(const std::vector<std::string>& paths,
                                        const RoleTokens& roles) {
  std::vector<FramePair> pairs;
  std::map<std::string, StemGroup> groups;
  std::vector<std::string> unmarked;
  for (const std::string& path : paths) {
    // The stem leaves out the extension, so a_ref.png and a_ref.raw fall into one group and count
    // as two references.
    const std::vector<std::string> tokens = NameTokens(fs::path(path).stem().string());
    const bool reference = HasToken(tokens, roles.reference);
    const bool probe = HasToken(tokens, roles.probe);
    if (reference && probe) {
      pairs.push_back(
          {path, "", FileMessage(path, "the name carries both a reference and a probe token")});
    } else if (reference) {
      groups[StemKey(tokens, roles)].references.push_back(path);
    } else if (probe) {
      groups[StemKey(tokens, roles)].probes.push_back(path);
    } else {
      unmarked.push_back(path);
    }
  }
  for (auto& [stem, group] : groups) pairs.push_back(PairOfGroup(std::move(group)));
  std::sort(unmarked.begin(), unmarked.end(), PathNaturalLess);
  // Takes neighbours as reference and probe: f1, f2, f10 give the pair f1, f2 and leave f10
  // without a partner.
  for (std::size_t i = 0; i < unmarked.size(); i += 2) {
    if (i + 1 < unmarked.size()) {
      pairs.push_back({unmarked[i], unmarked[i + 1], ""});
    } else {
      pairs.push_back({unmarked[i], "",
                       FileMessage(unmarked[i],
                                   "no partner: an odd number of frames without a reference or "
                                   "probe token in its folder"),
                       true});
    }
  }
  const auto firstFile = [](const FramePair& pair) {
    return pair.reference.empty() ? pair.probe : pair.reference;
  };
  // So far the list runs by kind of result, with groups in key order; this puts pairs and failures
  // together in the order of their file names.
  std::stable_sort(pairs.begin(), pairs.end(), [&](const FramePair& a, const FramePair& b) {
    return PathNaturalLess(firstFile(a), firstFile(b));
  });
  return pairs;
}

}  // namespace tarnel_app
