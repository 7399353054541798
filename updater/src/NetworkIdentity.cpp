/*
 * Turns the system's addresses and adapters into text lists that are never empty. The filters take
 * plain lists, so they work on made-up input as well as on what systemAddresses and systemAdapters
 * read.
 */
#include "NetworkIdentity.h"

#include <QNetworkInterface>

QStringList ipv4ListFrom(const QList<QHostAddress>& addresses) {
  QStringList list;
  for (const QHostAddress& address : addresses) {
    if (address == QHostAddress(QHostAddress::LocalHost)) continue;
    // An IPv6 address such as fe80::1 gives 0 here; an IPv4-mapped one is converted and passes.
    if (address.toIPv4Address() == 0) continue;
    list << QHostAddress(address.toIPv4Address()).toString();
  }
  if (list.isEmpty()) list << QStringLiteral("127.0.0.1");
  return list;
}

QStringList macListFrom(const QList<AdapterEntry>& adapters) {
  QStringList list;
  for (const AdapterEntry& adapter : adapters) {
    if (!adapter.up || adapter.loopback) continue;
    if (adapter.humanReadableName.contains(QLatin1String("vmware"), Qt::CaseInsensitive)) continue;
    // An empty hardware address is kept as an empty entry, and then no fallback is added.
    list << adapter.hardwareAddress;
  }
  if (list.isEmpty()) list << QStringLiteral("00:00:00:00:00:00");
  return list;
}

QList<QHostAddress> systemAddresses() { return QNetworkInterface::allAddresses(); }

QList<AdapterEntry> systemAdapters() {
  QList<AdapterEntry> adapters;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    AdapterEntry entry;
    entry.humanReadableName = i.humanReadableName();
    entry.hardwareAddress = i.hardwareAddress();
    entry.up = i.flags().testFlag(QNetworkInterface::IsUp);
    entry.loopback = i.flags().testFlag(QNetworkInterface::IsLoopBack);
    adapters << entry;
  }
  return adapters;
}
