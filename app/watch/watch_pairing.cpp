// SPDX-License-Identifier: MIT
#include "watch/watch_pairing.h"

#include <algorithm>
#include <utility>

namespace tarnel_app {
namespace {

bool Names(const FramePair& pair, const std::string& path) {
  return pair.reference == path || pair.probe == path;
}

}  // namespace

LivePairing::LivePairing(RoleTokens roles, std::size_t maxWaiting)
    : roles_(std::move(roles)), maxWaiting_(std::max<std::size_t>(maxWaiting, 1)) {}

std::vector<FramePair> LivePairing::Arrive(const std::string& path) {
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), path), waiting_.end());
  waiting_.push_back(path);
  std::vector<FramePair> given;
  std::vector<FramePair> open;
  for (FramePair& pair : PairFolderFrames(waiting_, roles_)) {
    (pair.partnerMissing ? open : given).push_back(std::move(pair));
  }
  // Every file not in an open pair is named by a given one (a failed pair
  // of duplicates names them all in its message): only open ones wait on.
  std::vector<std::string> still;
  for (const std::string& file : waiting_) {
    if (std::any_of(open.begin(), open.end(), [&](const FramePair& p) { return Names(p, file); })) {
      still.push_back(file);
    }
  }
  waiting_ = std::move(still);
  while (waiting_.size() > maxWaiting_) {
    const std::string oldest = waiting_.front();
    waiting_.erase(waiting_.begin());
    const auto pair = std::find_if(open.begin(), open.end(),
                                   [&](const FramePair& p) { return Names(p, oldest); });
    if (pair != open.end()) given.push_back(*pair);
  }
  return given;
}

std::vector<FramePair> LivePairing::Finish() {
  std::vector<FramePair> pairs = PairFolderFrames(waiting_, roles_);
  waiting_.clear();
  return pairs;
}

}  // namespace tarnel_app
