// SPDX-License-Identifier: MIT
// Pairs frames as they arrive, by the rules of a folder's pairing
// (batch/batch_pairing.h): each arrival is paired with the files still
// waiting as PairFolderFrames pairs a folder.  A pair whose files are both
// there is complete; a file that lacks its partner waits; any other failed
// pair (two references for one stem, a name with both tokens) is given at
// once.  A file that arrives again under the same name replaces its
// waiting self.  At most maxWaiting files wait: beyond that the oldest one
// is given as its failed pair, so that a run that leaves files without a
// partner stays flat in memory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "batch/batch_pairing.h"

namespace tarnel_app {

class LivePairing {
 public:
  LivePairing(RoleTokens roles, std::size_t maxWaiting);

  // The pairs one arrival completes or fails, in natural order.
  std::vector<FramePair> Arrive(const std::string& path);
  // The files still waiting, each as its failed pair (at the end of a run).
  std::vector<FramePair> Finish();

  std::size_t Waiting() const { return waiting_.size(); }

 private:
  RoleTokens roles_;
  std::size_t maxWaiting_;
  std::vector<std::string> waiting_;  // in order of arrival
};

}  // namespace tarnel_app
