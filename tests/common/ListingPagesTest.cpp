// Paging rules of bucket listings, away from any service: key order, the next page's marker,
// common prefixes that a service sends on two pages.
#include <gtest/gtest.h>

#include "pelmar/ListingPages.h"

using pelmar::ListObjectsResult;
using pelmar::ObjectSummary;

namespace {

// Builds a string from one code point. Above U+FFFF that is a surrogate pair, two QChars, which is
// what sets UTF-16 order and UTF-8 order apart in the cases below.
QString ucs4(char32_t c) { return QString::fromUcs4(&c, 1); }

TEST(ListingPages, KeysOrderByTheirUtf8Bytes) {
  struct Case {
    QString a, b;
    bool aFirst;
  };
  const Case cases[] = {
      {"a", "b", true},
      {"a", "a", false},
      {"a", "ab", true},  // a proper beginning first
      {"B", "a", true},   // case-sensitive
      {"", "a", true},
      // Where UTF-16 code units and UTF-8 bytes disagree: above U+FFFF against U+E000..U+FFFF.
      {ucs4(0xE000), ucs4(0x1F600), true},
      {ucs4(0xFFFD), ucs4(0x10000), true},
      {ucs4(0x1F600), ucs4(0xE000), false},
      {"x/" + ucs4(0xFFFF), "x/" + ucs4(0x10FFFF), true},
      // Below the surrogates both orders agree.
      {ucs4(0x7FF), ucs4(0x800), true},
      {ucs4(0xD7FF), ucs4(0x10000), true},
  };
  for (const Case& c : cases) {
    // The equal pair expects false, so keyLess has to be a strict order; a "less or equal"
    // comparison would fail here.
    EXPECT_EQ(pelmar::keyLess(c.a, c.b), c.aFirst)
        << c.a.toStdString() << " < " << c.b.toStdString();
  }
}

// By default the page is truncated and names no next marker, the case in which nextPageMarker has
// to work the marker out from the names on the page.
ListObjectsResult page(const QStringList& keys, const QStringList& prefixes,
                       const QString& nextMarker = QString(), bool truncated = true) {
  ListObjectsResult r;
  for (const QString& k : keys) r.objects.append(ObjectSummary{k, 1, QString(), QString()});
  r.commonPrefixes = prefixes;
  r.nextMarker = nextMarker;
  r.truncated = truncated;
  return r;
}

TEST(ListingPages, TheNextPageStartsAtNextMarkerElseAtTheGreatestNameOfThePage) {
  struct Case {
    const char* what;
    ListObjectsResult page;
    QString marker;
  };
  // In the byte order case U+1F600 starts with byte F0 and U+E000 with EE, so the key is the
  // greater name. Comparing UTF-16 units, D83D against E000, would pick the common prefix instead.
  const Case cases[] = {
      {"NextMarker given", page({"p/a", "p/b"}, {}, "p/b"), "p/b"},
      {"NextMarker wins over the names", page({"p/a"}, {"p/z/"}, "p/q"), "p/q"},
      {"no delimiter, no NextMarker: the last key", page({"p/a", "p/b"}, {}), "p/b"},
      {"a common prefix after the last key", page({"p/a"}, {"p/b/"}), "p/b/"},
      {"a key after the last common prefix", page({"p/c"}, {"p/b/"}), "p/c"},
      {"only common prefixes", page({}, {"p/a/", "p/b/"}), "p/b/"},
      {"byte order decides", page({"p/" + ucs4(0x1F600)}, {"p/" + ucs4(0xE000) + "/"}),
       "p/" + ucs4(0x1F600)},
      {"an empty page names nothing", page({}, {}), QString()},
  };
  for (const Case& c : cases) EXPECT_EQ(pelmar::nextPageMarker(c.page), c.marker) << c.what;
}

TEST(ListingPages, ACommonPrefixRepeatedByALaterPageIsKeptOnceWhereItFirstCame) {
  // One ListingPages takes all three pages in turn: add() hands back the page without the prefixes
  // that earlier pages brought, and result() holds the sum.
  pelmar::ListingPages pages;
  const ListObjectsResult first = pages.add(page({"p/top"}, {"p/a/", "p/b/"}, "p/b/x"));
  EXPECT_EQ(first.commonPrefixes, QStringList({"p/a/", "p/b/"}));
  ASSERT_EQ(first.objects.size(), 1);

  // The marker "p/b/x" lies inside folder "p/b/", so the keys left there bring the same prefix
  // again. Only "p/c/" is new.
  const ListObjectsResult second = pages.add(page({}, {"p/b/", "p/c/"}, "p/c/x"));
  EXPECT_EQ(second.commonPrefixes, QStringList({"p/c/"}));

  const ListObjectsResult third = pages.add(page({"p/z"}, {"p/c/"}, QString(), false));
  EXPECT_TRUE(third.commonPrefixes.isEmpty());
  ASSERT_EQ(third.objects.size(), 1);

  const ListObjectsResult& all = pages.result();
  EXPECT_EQ(all.pages, 3);
  EXPECT_EQ(all.commonPrefixes, QStringList({"p/a/", "p/b/", "p/c/"}));
  ASSERT_EQ(all.objects.size(), 2);
  EXPECT_EQ(all.objects[0].key, "p/top");
  EXPECT_EQ(all.objects[1].key, "p/z");
  // The first two pages were truncated and the last was not; the sum follows the last one.
  EXPECT_FALSE(all.truncated);
}

TEST(ListingPages, PagesAreReportedInTheProgramsLineFormatObjectsFirst) {
  ListObjectsResult p = page({}, {"PELMAR/testEnvironment/1.4.001r/"});
  // The fourth field, "E", does not appear in the expected line.
  p.objects.append(
      ObjectSummary{"PELMAR/testEnvironment/notes.txt", 16, "2026-01-02T03:04:05.000Z", "E"});
  EXPECT_EQ(pelmar::listingPageLines(p),
            QStringList({"object,name:PELMAR/testEnvironment/notes.txt,size:16,lastmodify "
                         "time:2026-01-02T03:04:05.000Z",
                         "commonPrefix,name:PELMAR/testEnvironment/1.4.001r/"}));
}

}  // namespace
