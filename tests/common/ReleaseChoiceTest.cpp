// The release both programs choose from the folders of a bucket listing.
#include <gtest/gtest.h>

#include "pelmar/ReleaseChoice.h"

namespace {

const QString kPrefix = QStringLiteral("PELMAR/testEnvironment/");

QStringList folders(const QStringList& names) {
  QStringList keys;
  for (const QString& n : names) keys << kPrefix + n + "/";
  return keys;
}

struct Case {
  const char* what;
  QStringList names;                 // in listing order
  std::optional<QString> installed;  // given by the in-app check only
  QString version;
  QString baseFolder;
  std::optional<bool> askUser;
};

TEST(ReleaseChoice, TheLastReleaseFolderInListingOrderWithItsBaseFolder) {
  const std::nullopt_t updater = std::nullopt;
  const Case cases[] = {
      {"offered release and its base",
       {"1.4.001r", "1.4.012r"},
       updater,
       "1.4.012",
       "1.4.001r",
       true},
      {"forced release", {"1.2.005r", "1.3.002i"}, updater, "1.3.002", "", false},
      {"listing order, not the highest version",
       {"1.4.012r", "1.4.003r"},
       updater,
       "1.4.003",
       "",
       true},
      {"the last folder with 001 is the base",
       {"1.2.001r", "1.3.001i", "1.3.004r"},
       updater,
       "1.3.004",
       "1.3.001i",
       true},
      {"001 anywhere in the name", {"1.001.5r"}, updater, "1.001.5", "1.001.5r", true},
      {"d/ folders and help folders are no releases",
       {"1.4.012r", "1.4.013d", "MN_9", "1.4.2MNr"},
       updater,
       "1.4.012",
       "",
       true},
      {"no kind letter: askUser unset", {"1.4.012"}, updater, "1.4.012", "", std::nullopt},
      {"every r removed", {"1.4.0r1r"}, updater, "1.4.01", "", true},
      {"r before i: every i stays", {"1.4.0ir"}, updater, "1.4.0i", "", true},
      {"no release folder", {"MN_7", "1.3.002d"}, updater, "", "", std::nullopt},
      {"empty listing", {}, updater, "", "", std::nullopt},
      // The updater never moves to the base release; the in-app check does.
      {"updater: an old installation still takes the latest",
       {"1.2.001r", "1.3.001r", "1.3.004r"},
       updater,
       "1.3.004",
       "1.3.001r",
       true},
      {"in-app: below the base, the base release",
       {"1.2.001r", "1.3.001r", "1.3.004r"},
       QString("1.2.003"),
       "1.3.001",
       "1.3.001r",
       true},
      {"in-app: at the base, the latest",
       {"1.2.001r", "1.3.001r", "1.3.004r"},
       QString("1.3.001"),
       "1.3.004",
       "1.3.001r",
       true},
      {"in-app: the base's kind decides",
       {"1.3.001i", "1.3.004r"},
       QString("1.2.9"),
       "1.3.001",
       "1.3.001i",
       false},
      {"in-app: nothing installed is below any base",
       {"1.3.001r", "1.3.004r"},
       QString(),
       "1.3.001",
       "1.3.001r",
       true},
      {"in-app: text order, 1.10 below 1.9",
       {"1.10.001r", "1.10.004r"},
       QString("1.9.000"),
       "1.10.004",
       "1.10.001r",
       true},
      {"in-app: no base folder", {"1.3.004r"}, QString("1.0.0"), "1.3.004", "", true},
  };
  for (const Case& c : cases) {
    const pelmar::ReleaseChoice choice =
        pelmar::chooseRelease(folders(c.names), kPrefix, c.installed);
    EXPECT_EQ(choice.version, c.version) << c.what;
    EXPECT_EQ(choice.baseFolder, c.baseFolder) << c.what;
    EXPECT_EQ(choice.askUser, c.askUser) << c.what;
  }
}

}  // namespace
