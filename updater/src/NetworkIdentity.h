#pragma once
// The machine's addresses that the version report carries, with their fallbacks.
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// One network adapter as the report looks at it.
struct AdapterEntry {
  QString humanReadableName;
  QString hardwareAddress;
  bool up = false;
  bool loopback = false;
};

// Dotted IPv4 texts of `addresses` in order, without 127.0.0.1 and addresses whose IPv4 value
// is 0 (IPv6, 0.0.0.0); "127.0.0.1" alone when none is left.
QStringList ipv4ListFrom(const QList<QHostAddress>& addresses);

// Hardware addresses of the adapters that are up, not loopback and not named VMware (any
// case), in order; "00:00:00:00:00:00" alone when none is left.
QStringList macListFrom(const QList<AdapterEntry>& adapters);

// The system's addresses and adapters, in the order the system lists them.
QList<QHostAddress> systemAddresses();
QList<AdapterEntry> systemAdapters();
