#pragma once
// Builds zip archives for tests with minizip's writer, with full control of the entry
// attributes (MS-DOS directory bit, Unix modes, symbolic links, the maker's system).
//
//   pelmar::test::ZipBuilder zip;
//   zip.dir("1.4.002/").file("1.4.002/PelMar", programBytes, 0755).symlink("evil", "../x");
//   ASSERT_TRUE(zip.write(rootDir + "/1.4.002.zip"));
#include <QByteArray>
#include <QString>
#include <QVector>

namespace pelmar::test {

class ZipBuilder {
 public:
  // A file entry made on Unix with `mode` (permission bits), deflated unless `stored`.
  ZipBuilder& file(const QString& name, const QByteArray& data, int mode = 0644,
                   bool stored = false);
  // A directory entry: the MS-DOS directory bit set, name as given (normally ending in "/").
  ZipBuilder& dir(const QString& name);
  // A Unix symbolic link entry pointing at `target`.
  ZipBuilder& symlink(const QString& name, const QString& target);
  // An entry with the given attributes exactly (versionMadeBy: high byte = system, 0 MS-DOS).
  ZipBuilder& raw(const QByteArray& name, const QByteArray& data, unsigned long externalAttributes,
                  unsigned long versionMadeBy, bool stored = false);

  // The archive's global comment.
  ZipBuilder& comment(const QByteArray& text);

  bool write(const QString& path) const;

 private:
  struct Entry {
    QByteArray name;
    QByteArray data;
    unsigned long external = 0;
    unsigned long madeBy = 0;
    bool stored = false;
  };
  QVector<Entry> entries_;
  QByteArray comment_;
};

}  // namespace pelmar::test
