// The installation's shared files: versioninfo.ini, UpdateConfig.ini, deleteVersion.txt,
// markdown.ini, folder removal and the layout of folders and bucket keys.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "LogCapture.h"
#include "pelmar/DeleteList.h"
#include "pelmar/FileTree.h"
#include "pelmar/HelpPackageRecord.h"
#include "pelmar/InstallLayout.h"
#include "pelmar/Platform.h"
#include "pelmar/UpdateConfig.h"
#include "pelmar/VersionInfo.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders as well, so the cases can lay out a deep tree by naming only its
// files. A short write counts as failure.
bool writeAll(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tmp_.isValid()); }
  QString path(const QString& rel) const { return tmp_.filePath(rel); }
  QTemporaryDir tmp_;
};

// --- versioninfo.ini -----------------------------------------------------------------------

TEST_F(Files, VersionInfoIsReadThroughEitherCaseOfTheGroup) {
  pelmar::VersionInfoFile writer(path("versioninfo.ini"), "PelMar");
  // One call fills current_version, last_failed_version and exe_path, here with the same version
  // for the first two.
  ASSERT_TRUE(pelmar::writeVersionRecord(writer, "1.4.001", "/inst/Update1.4.001/1.4.001/PelMar"));
  for (const char* group : {"PelMar", "Pelmar", "PELMAR", "pelmar"}) {
    pelmar::VersionInfoFile reader(path("versioninfo.ini"), group);
    EXPECT_EQ(reader.value("current_version"), "1.4.001") << group;
    // The key is spelled in capitals on purpose: keys are matched without regard to case, just as
    // the group is.
    EXPECT_EQ(reader.value("LAST_FAILED_VERSION"), "1.4.001") << group;
    EXPECT_EQ(reader.value("exe_path"), "/inst/Update1.4.001/1.4.001/PelMar") << group;
    // This key was not written, and a missing key reads as an empty text and not as an error.
    EXPECT_EQ(reader.value("forbid_version"), "") << group;
  }
}

TEST_F(Files, VersionInfoWritesKeepTheSpellingInTheFile) {
  ASSERT_TRUE(writeAll(path("versioninfo.ini"), "[Pelmar]\ncurrent_version=1.2.3\n"));
  pelmar::VersionInfoFile file(path("versioninfo.ini"), "PelMar");
  EXPECT_EQ(file.value("current_version"), "1.2.3");
  // The key exists in another spelling, so its value is replaced in place. A second key that
  // differs only in case would leave two competing values in the file.
  ASSERT_TRUE(file.setValue("Current_Version", "1.2.4"));
  ASSERT_TRUE(file.setValue("forbid_version", "1.3.0"));
  const QByteArray text = readAll(path("versioninfo.ini"));
  EXPECT_EQ(text.count("["), 1) << text.constData();  // one group, the file's own spelling
  EXPECT_TRUE(text.contains("[Pelmar]")) << text.constData();
  EXPECT_TRUE(text.contains("current_version=1.2.4")) << text.constData();
  EXPECT_FALSE(text.contains("Current_Version")) << text.constData();
  // Read through a new object and a third spelling of the group, so the value must have reached
  // the file and not just the first object.
  EXPECT_EQ(pelmar::VersionInfoFile(path("versioninfo.ini"), "pelmar").value("forbid_version"),
            "1.3.0");
}

TEST_F(Files, VersionInfoKeysAreRemovedInEitherSpelling) {
  ASSERT_TRUE(writeAll(path("versioninfo.ini"), "[Pelmar]\nUpdate_Version=1.4.001\nexe_path=/x\n"));
  pelmar::VersionInfoFile file(path("versioninfo.ini"), "PelMar");
  // Finds Update_Version although asked for update_version, and leaves the other key of the group
  // alone.
  ASSERT_TRUE(file.removeValue("update_version"));
  EXPECT_EQ(file.value("update_version"), "");
  EXPECT_EQ(file.value("exe_path"), "/x");
  EXPECT_TRUE(file.removeValue("update_version")) << "a missing key is no error";
  // Removing from a file that does not exist succeeds as well, and must not create the file as a
  // side effect.
  EXPECT_TRUE(pelmar::VersionInfoFile(path("none.ini"), "PelMar").removeValue("exe_path"));
  EXPECT_FALSE(QFile::exists(path("none.ini")));
}

TEST_F(Files, VersionRecordsHoldTheKeysEachWriterWrites) {
  // The object can be made before its file or even its folder exists; it reads empty values until
  // something is written.
  pelmar::VersionInfoFile file(path("Update1.4.001/versioninfo.ini"), "PelMar");
  EXPECT_FALSE(file.exists());
  EXPECT_EQ(file.value("current_version"), "");  // a missing file reads as empty values
  QDir().mkpath(path("Update1.4.001"));
  // Without the fourth argument update_version is left out, which the checks below see as an empty
  // value.
  ASSERT_TRUE(pelmar::writeInstalledRecord(file, "1.4.002", "/r/1.4.002/PelMar"));
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(file.value("last_failed_version"), "1.4.002");
  EXPECT_EQ(file.value("current_version"), "1.4.002");
  EXPECT_EQ(file.value("update_version"), "");  // release-only update: not written
  // With the fourth argument the record also names the updater's version, and the earlier values
  // are replaced.
  ASSERT_TRUE(pelmar::writeInstalledRecord(file, "1.5.001", "/r/1.5.001/PelMar", "1.5.001"));
  EXPECT_EQ(file.value("update_version"), "1.5.001");
  EXPECT_EQ(file.value("exe_path"), "/r/1.5.001/PelMar");

  // Paths outside ASCII survive the round trip.
  ASSERT_TRUE(file.setValue("exe_path", QString::fromUtf8("/用户/安装/1.5.001/PelMar")));
  EXPECT_EQ(file.value("exe_path"), QString::fromUtf8("/用户/安装/1.5.001/PelMar"));
}

TEST_F(Files, VersionInfoWithoutGroupAndUnwritableFiles) {
  pelmar::VersionInfoFile bare(path("versioninfo.ini"), "");
  // With an empty group the key stands outside any named section, so the reader for "PelMar" below
  // does not find it.
  ASSERT_TRUE(bare.setValue("current_version", "1.0.0"));
  EXPECT_EQ(bare.value("CURRENT_VERSION"), "1.0.0");
  EXPECT_EQ(pelmar::VersionInfoFile(path("versioninfo.ini"), "PelMar").value("current_version"),
            "");

  // A regular file stands where the folder would have to be, so the write fails whatever rights
  // the user running the test has.
  ASSERT_TRUE(writeAll(path("a-file"), "x"));
  pelmar::VersionInfoFile nowhere(path("a-file/versioninfo.ini"), "PelMar");
  EXPECT_FALSE(nowhere.setValue("current_version", "1.0.0"));
}

// --- UpdateConfig.ini ----------------------------------------------------------------------

// The help package's folder: "Update" + the recorded version, found by either case of the group.
TEST_F(Files, UpdateFolderNameFromTheWorkingRecord) {
  struct Case {
    const char* record;
    const char* folder;
  };
  // The last two rows have a record without update_version. They still give the bare "Update",
  // since only a missing versioninfo.ini counts as an error.
  const Case cases[] = {
      {"[Pelmar]\nupdate_version=1.4.2\n", "Update1.4.2"},
      {"[PelMar]\nUpdate_Version=1.4.3\n", "Update1.4.3"},
      {"[PelMar]\ncurrent_version=1.4.0\n", "Update"},
      {"", "Update"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A folder per case: QSettings keeps a file it has read while its size and time match.
    const QString dir = path(QString::number(++n));
    ASSERT_TRUE(writeAll(dir + "/versioninfo.ini", c.record));
    pelmar::test::LogCapture log;
    EXPECT_EQ(pelmar::updateFolderName(dir), c.folder) << c.record;
    EXPECT_TRUE(log.messages(google::GLOG_ERROR).empty()) << c.record;
  }
}

TEST_F(Files, UpdateFolderNameWithoutRecordIsEmptyAndLogged) {
  pelmar::test::LogCapture log;
  // A missing file gives an empty name and not "Update", so a caller can tell the two cases apart.
  EXPECT_EQ(pelmar::updateFolderName(tmp_.path()), QString());
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR, "There isn't versioninfo.ini !"));
}

TEST_F(Files, UpdateConfigReadsItsSevenKeys) {
  // A missing file gives no value at all, unlike a file with missing keys, which gives defaults.
  EXPECT_FALSE(pelmar::readUpdateConfig(path("UpdateConfig.ini")).has_value());
  ASSERT_TRUE(writeAll(path("UpdateConfig.ini"),
                       "[update_software]\napp_pkg_type=2\nupdate_current_version=1.4.001\n"
                       "app_software_name=PelMar\nupdate_software_name=PelMar_N\n"
                       "web_server_url=https://v.example/\nfile_server_url=https://f.example/\n"
                       "workEnvironment=true\n"));
  const auto c = pelmar::readUpdateConfig(path("UpdateConfig.ini"));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->appPkgType, 2);
  EXPECT_EQ(c->updateCurrentVersion, "1.4.001");
  EXPECT_EQ(c->appSoftwareName, "PelMar");
  EXPECT_EQ(c->updateSoftwareName, "PelMar_N");
  EXPECT_EQ(c->webServerUrl, "https://v.example/");
  EXPECT_EQ(c->fileServerUrl, "https://f.example/");
  // workEnvironment is not compared directly but seen through the folder it selects: true gives
  // officialEnvironment, and a missing key gives testEnvironment in the next case.
  EXPECT_EQ(c->environmentFolder(), "officialEnvironment");
}

TEST_F(Files, UpdateConfigMissingKeysAndBooleanTexts) {
  ASSERT_TRUE(writeAll(path("UpdateConfig.ini"), "[update_software]\napp_pkg_type=abc\n"));
  const auto c = pelmar::readUpdateConfig(path("UpdateConfig.ini"));
  ASSERT_TRUE(c.has_value());
  // A text that is not a number reads as 0, so a bad package type does not make the whole file
  // unreadable.
  EXPECT_EQ(c->appPkgType, 0);
  EXPECT_EQ(c->appSoftwareName, "");
  EXPECT_EQ(c->environmentFolder(), "testEnvironment");

  // False are the empty text, "0" and "false" in any of the spellings shown; other texts such as
  // "yes" or "official" count as true.
  const struct {
    const char* text;
    bool value;
  } texts[] = {{"", false},    {"0", false}, {"false", false}, {"FALSE", false},  {"False", false},
               {"true", true}, {"1", true},  {"yes", true},    {"official", true}};
  for (const auto& t : texts) EXPECT_EQ(pelmar::isTrueText(t.text), t.value) << t.text;
}

// --- deleteVersion.txt ---------------------------------------------------------------------

TEST_F(Files, LeftoverListsOfReleaseAndFullUpdates) {
  pelmar::Leftovers release;
  release.latestVersion = "1.4.002";
  release.currentVersion = "1.4.001";
  // The latest version is listed as its downloaded package and the current one as its folder:
  // after an update to 1.4.002 its zip file and the folder 1.4.001 are the leftovers.
  EXPECT_EQ(pelmar::formatDeleteList(pelmar::leftoverEntries(release)), "1.4.002.zip;1.4.001");

  // A full update doubles the list: the package of the new updater and the folder of the old one
  // come first, then the same pair for the program.
  pelmar::Leftovers full{true, "1.4.001", "1.3.001", "1.4.002", "1.3.020"};
  EXPECT_EQ(pelmar::formatDeleteList(pelmar::leftoverEntries(full)),
            "Update1.4.001.zip;Update1.3.001;1.4.002.zip;1.3.020");

  // No empty entry is ever written, so the list can never name the root itself.
  release.currentVersion.clear();
  // With no current version its entry is dropped together with its separator, so no ";" is left at
  // the end.
  EXPECT_EQ(pelmar::formatDeleteList(pelmar::leftoverEntries(release)), "1.4.002.zip");
  EXPECT_EQ(pelmar::formatDeleteList({"", "a.zip", "", "b", ""}), "a.zip;b");

  ASSERT_TRUE(pelmar::writeDeleteList(path("deleteVersion.txt"), {"1.4.002.zip", "1.4.001"}));
  EXPECT_EQ(readAll(path("deleteVersion.txt")), "1.4.002.zip;1.4.001");  // no line end
  EXPECT_EQ(pelmar::readDeleteList(path("deleteVersion.txt")),
            (QStringList{"1.4.002.zip", "1.4.001"}));
}

TEST_F(Files, DeleteListRemovesZipFilesAndFolders) {
  const QString root = path("root");
  ASSERT_TRUE(writeAll(root + "/1.2.3.zip", "zip"));
  ASSERT_TRUE(writeAll(root + "/1.2.2/PelMar", "old"));
  ASSERT_TRUE(writeAll(root + "/1.2.2/models/a.bin", "old"));
  ASSERT_TRUE(writeAll(root + "/Update1.3.001.zip", "zip"));
  ASSERT_TRUE(writeAll(root + "/Update1.2.001/Update_Pelmar", "old"));
  // The suffix test looks for ".zip" itself and not for a beginning that matches, but a plain file
  // with another suffix is still removed.
  ASSERT_TRUE(writeAll(root + "/a.zipx", "counts as a file"));
  ASSERT_TRUE(writeAll(root + "/1.2.4/PelMar", "current, not listed"));
  // A folder with a zip name, listed below to show that the name decides how an entry is treated.
  ASSERT_TRUE(QDir().mkpath(root + "/folder.zip"));
  ASSERT_TRUE(writeAll(root + "/deleteVersion.txt",
                       "1.2.3.zip;1.2.2;Update1.3.001.zip;Update1.2.001;a.zipx;folder.zip;gone"));

  // The second argument is the folder that must be kept. It points away from root here, so it
  // protects none of the listed entries.
  const pelmar::DeleteListReport r = pelmar::runDeleteList(root, path("elsewhere"));
  EXPECT_TRUE(r.found);
  // The list is deleted even though two of its entries fail, so those are not tried again from
  // this list.
  EXPECT_FALSE(QFileInfo::exists(root + "/deleteVersion.txt"));
  EXPECT_EQ(r.removed,
            (QStringList{"1.2.3.zip", "1.2.2", "Update1.3.001.zip", "Update1.2.001", "a.zipx"}));
  // An entry that does not exist is reported as failed too, and neither failure stops the entries
  // that remain.
  EXPECT_EQ(r.failed, (QStringList{"folder.zip", "gone"}));  // a ".zip" entry is only a file
  EXPECT_TRUE(QFileInfo(root + "/folder.zip").isDir());
  EXPECT_TRUE(QFileInfo::exists(root + "/1.2.4/PelMar"));
  EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList{"1.2.4", "folder.zip"}));

  // Without a list nothing happens.
  EXPECT_FALSE(pelmar::runDeleteList(root, path("elsewhere")).found);
}

TEST_F(Files, DeleteListSkipsHostileEntriesAndTheRunningUpdater) {
  // root lies one level down, so the entries with ".." have real neighbours in inst to hit, and
  // the checks below can see whether they were touched.
  const QString root = path("inst/root");
  const QString updater = root + "/Update1.4.001";
  ASSERT_TRUE(writeAll(updater + "/Update_Pelmar", "running"));
  ASSERT_TRUE(writeAll(path("inst/outside.txt"), "outside"));
  ASSERT_TRUE(writeAll(path("inst/victim/file"), "outside"));
  ASSERT_TRUE(writeAll(root + "/sub/dir/file", "deep"));
  ASSERT_TRUE(writeAll(root + "/deleteVersion.txt",
                       ";;.;..;../victim;../outside.txt;" + path("inst/victim").toUtf8() +
                           ";sub/dir;..\\victim;C:victim;Update1.4.001;"));
  const pelmar::DeleteListReport r = pelmar::runDeleteList(root, updater);
  EXPECT_TRUE(r.removed.isEmpty()) << r.removed.join(",").toStdString();
  // Empty entries are dropped without being counted. The nine are ".", "..", "../victim",
  // "../outside.txt", the absolute path, "sub/dir", "..\victim", "C:victim" and the folder of the
  // running updater.
  EXPECT_EQ(r.skipped.size(), 9) << r.skipped.join(",").toStdString();
  EXPECT_TRUE(QFileInfo::exists(updater + "/Update_Pelmar"));
  EXPECT_TRUE(QFileInfo::exists(path("inst/outside.txt")));
  EXPECT_TRUE(QFileInfo::exists(path("inst/victim/file")));
  // This path is inside root and still skipped: an entry must be a single name directly below
  // root, so any separator rules it out.
  EXPECT_TRUE(QFileInfo::exists(root + "/sub/dir/file"));
  EXPECT_TRUE(QFileInfo(root).isDir());
}

TEST(EntrySafety, Table) {
  const struct {
    const char* entry;
    // Only the exact names "." and ".." are refused, so "..a" passes as an ordinary name. Both
    // kinds of slash and a drive prefix are refused on every platform.
    bool safe;
  } cases[] = {{"1.2.3", true}, {"1.2.3.zip", true}, {"Update1.2.001", true}, {"", false},
               {".", false},    {"..", false},       {"a/b", false},          {"a\\b", false},
               {"/etc", false}, {"C:", false},       {"C:x", false},          {"..a", true}};
  for (const auto& c : cases) EXPECT_EQ(pelmar::isSafeDeleteEntry(c.entry), c.safe) << c.entry;
}

// --- removeDir -----------------------------------------------------------------------------

TEST_F(Files, RemoveDirDeletesTheTreeButNotItsParent) {
  ASSERT_TRUE(writeAll(path("parent/tree/a.txt"), "a"));
  ASSERT_TRUE(writeAll(path("parent/tree/sub/b.txt"), "b"));
  ASSERT_TRUE(QDir().mkpath(path("parent/tree/empty")));
  // True means that the whole tree is gone. A path that is not a folder gives false and is left as
  // it is, as the checks on the removed tree and on file.txt show.
  EXPECT_TRUE(pelmar::removeDir(path("parent/tree")));
  EXPECT_FALSE(QFileInfo::exists(path("parent/tree")));
  EXPECT_TRUE(QFileInfo(path("parent")).isDir());        // left empty, but kept
  EXPECT_FALSE(pelmar::removeDir(path("parent/tree")));  // no longer a folder
  ASSERT_TRUE(writeAll(path("file.txt"), "x"));
  EXPECT_FALSE(pelmar::removeDir(path("file.txt")));
  EXPECT_TRUE(QFileInfo::exists(path("file.txt")));
}

TEST_F(Files, RemoveDirKeepsHiddenEntriesAndTheirFolders) {
  ASSERT_TRUE(writeAll(path("tree/a.txt"), "a"));
  ASSERT_TRUE(writeAll(path("tree/sub/.hidden"), "h"));
  ASSERT_TRUE(writeAll(path("tree/sub/b.txt"), "b"));
  // Visible files are deleted first, then sub cannot be removed because .hidden is still in it,
  // and so tree cannot either. The result is false, but what was deleted before stays deleted.
  EXPECT_FALSE(pelmar::removeDir(path("tree")));
  EXPECT_TRUE(QFileInfo::exists(path("tree/sub/.hidden")));
  EXPECT_FALSE(QFileInfo::exists(path("tree/sub/b.txt")));
  EXPECT_FALSE(QFileInfo::exists(path("tree/a.txt")));
}

TEST_F(Files, RemoveDirRemovesLinksWithoutFollowingThem) {
  ASSERT_TRUE(writeAll(path("precious/data.txt"), "keep"));
  ASSERT_TRUE(writeAll(path("tree/x.txt"), "x"));
  // Three kinds of link inside the tree: to a folder, to a file and to nothing. Each has to go for
  // the tree to be removable, while the data behind the first two must stay.
  ASSERT_TRUE(QFile::link(path("precious"), path("tree/linked")));
  ASSERT_TRUE(QFile::link(path("precious/data.txt"), path("tree/file-link")));
  ASSERT_TRUE(QFile::link(path("nowhere"), path("tree/dangling")));
  EXPECT_TRUE(pelmar::removeDir(path("tree")));
  EXPECT_FALSE(QFileInfo::exists(path("tree")));
  EXPECT_EQ(readAll(path("precious/data.txt")), "keep");

  // A link given as the folder itself is removed as a link.
  ASSERT_TRUE(QFile::link(path("precious"), path("alias")));
  EXPECT_TRUE(pelmar::removeDir(path("alias")));
  EXPECT_EQ(readAll(path("precious/data.txt")), "keep");
}

TEST_F(Files, RemoveDirNeverRemovesTheKeptFolderOrItsAncestors) {
  ASSERT_TRUE(writeAll(path("root/Update1.4.001/Update_Pelmar"), "running"));
  const QString kept = path("root/Update1.4.001");
  // root contains the kept folder, so the call is refused before anything in it is deleted;
  // otherwise the running program would lose its files.
  EXPECT_FALSE(pelmar::removeDir(path("root"), kept));
  EXPECT_FALSE(pelmar::removeDir(kept, kept));
  EXPECT_TRUE(QFileInfo::exists(kept + "/Update_Pelmar"));
  // The running program's own folder is kept by default.
  EXPECT_TRUE(pelmar::holdsFolder(pelmar::runningProgramDir(), pelmar::runningProgramDir()));
  // The ".." is resolved before the comparison, so the parent of the program's folder counts as
  // holding it.
  EXPECT_TRUE(
      pelmar::holdsFolder(pelmar::runningProgramDir() + "/..", pelmar::runningProgramDir()));
  EXPECT_FALSE(pelmar::holdsFolder(path("root"), pelmar::runningProgramDir()));
  EXPECT_FALSE(pelmar::holdsFolder(path("root/Update1.4"), kept));  // a name prefix is no parent
}

// --- markdown.ini --------------------------------------------------------------------------

TEST_F(Files, HelpPackageNumber) {
  // A missing file and a version that is not a number both read as 0, so a caller needs no
  // separate error path for "no help package yet".
  EXPECT_EQ(pelmar::readHelpPackageNumber(path("markdown.ini")), 0);
  ASSERT_TRUE(pelmar::writeHelpPackageNumber(path("markdown.ini"), 8));
  EXPECT_EQ(pelmar::readHelpPackageNumber(path("markdown.ini")), 8);
  ASSERT_TRUE(writeAll(path("markdown.ini"), "[markdown]\nversion=seven\n"));
  EXPECT_EQ(pelmar::readHelpPackageNumber(path("markdown.ini")), 0);

  EXPECT_EQ(pelmar::helpPackageNumberOf("PELMAR/testEnvironment/MN_7"), 7);
  // The digits after "MN_" are read as one number, so MN_10 ranks above MN_7, which a comparison
  // of the texts would get wrong.
  EXPECT_EQ(pelmar::helpPackageNumberOf("PELMAR/testEnvironment/MN_10"), 10);
  // A key without digits after "MN_", or without that part, gives 0.
  EXPECT_EQ(pelmar::helpPackageNumberOf("PELMAR/testEnvironment/MN_"), 0);
  EXPECT_EQ(pelmar::helpPackageNumberOf("PELMAR"), 0);
}

// --- layout --------------------------------------------------------------------------------

TEST(Layout, FoldersAndFilesAroundTheUpdaterFolder) {
  // The path is cleaned first: "app/.." cancels out and the trailing slash goes. Without that the
  // root, which is the parent of the cleaned folder, would come out wrong.
  const auto l = pelmar::InstallLayout::forUpdaterDir("/inst/app/../Update1.4.001/");
  EXPECT_EQ(l.appDir, "/inst/Update1.4.001");
  EXPECT_EQ(l.rootDir, "/inst");
  EXPECT_EQ(l.versionInfoPath(), "/inst/Update1.4.001/versioninfo.ini");
  EXPECT_EQ(l.updateConfigPath(), "/inst/Update1.4.001/UpdateConfig.ini");
  EXPECT_EQ(l.markdownIniPath(), "/inst/Update1.4.001/markdown.ini");
  EXPECT_EQ(l.storageIniPath(), "/inst/Update1.4.001/storage.ini");
  // This list lies in the root and not in the updater's folder like the four files above, so it
  // stays in place when an updater folder is replaced.
  EXPECT_EQ(l.deleteListPath(), "/inst/deleteVersion.txt");
  // The program's file name is taken from the platform helper, so the paths below hold with
  // whatever suffix it adds.
  const QString exe = pelmar::programFileName("PelMar");
  EXPECT_EQ(exe, QString::fromStdString(pelmar::executableName("PelMar")));
  // The bundled program is below the updater's own folder, while an installed one is directly
  // below the root.
  EXPECT_EQ(l.bundledProgram("1.4.001", "PelMar"), "/inst/Update1.4.001/1.4.001/" + exe);
  EXPECT_EQ(l.installedProgram("1.4.002", "PelMar"), "/inst/1.4.002/" + exe);
  EXPECT_EQ(l.packagePath("1.4.002"), "/inst/1.4.002.zip");
  EXPECT_EQ(l.updaterPackagePath("1.4.001"), "/inst/Update1.4.001.zip");
  EXPECT_EQ(l.updaterDirFor("1.5.001"), "/inst/Update1.5.001");
}

TEST(Layout, BucketKeys) {
  EXPECT_EQ(pelmar::bucketKeyPrefix("testEnvironment"), "PELMAR/testEnvironment/");
  // The flag picks the letter after the version in the folder name, "r" for true and "i" for
  // false; the file name has the plain version.
  EXPECT_EQ(pelmar::releasePackageKey("testEnvironment", "1.4.002", true),
            "PELMAR/testEnvironment/1.4.002r/1.4.002.zip");
  EXPECT_EQ(pelmar::releasePackageKey("officialEnvironment", "1.3.001", false),
            "PELMAR/officialEnvironment/1.3.001i/1.3.001.zip");
  // The folder name is passed complete, with its letter, and is used as given; only the file name
  // is built from the version.
  EXPECT_EQ(pelmar::updaterPackageKey("testEnvironment", "1.4.001r", "1.4.001"),
            "PELMAR/testEnvironment/1.4.001r/Update1.4.001.zip");
  // Empty arguments are not rejected: they give a key with a double slash and the name
  // "Update.zip".
  EXPECT_EQ(pelmar::updaterPackageKey("testEnvironment", "", ""),
            "PELMAR/testEnvironment//Update.zip");
  EXPECT_EQ(pelmar::readmeKey("testEnvironment", "1.4.012"),
            "PELMAR/testEnvironment/1.4.012r/readme.txt");

  const QString prefix = "PELMAR/testEnvironment/";
  // Removes both the prefix and the closing slash that folder keys carry.
  EXPECT_EQ(pelmar::folderNameOf(prefix + "1.4.012r/", prefix), "1.4.012r");
  EXPECT_EQ(pelmar::folderNameOf(prefix + "MN_7/", prefix), "MN_7");
  EXPECT_TRUE(pelmar::isReleaseFolderKey(prefix + "1.4.012r/"));
  // The same version with "d" in place of "r" is not a release folder, so the last letter decides.
  EXPECT_FALSE(pelmar::isReleaseFolderKey(prefix + "1.4.012d/"));
  EXPECT_FALSE(pelmar::isReleaseFolderKey(prefix + "MN_7/"));
  EXPECT_TRUE(pelmar::isHelpFolderKey(prefix + "MN_7/"));
  EXPECT_FALSE(pelmar::isHelpFolderKey(prefix + "MN7/"));
  // The name must end with its digits; a trailing letter, or a missing underscore as in the line
  // above, makes it something other than a help folder.
  EXPECT_FALSE(pelmar::isHelpFolderKey(prefix + "MN_7d/"));
}

}  // namespace
