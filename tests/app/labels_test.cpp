// SPDX-License-Identifier: MIT
// Labels that cannot drift: the label words, one spelling per species, the
// folder layout and its conflicts, manifest headers with named columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_input.h"
#include "batch/folder_layout.h"
#include "batch/manifest_columns.h"
#include "batch/pair_labels.h"
#include "common/errors.h"

namespace tarnel_app {
namespace {

// Checks how a pair gets its label, species, subject and attributes from three sources: a label
// text, the folders above a file, and the columns of a manifest. Bad label text makes the parser
// return false, and a folder conflict is returned as an error text. A bad manifest row stays in
// the list with its inputError set, while a bad option or header throws. Species are compared in
// one normalized spelling, whichever source they come from.
TEST(PairLabels, TheStandardsWordsStandBesideLiveAndFake) {
  struct Case {
    const char* text;
    bool taken;
    PairLabel label;
    const char* species;
  };
  // Case does not matter, and a species is trimmed with its inner runs of spaces reduced to one,
  // so "FAKE:  Silicone   Mould " gives "silicone mould". Separators inside a species, an empty
  // species, and a species after a live label are refused.
  const Case cases[] = {
      {"live", true, PairLabel::live, ""},
      {"Bona Fide", true, PairLabel::live, ""},
      {"bona_fide presentation", true, PairLabel::live, ""},
      {"bonafide", true, PairLabel::live, ""},
      {"attack", true, PairLabel::fake, ""},
      {"Attack Presentation: Gelatin ", true, PairLabel::fake, "gelatin"},
      {"FAKE:  Silicone   Mould ", true, PairLabel::fake, "silicone mould"},
      {"fake:silicone;fake:gel", false, PairLabel::none, ""},  // one pair, one species
      {"fake:a,b", false, PairLabel::none, ""},
      {"fake:", false, PairLabel::none, ""},
      {"live:gelatin", false, PairLabel::none, ""},
      {"bona fide:gelatin", false, PairLabel::none, ""},
      {"genuine", false, PairLabel::none, ""},
      {"", false, PairLabel::none, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PairLabel label = PairLabel::none;
    std::string species;
    ASSERT_EQ(ParsePairLabel(c.text, label, species), c.taken);
    // For refused text only the return value is checked; label and species are not looked at.
    if (!c.taken) continue;
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(species, c.species);
  }
}

TEST(PairLabels, MergedSpellingsAreNamedOnceEach) {
  // Each entry pairs the normalized species with the spelling as written. Gelatin has three
  // distinct spellings, the trailing space counting as a difference, and the repeated 'Gelatin' is
  // listed once. Latex and print have one spelling each and get no note, even though "Print"
  // differs from its normalized form.
  const std::vector<std::string> notes = MergedSpeciesNotes({{"gelatin", "Gelatin"},
                                                             {"gelatin", "gelatin"},
                                                             {"gelatin", "Gelatin"},
                                                             {"latex", "latex"},
                                                             {"gelatin", "GELATIN "},
                                                             {"print", "Print"}});
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "species 'GELATIN ', 'Gelatin', 'gelatin' are counted as one: gelatin");
}

// Folders are given from the outermost to the innermost, without the file name.
FolderFacts Facts(const std::string& layout, const std::vector<std::string>& folders) {
  return ReadFolderFacts(ParseFolderLayout("--layout", layout), folders);
}

TEST(FolderLayout, TheDefaultFindsTheLabelAnywhereAndTheSpeciesBelowAnAttack) {
  // "campaign" above the label and "s1" below the species are passed over; only the folder right
  // after the attack label is taken as the species.
  const FolderFacts fake = Facts(kDefaultFolderLayout, {"campaign", "Fake", "Gelatin", "s1"});
  EXPECT_EQ(fake.label, PairLabel::fake);
  EXPECT_EQ(fake.species, "gelatin");
  EXPECT_EQ(fake.speciesWritten, "Gelatin");
  EXPECT_EQ(fake.error, "");
  const FolderFacts live = Facts(kDefaultFolderLayout, {"bona fide", "s7"});
  EXPECT_EQ(live.label, PairLabel::live);
  EXPECT_EQ(live.species, "");  // a bona fide pair has no species folder
  EXPECT_EQ(Facts(kDefaultFolderLayout, {"misc"}).label, PairLabel::none);
  EXPECT_EQ(Facts(kDefaultFolderLayout, {"fake"}).species, "");  // unspecified
  // "silicone" already stands as the species when "live" turns up as a second label further down;
  // the search goes on past the first label, so the contradiction is found.
  EXPECT_EQ(Facts(kDefaultFolderLayout, {"fake", "silicone", "live", "attempt2"}).error,
            "the folders 'fake' and 'live' on fake/silicone/live/attempt2 contradict each other "
            "(fake and live)");
}

TEST(FolderLayout, AStatedLayoutGivesSubjectsAndAttributesAndNamesEachConflict) {
  // {finger} is not one of the built-in roles, so it becomes an attribute under its own name. The
  // closing "..." accepts further folders, here "x", or none at all.
  const std::string layout = "{label}/{species}/{subject}/{finger}/...";
  const FolderFacts fake = Facts(layout, {"attack", "Silicone", "subject104", "left-index", "x"});
  EXPECT_EQ(fake.label, PairLabel::fake);
  EXPECT_EQ(fake.species, "silicone");
  EXPECT_EQ(fake.subject, "subject104");
  ASSERT_EQ(fake.attributes.size(), 1u);
  EXPECT_EQ(fake.attributes[0], (std::pair<std::string, std::string>{"finger", "left-index"}));
  // A live path has no species folder, so the {species} level is skipped: the second folder is the
  // subject and the third the finger.
  const FolderFacts live = Facts(layout, {"live", "subject104", "right-thumb"});
  EXPECT_EQ(live.subject, "subject104");
  EXPECT_EQ(live.attributes[0].second, "right-thumb");
  struct Conflict {
    std::string layout;
    std::vector<std::string> folders;
    std::string error;
  };
  // In order: a folder that is no label word where {label} stands, a folder left over in a layout
  // without a closing "...", and a fixed name that does not match.
  const Conflict conflicts[] = {
      {"{label}/{subject}",
       {"subject104", "fake"},
       "the folders subject104/fake do not fit the layout {label}/{subject}: folder 'subject104' "
       "where the layout has {label}: not live, fake, bona fide or attack"},
      {"{label}/{subject}",
       {"fake", "s1", "extra"},
       "the folders fake/s1/extra do not fit the layout {label}/{subject}: folder 'extra' past "
       "the end of the layout"},
      {"site-a/{label}/...",
       {"site-b", "live"},
       "the folders site-b/live do not fit the layout site-a/{label}/...: folder 'site-b' where "
       "the layout has 'site-a'"},
  };
  for (const Conflict& c : conflicts) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(Facts(c.layout, c.folders).error, c.error);
  }
}

TEST(FolderLayout, BadTemplatesAreRefusedNamingTheOption) {
  // In order: an empty level, "..." in the middle, a repeated role, a species without a label, a
  // space in a name, text joined to a placeholder, and "..." at the start.
  for (const char* bad : {"{label}//{species}", "{label}/.../{subject}", "{label}/{label}",
                          "{species}/...", "{lab el}", "x{label}", ".../{subject}"}) {
    SCOPED_TRACE(bad);
    try {
      ParseFolderLayout("--layout", bad);
      ADD_FAILURE() << "taken";
    } catch (const UsageError& error) {
      // rfind from position 0 can match only at the start, so this requires the message to begin
      // with the option and the template.
      EXPECT_EQ(std::string(error.what()).rfind(std::string("--layout '") + bad + "': ", 0), 0u);
    }
  }
}

TEST(ManifestColumns, NamedColumnsAreKeptAsAttributesAndTheOldFormStillReads) {
  BatchInputOptions options;
  // Columns are found by name in any order and any case. Those without a role become attributes
  // named "attr_" plus the lower-case header, and relative paths are joined to "/data".
  const std::vector<BatchItem> items = ParseManifest(
      "Subject,Probe,Reference,Label,Species,Finger,Session\n"
      "s1,p1.raw,r1.raw,attack,Gelatin,left index,2\n"
      "s2,p2.raw,r2.raw,bona fide,,right thumb,1\n"
      "s3,p3.raw,r3.raw,fake:latex,gelatin,x,1\n"
      "s4,p4.raw,r4.raw,live,latex,x,1\n"
      "s5,p5.raw,r5.raw,fake\n",
      "m.csv", "/data", options);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].reference, "/data/r1.raw");
  EXPECT_EQ(items[0].label, PairLabel::fake);
  EXPECT_EQ(items[0].species, "gelatin");
  EXPECT_EQ(items[0].subject, "s1");
  EXPECT_EQ(items[0].attributes,
            (Attributes{{"attr_finger", "left index"}, {"attr_session", "2"}}));
  EXPECT_EQ(items[1].label, PairLabel::live);
  EXPECT_EQ(items[1].inputError, "");
  EXPECT_EQ(items[2].inputError,
            "m.csv line 4: the label names species 'latex', the species column 'gelatin'");
  EXPECT_EQ(items[3].inputError, "m.csv line 5: species 'latex' given for a bona fide pair");
  EXPECT_EQ(items[4].inputError, "m.csv line 6: 4 fields where the header has 7");

  // The first row is no header, so it is read as data in the order reference, probe, label. A
  // missing label means none and is no error.
  const std::vector<BatchItem> old =
      ParseManifest("a.raw,b.raw,fake:Print\nc.raw,d.raw\n", "old.csv", "", options);
  ASSERT_EQ(old.size(), 2u);
  EXPECT_EQ(old[0].species, "print");
  EXPECT_EQ(old[1].label, PairLabel::none);
  EXPECT_EQ(old[1].inputError, "");
}

TEST(ManifestColumns, AMappingNamesTheRolesOfAnotherHeader) {
  BatchInputOptions options;
  // Each entry is role=column. The subject is not mapped and is still found under its usual name.
  options.columns = ParseColumnMapping("--columns", "reference=enrol,probe=verify,label=class");
  const std::vector<BatchItem> items = ParseManifest(
      "enrol,verify,class,subject\nr.raw,p.raw,attack:print,s9\n", "m.csv", "", options);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].species, "print");
  EXPECT_EQ(items[0].subject, "s9");
  // With the mapping in force the header must have the mapped names; the usual "reference" and
  // "probe" do not stand in for them.
  EXPECT_THROW(ParseManifest("reference,probe\nr.raw,p.raw\n", "m.csv", "", options), InputError);
  EXPECT_THROW(ParseColumnMapping("--columns", "finger=x"), UsageError);
  // The two finger columns differ only in case and would give the same attribute, so the header is
  // refused even with no rows below it.
  EXPECT_THROW(ParseManifest("reference,probe,Finger,finger\n", "m.csv", "", BatchInputOptions{}),
               InputError);
}

TEST(ManifestColumns, APairListedTwiceIsFlaggedOnItsSecondRow) {
  // "./a.raw" and "a.raw" name the same file under "/x", so the third row repeats the first. The
  // note goes on the later row and counts pairs from 1.
  std::vector<BatchItem> items =
      ParseManifest("a.raw,b.raw,live\nc.raw,d.raw,live\n./a.raw,b.raw,live\n", "m.csv", "/x", {});
  MarkDuplicatePairs(items);
  EXPECT_TRUE(items[0].notes.empty());
  ASSERT_EQ(items[2].notes.size(), 1u);
  EXPECT_EQ(items[2].notes[0].code, "duplicate_pair");
  EXPECT_EQ(items[2].notes[0].text, "the same reference and probe as pair 1");
}

}  // namespace
}  // namespace tarnel_app
