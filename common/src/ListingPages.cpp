/*
 * Joins the pages of one bucket listing and finds the marker for the next page. Pages must be
 * added in listing order, since the joined result takes its marker and truncated flag from the
 * latest one.
 */
#include "pelmar/ListingPages.h"

#include <QByteArray>

namespace pelmar {

bool keyLess(const QString& a, const QString& b) {
  // QByteArray compares as unsigned bytes, which is the service's order.
  return a.toUtf8() < b.toUtf8();
}

// Without a marker from the service, the greater of the last object key and the last prefix is
// used: "a/b.zip" and "a/c/" give "a/c/". A page with neither gives empty text.
QString nextPageMarker(const ListObjectsResult& page) {
  if (!page.nextMarker.isEmpty()) return page.nextMarker;
  QString last = page.objects.isEmpty() ? QString() : page.objects.last().key;
  if (!page.commonPrefixes.isEmpty() && keyLess(last, page.commonPrefixes.last()))
    last = page.commonPrefixes.last();
  return last;
}

ListObjectsResult ListingPages::add(const ListObjectsResult& page) {
  ListObjectsResult added;
  added.objects = page.objects;
  added.nextMarker = page.nextMarker;
  added.truncated = page.truncated;
  // Only prefixes are checked for repeats; objects are taken over as they come.
  for (const QString& prefix : page.commonPrefixes) {
    if (seenPrefixes_.contains(prefix)) continue;
    seenPrefixes_.insert(prefix);
    added.commonPrefixes.append(prefix);
  }
  all_.objects += added.objects;
  all_.commonPrefixes += added.commonPrefixes;
  all_.nextMarker = page.nextMarker;
  all_.truncated = page.truncated;
  ++all_.pages;
  return added;
}

QStringList listingPageLines(const ListObjectsResult& page) {
  QStringList lines;
  for (const ObjectSummary& object : page.objects) {
    lines << QStringLiteral("object,name:") + object.key + QStringLiteral(",size:") +
                 QString::number(object.size) + QStringLiteral(",lastmodify time:") +
                 object.lastModified;
  }
  for (const QString& prefix : page.commonPrefixes)
    lines << QStringLiteral("commonPrefix,name:") + prefix;
  return lines;
}

}  // namespace pelmar
