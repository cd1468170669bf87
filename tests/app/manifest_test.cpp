// SPDX-License-Identifier: MIT
// Manifest text as CSV: quoted fields across lines, and the pair list a
// batch writes read back as the same pairs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_input.h"
#include "batch/batch_row.h"
#include "report/record.h"

namespace tarnel_app {
namespace {

// Feeds CSV text to ParseManifest and checks how quoted fields, line ends and broken rows come out
// as items. The last test closes the loop, turning an item into CSV through a Record and parsing
// it again.
TEST(Manifest, AQuotedFieldHoldsLineBreaksAndTheRowIsNamedByItsFirstLine) {
  const std::vector<BatchItem> items = ParseManifest(
      "\"two\nlines.raw\",p.raw,live\r\n\"cr\r\nlf.raw\",q.raw\r\nbad\r\n", "m.csv", "", {});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].reference, "two\nlines.raw");
  EXPECT_EQ(items[0].label, PairLabel::live);
  EXPECT_EQ(items[1].reference, "cr\r\nlf.raw");
  EXPECT_EQ(items[1].probe, "q.raw");  // the line end's \r is no part of the field
  EXPECT_EQ(items[2].inputError, "m.csv line 5: expected reference,probe[,label]");
}

TEST(Manifest, AQuoteNeverClosedFailsItsLineOnlyAndTheRestIsRead) {
  const std::vector<BatchItem> items =
      ParseManifest("a.raw,b.raw\n\"open.raw,b.raw\nc.raw,d.raw\ne.raw,f.raw\n", "m.csv", "", {});
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].inputError, "m.csv line 2: a quoted field is never closed");
  EXPECT_EQ(items[2].reference, "c.raw");
  EXPECT_EQ(items[3].probe, "f.raw");
  EXPECT_TRUE(items[3].inputError.empty());
}

TEST(Manifest, APairListWrittenAsCsvReadsBackAsTheSamePairs) {
  BatchItem item;
  item.index = 1;
  // Outer blanks, a comma, quotes, a line break and '#' would be lost or misread if written
  // without quoting.
  item.reference = " lead, \"quoted\"\nand #more.raw";
  item.probe = "\tprobe.raw ";
  item.label = PairLabel::fake;
  item.species = "soft gelatin";
  item.subject = "subject 7 ";
  const Record record = PairListRecord(item);
  const std::vector<BatchItem> back =
      ParseManifest(CsvHeader(record) + CsvRow(record), "pairs.csv", "", {});
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].inputError, "");
  EXPECT_EQ(back[0].reference, item.reference);
  EXPECT_EQ(back[0].probe, item.probe);
  EXPECT_EQ(back[0].label, item.label);
  EXPECT_EQ(back[0].species, item.species);
  EXPECT_EQ(back[0].subject, item.subject);
}

}  // namespace
}  // namespace tarnel_app
