// SPDX-License-Identifier: MIT
// How the frame files of one folder form pairs.  A file whose name carries a
// reference token and one that carries a probe token pair when the rest of
// their names (the stem) agree, whatever their order.  Name tokens are the
// parts of the name without its extension split at '-', '_', '.' and
// spaces, compared without case.  Files with neither token pair two by two
// in natural order (frame2 before frame10, case ignored).  A file left
// without a partner, or a stem with two references or two probes, gives one
// failed pair that names the files; it never moves the other pairs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnel_app {

struct RoleTokens {
  std::vector<std::string> reference = {"reference", "ref"};
  std::vector<std::string> probe = {"probe"};
};

// "REF_TOKEN,PROBE_TOKEN" (--pair-by); throws UsageError.
RoleTokens ParseRoleTokens(std::string_view optionName, std::string_view text);

struct FramePair {
  std::string reference;
  std::string probe;
  std::string error;  // set when the files do not form a pair
  // With error: the one file lacks its partner (another file may yet
  // complete the pair, as it arrives in a watched folder).
  bool partnerMissing = false;
};

// The pairs of one folder's frame files (paths), in natural order of their
// first file's name.
std::vector<FramePair> PairFolderFrames(const std::vector<std::string>& paths,
                                        const RoleTokens& roles);

// Natural order without case; names that compare equal so are ordered by
// their bytes.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace tarnel_app
