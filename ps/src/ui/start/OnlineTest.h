#pragma once
// The settings dialog's online test: two echo requests to a configured host with the system's
// ping; online when a reply line ("ttl=", any letter case) came back within the time limit.
#include <QString>
#include <QStringList>

// Arguments for iputils ping: two requests, one second to wait for each reply, then the host.
QStringList pingArguments(const QString& host);

// False for an empty host or one that ping would read as an option (a leading "-"), for a ping
// that cannot start or runs past timeoutMs, and for output without a reply.
bool pingHostOnline(const QString& host, int timeoutMs = 30000);
