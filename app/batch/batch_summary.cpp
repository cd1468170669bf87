// SPDX-License-Identifier: MIT
#include "batch/batch_summary.h"

#include <cstdio>

#include "report/record.h"

namespace tarnel_app {
namespace {

// No pairs means no rate, which is not the same as a rate of 0. The casts keep the fraction: 1 of
// 4 is 0.25, where integer division would give 0.
std::optional<double> Rate(int count, int total) {
  if (total == 0) return std::nullopt;
  return static_cast<double>(count) / static_cast<double>(total);
}

// An absent rate becomes null, so the key is there in every summary.
OrderedJson RateJson(const std::optional<double>& rate) {
  return rate ? OrderedJson(*rate) : OrderedJson(nullptr);
}

// The counts stand beside the percentage because a rate from few pairs says little: 1 of 4 gives "
// 25.00 % (1 of 4)".
std::string RateText(const std::optional<double>& rate, int count, int total) {
  char text[64];
  if (!rate) {
    std::snprintf(text, sizeof text, "    -   (no pairs)");
  } else {
    std::snprintf(text, sizeof text, "%6.2f %% (%d of %d)", *rate * 100.0, count, total);
  }
  return text;
}

}  // namespace

std::optional<double> SetRates::Apcer() const { return Rate(fakeAccepted, fakeTotal); }
std::optional<double> SetRates::Bpcer() const { return Rate(liveRejected, liveTotal); }

BatchSummary::BatchSummary(bool excludeFlagged,
                           const std::array<ThresholdSet, kThresholdSetCount>& thresholdSets)
    : excludeFlagged_(excludeFlagged), thresholdSets_(thresholdSets) {}

// The first number is pairs_, the pairs added so far with the failed ones among them. given_ is 0
// until SetInterrupted, so the text has a meaning only once Interrupted() is true.
std::string BatchSummary::InterruptedText() const {
  return "interrupted after " + std::to_string(pairs_) + " of " + std::to_string(given_) + " pairs";
}

// Each early return ends the counting for one kind of pair: unlabelled pairs stop before the live
// and fake counts, excluded ones before the rates. The order matters, as live_ and fake_ are to
// include the excluded pairs. With 10 fake pairs, 2 of them flagged and excluded, fake_ is 10 and
// each set's fakeTotal is 8.
void BatchSummary::AddMeasured(PairLabel label, const std::string& species,
                               const PairMeasurements& pair) {
  ++pairs_;
  const bool flagged = !pair.warnings.empty();
  // Counted before the label is looked at, so flagged_ includes unlabelled pairs and can exceed
  // excludedFlagged_.
  if (flagged) ++flagged_;
  if (label == PairLabel::none) {
    ++unlabelled_;
    return;
  }
  (label == PairLabel::live ? live_ : fake_) += 1;
  // Leaving before species_ is touched means that a species whose pairs were all excluded gets no
  // entry in the report.
  if (flagged && excludeFlagged_) {
    ++excludedFlagged_;
    if (label == PairLabel::fake && pair.verdict.accepted) ++excludedFakeAccepted_;
    return;
  }
  const std::array<Verdict, kThresholdSetCount>& verdicts = pair.verdictBySet;
  // Stays null for a live pair; the loop follows it in the fake branch alone.
  std::array<SetRates, kThresholdSetCount>* bySpecies = nullptr;
  if (label == PairLabel::fake)
    bySpecies = &species_[species.empty() ? kUnspecifiedSpecies : species];
  for (std::size_t set = 0; set < sets_.size(); ++set) {
    SetRates& rates = sets_[set];
    const bool accepted = verdicts[set].accepted;
    if (label == PairLabel::live) {
      ++rates.liveTotal;
      if (!accepted) ++rates.liveRejected;
    } else {
      ++rates.fakeTotal;
      if (accepted) ++rates.fakeAccepted;
      // The same fake pair goes into the pooled rates and into its species' own, so the species'
      // totals add up to the pooled one. With gelatin accepted 1 of 2 and silicone 0 of 3, the
      // pooled rate is 1 of 5, 20 %, while gelatin's is 50 %.
      SetRates& own = (*bySpecies)[set];
      ++own.fakeTotal;
      if (accepted) ++own.fakeAccepted;
    }
  }
}

OrderedJson BatchSummary::Json() const {
  OrderedJson summary;
  summary["complete"] = !interrupted_;
  // These two keys appear in an interrupted summary only; "complete" is there in both cases.
  if (interrupted_) {
    summary["interrupted"] = InterruptedText();
    summary["pairs_given"] = given_;
  }
  summary["pairs"] = pairs_;
  // "ok" means measured, whatever the verdict, and includes unlabelled and excluded pairs.
  summary["ok"] = pairs_ - failed_;
  summary["failed"] = failed_;
  summary["live_pairs"] = live_;
  summary["fake_pairs"] = fake_;
  summary["unlabelled_pairs"] = unlabelled_;
  summary["flagged"] = flagged_;
  summary["excluded_flagged"] = excludedFlagged_;
  summary["excluded_fake_accepted"] = excludedFakeAccepted_;
  summary["accepted_means"] = "verdict code 0xFFFFFFFF (both tests passed)";
  summary["threshold_sets_share_limits"] = ThresholdSetsShareLimits(thresholdSets_);
  OrderedJson sets = OrderedJson::array();
  for (std::size_t set = 0; set < sets_.size(); ++set) {
    const SetRates& rates = sets_[set];
    OrderedJson entry;
    entry["threshold_set"] = set;
    entry["fake_total"] = rates.fakeTotal;
    entry["fake_accepted"] = rates.fakeAccepted;
    entry["apcer_pooled"] = RateJson(rates.Apcer());
    OrderedJson species = OrderedJson::array();
    // The map is sorted by name, so the order does not depend on which species came first. An
    // entry is created just before its first pair is counted in every set, so its total is at
    // least 1 and its rate is not null.
    for (const auto& [name, own] : species_) {
      OrderedJson one;
      one["species"] = name;
      one["fake_total"] = own[set].fakeTotal;
      one["fake_accepted"] = own[set].fakeAccepted;
      one["apcer"] = RateJson(own[set].Apcer());
      species.push_back(one);
    }
    entry["apcer_by_species"] = species;
    entry["live_total"] = rates.liveTotal;
    entry["live_rejected"] = rates.liveRejected;
    entry["bpcer"] = RateJson(rates.Bpcer());
    sets.push_back(entry);
  }
  summary["sets"] = sets;
  return summary;
}

std::string BatchSummary::Text() const {
  char line[256];
  std::snprintf(line, sizeof line,
                "summary: %d pair%s, %d measured, %d failed; %d live, %d fake, %d unlabelled\n",
                pairs_, pairs_ == 1 ? "" : "s", pairs_ - failed_, failed_, live_, fake_,
                unlabelled_);
  std::string text = line;
  if (interrupted_) text += InterruptedText() + ": the rows and rates cover those pairs only\n";
  const int measured = pairs_ - failed_;
  if (excludeFlagged_) {
    std::snprintf(line, sizeof line,
                  "flagged: %d of %d measured pairs with warnings, %d labelled ones left out of "
                  "the rates, %d of them fake pairs the verdict accepted\n",
                  flagged_, measured, excludedFlagged_, excludedFakeAccepted_);
  } else {
    std::snprintf(line, sizeof line,
                  "flagged: %d of %d measured pairs with warnings, kept in the rates "
                  "(--exclude-flagged leaves them out)\n",
                  flagged_, measured);
  }
  text += line;
  text += "accepted = verdict code 0xFFFFFFFF (both tests passed), anything else rejected\n";
  const ThresholdSet& limits = thresholdSets_[0];
  // Equal limits give equal verdicts, so set 0 can speak for all: its limits are printed, its row
  // is named "all", and the loop below ends after it. Json() still writes every set.
  const bool shared = ThresholdSetsShareLimits(thresholdSets_);
  if (shared) {
    text += "the three threshold sets share their limits (lower/upper up to " +
            FloatText(limits.lowerRatioMax) + ", middle/upper " + FloatText(limits.middleRatioMin) +
            " to " + FloatText(limits.middleRatioMax) + "): one verdict, one set of rates\n";
  }
  text += "set  APCER pooled (fake accepted)  BPCER (live rejected)\n";
  for (std::size_t set = 0; set < sets_.size(); ++set) {
    const SetRates& r = sets_[set];
    std::snprintf(line, sizeof line, "%-3s  %-29s  %s\n",
                  shared ? "all" : std::to_string(set).c_str(),
                  RateText(r.Apcer(), r.fakeAccepted, r.fakeTotal).c_str(),
                  RateText(r.Bpcer(), r.liveRejected, r.liveTotal).c_str());
    text += line;
    for (const auto& [name, own] : species_) {
      const SetRates& o = own[set];
      std::snprintf(line, sizeof line, "       APCER %s: %s\n", Utf8Text(name).c_str(),
                    RateText(o.Apcer(), o.fakeAccepted, o.fakeTotal).c_str());
      text += line;
    }
    if (shared) break;
  }
  // With a single species the pooled rate is that species' own, and the note would add nothing.
  if (species_.size() > 1) {
    text +=
        "APCER pooled puts all species together; each species' APCER is its own, and the "
        "most successful species' is the system's\n";
  }
  return text;
}

}  // namespace tarnel_app
