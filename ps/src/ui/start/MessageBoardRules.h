#pragma once
// The message board's rules that need no window: when the submit button is enabled, and the
// once-in-24-hours gate kept in MessageTime.ini.
#include <QDateTime>
#include <QString>

// True when a feedback text may be submitted: not empty, and the UTF-8 bytes left after the
// removed signs and the ASCII punctuation and white space are at least half its length.
bool messageTextAcceptable(const QString& text);

// The gate: true when no post was recorded in iniPath (the file is then created with now), or
// the recorded time is at least 24 hours before now. Logs its decision.
bool canPostToday(const QString& iniPath, const QDateTime& now = QDateTime::currentDateTime());

// Records an accepted post at `now`.
void recordMessagePost(const QString& iniPath, const QDateTime& now = QDateTime::currentDateTime());

constexpr const char* kMessageTimeFormat = "yyyy-MM-dd hh:mm:ss";
