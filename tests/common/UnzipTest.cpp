// unzipToDir against archives built here: real package shapes, hostile entry names, damaged
// and unusual archives.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <functional>

#include "LogCapture.h"
#include "ZipBuilder.h"
#include "pelmar/Unzip.h"

using pelmar::test::LogCapture;
using pelmar::test::ZipBuilder;

namespace {

// A file that cannot be opened reads as empty, so comparing with non-empty content also proves
// that the file exists.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& data) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
QByteArray randomBytes(int size) {
  QByteArray data(size, '\0');
  QRandomGenerator gen(1234);
  for (int i = 0; i < size; ++i) data[i] = static_cast<char>(gen.bounded(256));
  return data;
}

// Everything below `dir`, relative, sorted.
QStringList treeOf(const QString& dir) {
  QStringList out;
  QDir d(dir);
  // Hidden and System bring in dot names and dangling links, which would otherwise escape the
  // "nothing was written" checks. A link is listed but not entered, so the walk stays below dir. A
  // file x in folder a yields "a" and "a/x".
  for (const QFileInfo& fi :
       d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    out << fi.fileName();
    if (fi.isDir() && !fi.isSymLink()) {
      for (const QString& sub : treeOf(fi.absoluteFilePath())) out << fi.fileName() + "/" + sub;
    }
  }
  out.sort();
  return out;
}

// The count includes "." and "..", so only the difference between two calls has a meaning.
int openDescriptors() { return QDir(QStringLiteral("/proc/self/fd")).count(); }

// Flips bytes in the middle of the first entry's data.
bool corruptFirstEntry(const QString& zipPath) {
  // Reads the zip local header at the start of the file: 30 fixed bytes, then the name, an extra
  // field and the data. For a stored 4,096-byte entry "a.bin" without an extra field, the data
  // starts at 35 and the bytes from 2083 to 2090 are flipped. The headers stay as they were, so
  // the archive still opens and the damage shows only when the entry is read.
  QByteArray z = readAll(zipPath);
  if (z.size() < 30) return false;
  // Zip numbers are little-endian. The cast to uchar keeps a byte of 0x80 or more from turning
  // negative when it is widened.
  const auto u16 = [&](int at) {
    return static_cast<int>(static_cast<uchar>(z[at])) |
           (static_cast<int>(static_cast<uchar>(z[at + 1])) << 8);
  };
  const int start = 30 + u16(26) + u16(28);
  // Takes the low three of the four size bytes, which is enough for entries below 16 MiB.
  const int compressed = static_cast<int>(static_cast<uchar>(z[18])) |
                         (static_cast<int>(static_cast<uchar>(z[19])) << 8) |
                         (static_cast<int>(static_cast<uchar>(z[20])) << 16);
  // With 16 bytes or more the eight flipped ones fit: for 16 they run from offset 8 to 15, the
  // last byte of the data.
  if (compressed < 16) return false;
  for (int i = 0; i < 8; ++i)
    z[start + compressed / 2 + i] = static_cast<char>(~z[start + compressed / 2 + i]);
  return writeAll(zipPath, z);
}

class Unzip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    root_ = tmp_.filePath("root");
    outside_ = tmp_.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(root_));
    ASSERT_TRUE(QDir().mkpath(outside_));
  }
  // entries_ is not cleared here, so a second call in one case adds to the list of the first.
  int unzip(const QString& name) { return pelmar::unzipToDir(root_, name, &entries_); }

  QTemporaryDir tmp_;
  QString root_;
  QString outside_;
  QVector<QString> entries_;
};

// Keeps the nine permission bits and gives -1 when the path cannot be read, which no expected mode
// equals.
int modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 0777)
                                                               : -1;
}

enum Root { kTouched, kUntouched };

struct Case {
  const char* what;
  // May prepare the target folder as well as write the archive; a false result stops the test,
  // since the row would then check nothing.
  std::function<bool(const QString& root, const QString& outside, const QString& zip)> build;
  // In the rows below 0 means success, 1 that the path could not be opened as an archive, 3 that
  // an output file could not be created, and 2 covers refused names, empty archives and damaged
  // data.
  int expected;
  Root root;                                       // kUntouched: nothing appears in the target
  std::function<void(const QString& root)> check;  // may be empty
};

TEST_F(Unzip, FixtureTable) {
  const QByteArray program = "#!/bin/sh\necho PelMar\n";
  const std::vector<Case> cases = {
      {"release package with directory entries",
       [&](const QString&, const QString&, const QString& zip) {
         // The directory entries come before the files in them, because extraction does not create
         // a missing parent folder; the "file whose folder is missing" row shows that.
         return ZipBuilder()
             .dir("1.4.002/")
             .dir("1.4.002/models/")
             .file("1.4.002/PelMar", program, 0755)
             .file("1.4.002/models/face.param", "7767517\n", 0644)
             .file("1.4.002/说明.txt", "中文\n", 0644)
             .write(zip);
       },
       0, kTouched,
       [&](const QString& root) {
         EXPECT_EQ(readAll(root + "/1.4.002/PelMar"), program);
         EXPECT_EQ(readAll(root + "/1.4.002/models/face.param"), "7767517\n");
         EXPECT_EQ(readAll(root + "/1.4.002/说明.txt"), "中文\n");
         EXPECT_EQ(modeOf(root + "/1.4.002/PelMar"), 0755);
         EXPECT_EQ(modeOf(root + "/1.4.002/models/face.param"), 0644);
       }},
      {"updater package",
       [&](const QString&, const QString&, const QString& zip) {
         return ZipBuilder()
             .dir("Update1.4.001/")
             .file("Update1.4.001/Update_Pelmar", program, 0755)
             .file("Update1.4.001/UpdateConfig.ini", "[update_software]\n", 0600)
             .dir("Update1.4.001/markdown/")
             .write(zip);
       },
       0, kTouched,
       [&](const QString& root) {
         EXPECT_EQ(modeOf(root + "/Update1.4.001/Update_Pelmar"), 0755);
         EXPECT_EQ(modeOf(root + "/Update1.4.001/UpdateConfig.ini"), 0600);
         EXPECT_TRUE(QFileInfo(root + "/Update1.4.001/markdown").isDir());
       }},
      {"\"../\" entry",
       [&](const QString&, const QString&, const QString& zip) {
         // The name would lead from root into its sibling folder outside, which the loop below
         // expects to stay empty.
         return ZipBuilder().file("../outside/evil.txt", "x").write(zip);
       },
       2, kUntouched, nullptr},
      {"\"..\" inside the name",
       [&](const QString&, const QString&, const QString& zip) {
         return ZipBuilder().dir("a/").file("a/../../outside/evil.txt", "x").write(zip);
       },
       2, kTouched,
       [&](const QString& root) {
         // Entries are handled in order, so the folder made before the refused entry stays;
         // nothing is rolled back. package.zip is there because the archive itself lies in the
         // target.
         EXPECT_EQ(treeOf(root), (QStringList{"a", "package.zip"}));
       }},
      {"backslash \"..\"",
       [&](const QString&, const QString&, const QString& zip) {
         // On Linux a backslash is an ordinary character in a file name, so this would give one
         // oddly named file in root; the name is refused all the same.
         return ZipBuilder().file("..\\outside\\evil.txt", "x").write(zip);
       },
       2, kUntouched, nullptr},
      {"absolute name",
       [&](const QString&, const QString& outside, const QString& zip) {
         return ZipBuilder().file(outside + "/abs.txt", "x").write(zip);
       },
       2, kUntouched, nullptr},
      {"drive letter",
       [&](const QString&, const QString&, const QString& zip) {
         return ZipBuilder().file("C:evil.txt", "x").write(zip);
       },
       2, kUntouched, nullptr},
      {"symbolic link entry",
       [&](const QString&, const QString& outside, const QString& zip) {
         // The link entry itself is refused, so the second entry, which would be written through
         // the link, is not reached.
         return ZipBuilder().symlink("link", outside).file("link/evil.txt", "x").write(zip);
       },
       2, kUntouched, nullptr},
      {"folder that is a link out of the target",
       [&](const QString& root, const QString& outside, const QString& zip) {
         // Here the name in the archive is harmless and the link is already on disk, so looking at
         // the name alone would not be enough to refuse it.
         return QFile::link(outside, root + "/out") &&
                ZipBuilder().file("out/evil.txt", "x").write(zip);
       },
       2, kUntouched, nullptr},
      {"empty archive",
       [&](const QString&, const QString&, const QString& zip) { return ZipBuilder().write(zip); },
       2, kUntouched, nullptr},
      {"empty archive with a comment",
       [&](const QString&, const QString&, const QString& zip) {
         return ZipBuilder().comment("no entries").write(zip);
       },
       2, kUntouched, nullptr},
      {"not a zip archive",
       [&](const QString&, const QString&, const QString& zip) {
         return writeAll(zip, "PK? this is a text file, not an archive\n");
       },
       1, kUntouched, nullptr},
      {"an existing folder as archive",
       [&](const QString&, const QString&, const QString& zip) { return QDir().mkpath(zip); }, 1,
       kUntouched, nullptr},
      {"corrupted deflated entry",
       [&](const QString&, const QString&, const QString& zip) {
         QByteArray text;
         // Repetitive text of about 80 KB leaves a compressed stream long enough for
         // corruptFirstEntry to damage.
         for (int i = 0; i < 4000; ++i) text += "line " + QByteArray::number(i) + " of text\n";
         return ZipBuilder().file("big.txt", text).write(zip) && corruptFirstEntry(zip);
       },
       2, kTouched, nullptr},
      {"corrupted stored entry (checksum error on close)",
       [&](const QString&, const QString&, const QString& zip) {
         // The last argument stores the bytes without compression. Any bytes are then readable, so
         // the damage is found only when the checksum is compared at the end, after the file has
         // been written.
         return ZipBuilder().file("plain.bin", randomBytes(5000), 0644, true).write(zip) &&
                corruptFirstEntry(zip);
       },
       2, kTouched, nullptr},
      {"file whose folder is missing",
       [&](const QString&, const QString&, const QString& zip) {
         return ZipBuilder().file("first.txt", "1").file("nodir/x.txt", "2").write(zip);
       },
       3, kTouched,
       [&](const QString& root) {
         EXPECT_EQ(readAll(root + "/first.txt"), "1");
         EXPECT_FALSE(QFileInfo(root + "/nodir").exists());
       }},
      {"entry name of 1,024 bytes",
       [&](const QString&, const QString&, const QString& zip) {
         return ZipBuilder().file(QString(1024, QLatin1Char('n')), "x").write(zip);
       },
       2, kUntouched, nullptr},
      {"name ending in '/' without the directory bit",
       [&](const QString&, const QString&, const QString& zip) {
         // The trailing slash does not make this a folder: without the directory attribute it is
         // handled as a file, and a file of that name cannot be created.
         return ZipBuilder().raw("folder/", QByteArray(), 0, 0).write(zip);
       },
       3, kUntouched, nullptr},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir tmp;
    const QString root = tmp.filePath("root");
    const QString outside = tmp.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(root) && QDir().mkpath(outside));
    ASSERT_TRUE(c.build(root, outside, root + "/package.zip"));
    // Taken after build, so the archive and anything else the builder placed in root do not count
    // as written by the extraction.
    const QStringList before = treeOf(root);
    QVector<QString> entries;
    const int fds = openDescriptors();
    EXPECT_EQ(pelmar::unzipToDir(root, "package.zip", &entries), c.expected);
    EXPECT_EQ(openDescriptors(), fds) << "the archive or an output file is still open";
    EXPECT_TRUE(treeOf(outside).isEmpty()) << treeOf(outside).join(",").toStdString();
    // The "evil" names are searched for in the whole temporary tree, which also catches a file
    // that landed beside root and outside, or under an odd name.
    EXPECT_TRUE(treeOf(tmp.path()).filter("evil").isEmpty());
    if (c.root == kUntouched) {
      EXPECT_EQ(treeOf(root), before) << "something was written";
    }
    // An empty std::function tests as false, so rows without a check pass nullptr.
    if (c.check) c.check(root);
  }
}

TEST_F(Unzip, MissingArchiveLogsAndCreatesNothing) {
  LogCapture log;
  EXPECT_EQ(unzip("1.4.002.zip"), 2);
  // The text is compared exactly, and there is no space between the path and "not exists."; the
  // split literal only makes that visible.
  EXPECT_TRUE(log.hasExact(google::GLOG_ERROR,
                           "file " + root_.toStdString() + "/1.4.002.zip" + "not exists."));
  EXPECT_TRUE(treeOf(root_).isEmpty());
  EXPECT_TRUE(entries_.isEmpty());
}

TEST_F(Unzip, RefusedEntryIsListedAndLogged) {
  ASSERT_TRUE(ZipBuilder().file("ok.txt", "1").file("../evil.txt", "2").write(root_ + "/p.zip"));
  LogCapture log;
  EXPECT_EQ(unzip("p.zip"), 2);
  // A name is added to the list before it is judged, so the refused entry is the last one in it.
  EXPECT_EQ(entries_, (QVector<QString>{"ok.txt", "../evil.txt"}));
  EXPECT_TRUE(log.hasExact(google::GLOG_INFO, " filename in zip = ../evil.txt"));
  EXPECT_TRUE(log.contains(google::GLOG_ERROR, "refused"));
  EXPECT_FALSE(QFileInfo::exists(tmp_.filePath("evil.txt")));
}

TEST_F(Unzip, CorruptStoredEntryIsAChecksumError) {
  ASSERT_TRUE(ZipBuilder().file("a.bin", randomBytes(4096), 0644, true).write(root_ + "/p.zip"));
  ASSERT_TRUE(corruptFirstEntry(root_ + "/p.zip"));
  LogCapture log;
  EXPECT_EQ(unzip("p.zip"), 2);
  EXPECT_TRUE(log.contains(google::GLOG_ERROR, "unzCloseCurrentFile error"));
}

TEST_F(Unzip, LargeEntryStreamsThroughTheBufferByteIdentical) {
  const QByteArray big = randomBytes(2500 * 1000);
  ASSERT_GT(big.size(), 2 * pelmar::kUnzipBufferSize);  // at least three reads
  ASSERT_TRUE(ZipBuilder().dir("v/").file("v/model.bin", big).write(root_ + "/p.zip"));
  EXPECT_EQ(unzip("p.zip"), 0);
  EXPECT_EQ(readAll(root_ + "/v/model.bin"), big);
}

TEST_F(Unzip, ReplacesFilesKeepsOthersAndAppendsToTheEntryList) {
  // Longer than the new content, so a file overwritten without being truncated would keep an old
  // tail and fail the comparison.
  ASSERT_TRUE(writeAll(root_ + "/a.txt", "a much longer earlier content"));
  ASSERT_TRUE(writeAll(root_ + "/keep.txt", "kept"));
  ASSERT_TRUE(ZipBuilder().file("a.txt", "new").dir("d/").write(root_ + "/p.zip"));
  entries_ = {"earlier"};
  EXPECT_EQ(pelmar::unzipToDir(root_ + "/", "p.zip", &entries_), 0);  // trailing "/" too
  EXPECT_EQ(readAll(root_ + "/a.txt"), "new");
  EXPECT_EQ(readAll(root_ + "/keep.txt"), "kept");
  EXPECT_EQ(entries_, (QVector<QString>{"earlier", "a.txt", "d/"}));
  // A directory entry whose folder exists passes silently.
  EXPECT_EQ(unzip("p.zip"), 0);
}

TEST_F(Unzip, InvalidUtf8NamesBecomeReplacementCharacters) {
  // The byte 0xE9 followed by "." is not valid UTF-8. The decoded name, with its replacement
  // character, is used both in the entry list and for the file on disk.
  ASSERT_TRUE(ZipBuilder().raw("caf\xe9.txt", "x", 0, 0).write(root_ + "/p.zip"));
  EXPECT_EQ(unzip("p.zip"), 0);
  ASSERT_EQ(entries_.size(), 1);
  EXPECT_EQ(entries_[0], QString::fromUtf8("caf\xe9.txt"));
  EXPECT_TRUE(entries_[0].contains(QChar::ReplacementCharacter));
  EXPECT_TRUE(QFileInfo::exists(root_ + "/" + entries_[0]));
}

// Which file entries came without Unix modes: those whose files the installer must make
// executable itself.
TEST_F(Unzip, EntriesWithoutUnixModesAreNamed) {
  ZipBuilder zip;
  // Two kinds of file entry are expected in the result: one whose Unix mode is 0 and one made
  // without a Unix mode at all. The folder "dosdir" has no Unix mode either but is left out, as
  // only files matter here.
  zip.dir("1.4.002/")
      .file("1.4.002/PelMar", "unix", 0755)
      .file("1.4.002/no-mode", "unix without permission bits", 0)
      .raw("1.4.002/dos", "dos", 0x20, 20)
      .raw("1.4.002/dosdir/", {}, 0x10, 20);
  ASSERT_TRUE(zip.write(root_ + "/p.zip"));
  QStringList names = pelmar::entriesWithoutUnixModes(root_ + "/p.zip").values();
  // Sorted so that the check does not depend on the order in which the names are returned.
  names.sort();
  EXPECT_EQ(names, (QStringList{"1.4.002/dos", "1.4.002/no-mode"}));
  // An archive that does not exist gives an empty result, the same as one whose files all have
  // modes.
  EXPECT_TRUE(pelmar::entriesWithoutUnixModes(root_ + "/missing.zip").isEmpty());
}

}  // namespace
