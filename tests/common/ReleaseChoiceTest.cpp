// The release both programs choose from the folders of a bucket listing.
#include <gtest/gtest.h>

#include "pelmar/ReleaseChoice.h"

namespace {

const QString kPrefix = QStringLiteral("PELMAR/testEnvironment/");

// Turns names into listing keys: "1.4.001r" becomes "PELMAR/testEnvironment/1.4.001r/".
QStringList folders(const QStringList& names) {
  QStringList keys;
  for (const QString& n : names) keys << kPrefix + n + "/";
  return keys;
}

struct Case {
  const char* what;
  QStringList names;                 // in listing order
  // Unset and empty differ: unset is the updater, which takes the latest release, while an empty
  // string is the in-app check with nothing installed, which counts as below any base.
  std::optional<QString> installed;  // given by the in-app check only
  QString version;
  QString baseFolder;
  // True comes from a final "r", false from a final "i"; it stays unset when the chosen folder has
  // neither or nothing is chosen.
  std::optional<bool> askUser;
};

// The latest is the last folder in listing order that is neither a "d" folder nor one with "MN" in
// its name, and its final letter is dropped for the version. The base is the last release folder
// with "001" in its name. For 1.2.001r, 1.3.001i, 1.3.004r that gives version 1.3.004 and base
// 1.3.001i.
TEST(ReleaseChoice, TheLastReleaseFolderInListingOrderWithItsBaseFolder) {
  const std::nullopt_t updater = std::nullopt;
  // In the text order case "1.9.000" and "1.10.001" first differ at '9' against '1', so the
  // installed version is not below the base and the latest is taken. With 1.2.003 installed and
  // base 1.3.001r, the base release is chosen instead.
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

// Folder names become paths of the installation: a choice whose version or base folder is no
// plain version name (".." only a store can list) is refused as a whole, and nothing is chosen.
TEST(ReleaseChoice, AChoiceThatIsNoPlainVersionIsRefused) {
  const std::nullopt_t updater = std::nullopt;
  const struct {
    const char* what;
    QStringList names;
    std::optional<QString> installed;
    // Depends on what is chosen. With 1.2.003 installed, base 1.3.001r wins over the latest,
    // 1.3.x, so the odd name plays no part. The updater would choose 1.3.x and be refused.
    bool refused;
  } cases[] = {
      {"'..' as the latest", {"1.4.001r", ".."}, updater, true},
      {"'..' marked as offered", {"..r"}, updater, true},
      {"'..' marked as forced", {"..i"}, QString("1.2.005"), true},
      {"not a version after a release", {"1.2.006r", "1.2.x"}, QString("1.2.005"), true},
      {"base folder not a version", {"1.x.001r", "1.2.006r"}, updater, true},
      {"base folder not a version, in-app", {"1.x.001r", "1.2.006r"}, QString("1.2.005"), true},
      {"a separator in the name", {"1.4.0\\x"}, updater, true},
      // One release marker, at the end: the marker step would leave "1.4.003i" or "1.4.01".
      {"two markers, r last", {"1.4.001r", "1.4.003ir"}, updater, true},
      {"two markers, i last", {"1.4.001r", "1.4.003ri"}, updater, true},
      {"two markers, in-app", {"1.4.003ir"}, QString("1.4.001"), true},
      {"a marker inside the name", {"1.4.0r1r"}, updater, true},
      {"base folder with two markers", {"1.4.001ri", "1.4.002r"}, updater, true},
      // Only what is chosen counts: an odd folder that is neither latest nor base is passed.
      {"an earlier odd folder", {"..", "1.4.001r", "1.4.002r"}, updater, false},
      {"in-app: the base release chosen over an odd latest",
       {"1.3.001r", "1.3.x"},
       QString("1.2.003"),
       false},
      {"no release folder at all", {"MN_7"}, updater, false},
  };
  for (const auto& c : cases) {
    const pelmar::ReleaseChoice choice =
        pelmar::chooseRelease(folders(c.names), kPrefix, c.installed);
    EXPECT_EQ(choice.refusal.has_value(), c.refused) << c.what;
    // Cases that expect no refusal end here. So does one whose expected refusal is missing: the
    // check above has reported it, and reading an empty optional would be undefined.
    if (!c.refused || !choice.refusal) continue;
    EXPECT_EQ(choice.refusal->code, pelmar::kErrInvalidResponse) << c.what;
    EXPECT_EQ(choice.refusal->message, "a release folder is not named by a version") << c.what;
    // A refusal clears the whole choice, even if only the base folder was odd, so a caller cannot
    // go on with half of it. QString() compares equal to any empty string, null or not.
    EXPECT_EQ(choice.version, QString()) << c.what;
    EXPECT_EQ(choice.baseFolder, QString()) << c.what;
    EXPECT_EQ(choice.askUser, std::nullopt) << c.what;
  }
}

}  // namespace
