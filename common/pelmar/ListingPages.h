#pragma once
// Paging rules of bucket listings, as S3-compatible services apply them: keys are ordered by
// their UTF-8 bytes; a truncated page names where the next one starts (NextMarker, sent only
// when a delimiter is given; otherwise the last key of the page); and a service that pages by
// keys may report a common prefix again on the page after.
#include <QSet>
#include <QString>
#include <QStringList>

#include "pelmar/ObjectStore.h"

namespace pelmar {

// a < b in the service's key order: UTF-8 byte by byte (not UTF-16 code units, which order
// characters above U+FFFF before U+E000..U+FFFF).
bool keyLess(const QString& a, const QString& b);

// The marker the page after `page` starts from: its NextMarker when the service sent one,
// otherwise the greatest name on the page (its last key or last common prefix). Empty when
// the page names nothing.
QString nextPageMarker(const ListObjectsResult& page);

// Gathers the pages of one listing in order. Objects are kept as sent; a common prefix that a
// later page reports again is kept once, where it first appeared.
class ListingPages {
 public:
  // Adds `page` and returns what it contributes: its objects and its common prefixes not seen
  // on an earlier page.
  ListObjectsResult add(const ListObjectsResult& page);

  // Everything gathered so far; `pages` counts the pages added.
  const ListObjectsResult& result() const { return all_; }

 private:
  ListObjectsResult all_{{}, {}, {}, false, 0};
  QSet<QString> seenPrefixes_;
};

// The standard-output lines a listing page is reported with, objects first:
// "object,name:<key>,size:<bytes>,lastmodify time:<time>" and "commonPrefix,name:<prefix>".
QStringList listingPageLines(const ListObjectsResult& page);

}  // namespace pelmar
