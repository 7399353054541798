// The one version comparison both programs use: plain text order.
#include <gtest/gtest.h>

#include "pelmar/VersionText.h"

namespace {

struct Order {
  const char* a;
  const char* b;
  bool aBeforeB;
};

TEST(VersionText, ComparesAsTextNotAsNumbers) {
  const Order cases[] = {
      {"1.2.3", "1.2.4", true},      {"1.4.009", "1.4.010", true},  // equal widths: numeric order
      {"1.4.010", "1.4.009", false}, {"1.10.0", "1.9.0", true},     // text order, not numeric
      {"1.2.10", "1.2.9", true},     {"10.0.0", "9.0.0", true},    {"1.9.005", "1.10.001", false},
      {"1.9.0", "1.10.0", false},    {"1.2.3", "1.2.3", false},   // equal is not less
      {"", "1.2.3", true},           {"1.2.3", "", false},        // missing version is oldest
      {"1.2", "1.2.0", true},                                     // proper beginning first
      {"1.2.3", "1.2.3r", true},     {"1.2.3R", "1.2.3r", true},  // case-sensitive code units
      {"1.3.001", "1.3.001i", true},
  };
  for (const Order& c : cases) {
    EXPECT_EQ(pelmar::versionLess(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.aBeforeB)
        << c.a << " < " << c.b;
  }
}

TEST(VersionText, FieldsAreSplitAtPointsKeepingEmptyParts) {
  EXPECT_TRUE(pelmar::hasThreeFields("1.4.012"));
  EXPECT_TRUE(pelmar::hasThreeFields("1..2"));  // empty middle field still counts
  EXPECT_FALSE(pelmar::hasThreeFields("1.4"));
  EXPECT_FALSE(pelmar::hasThreeFields("1.4.0.1"));
  EXPECT_FALSE(pelmar::hasThreeFields(""));
  EXPECT_FALSE(pelmar::hasThreeFields("1.2.3."));

  EXPECT_EQ(pelmar::versionField("1.4.012", 1), "4");
  EXPECT_EQ(pelmar::versionField("1.10.0", 1), "10");
  EXPECT_EQ(pelmar::versionField("1", 1), "");  // no field, no read past the end
  EXPECT_EQ(pelmar::versionField("1.2.3", -1), "");
  // Minor fields compare by the same rule: 10 before 9, so 1.10.0 -> 1.9.5 is a new series.
  EXPECT_TRUE(
      pelmar::versionLess(pelmar::versionField("1.10.0", 1), pelmar::versionField("1.9.5", 1)));
}

// Version texts from outside name folders: only digits in three fields, and one release marker.
TEST(VersionText, OnlyPlainVersionNamesAreFolderNames) {
  const struct {
    const char* text;
    bool plain;
  } cases[] = {
      {"1.4.012", true},   {"1.4.012r", true},  {"1.3.001i", true}, {"10.0.0", true},
      {"..", false},       {".", false},        {"...", false},     {"1..2", false},
      {"1.4.", false},     {".4.1", false},     {"1.4./x", false},  {"1.4.0/..", false},
      {"1.4.0\\x", false}, {"../1.4.0", false}, {"1.4.0ri", false}, {"1.4.0 ", false},
      {"1.x.0", false},    {"", false},         {"r", false},       {"1.4.0.1", false},
      {"1.4.١", false},  // an Arabic-Indic digit is no ASCII digit
  };
  for (const auto& c : cases)
    EXPECT_EQ(pelmar::isPlainVersionName(QString::fromUtf8(c.text)), c.plain) << c.text;
}

// A version itself carries no release marker.
TEST(VersionText, VersionNamesAreThreeDigitFields) {
  const struct {
    const char* text;
    bool version;
  } cases[] = {
      {"1.4.012", true},    {"10.0.0", true},     {"1.4.003i", false}, {"1.4.003r", false},
      {"1.4.003ir", false}, {"1.4.003ri", false}, {"1..2", false},     {"..", false},
      {"1.4", false},       {"1.4.0.1", false},   {"", false},         {"1.4.0/", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pelmar::isVersionName(QString::fromUtf8(c.text)), c.version) << c.text;
}

TEST(VersionText, KindLettersAreRemovedFromFolderNames) {
  EXPECT_EQ(pelmar::stripKindLetters("1.4.001r"), "1.4.001");
  EXPECT_EQ(pelmar::stripKindLetters("1.3.001i"), "1.3.001");
  EXPECT_EQ(pelmar::stripKindLetters("1.4.012"), "1.4.012");
}

}  // namespace
