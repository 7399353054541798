/*
 * Decides whether a feedback text may be sent and whether enough time has passed since the last
 * recorded post. The text check touches no outside state. The gate keeps a single time in an ini
 * file, and reading and writing share one key and one format, so a stored time parses back.
 */
#include "MessageBoardRules.h"

#include <glog/logging.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <cctype>
#include <memory>

bool messageTextAcceptable(const QString& text) {
  if (text.isEmpty()) return false;
  // The character classes are kept exactly as the service's rule was written, letters included.
  static const QRegularExpression signs(QString::fromUtf8("[sp{P}\n\r=+$￥<>^`~|]"));
  static const QRegularExpression cjkPunctuation(
      QString::fromUtf8("[。|？|！|，|、|；|：|“|”|‘|’|（|）|《|》|〈|〉|【|】|『|』|「|」|﹃|﹄|"
                        "〔|〕|…|—|～|﹏|￥]"));
  QString rest = text;
  rest.remove(signs);
  rest.remove(cjkPunctuation);
  const int length = rest.size();
  int bytes = 0;
  for (const char c : rest.toUtf8()) {
    const auto u = static_cast<unsigned char>(c);
    const bool asciiPunct = u >= 0x21 && u <= 0x7e && !std::isalnum(u);
    const bool asciiSpace = u == ' ' || (u >= 0x09 && u <= 0x0d);
    if (u >= 0x80 || (!asciiPunct && !asciiSpace)) ++bytes;
  }
  // length counts characters but bytes counts UTF-8 bytes: "ab!!" gives 2 >= 2 and passes, "a!!!"
  // gives 1 >= 2 and fails, and a Chinese character adds three.
  return bytes >= length / 2;
}

namespace {

QSettings* openGate(const QString& iniPath) {
  auto* ini = new QSettings(iniPath, QSettings::IniFormat);
  ini->setIniCodec("UTF-8");
  return ini;
}

}  // namespace

bool canPostToday(const QString& iniPath, const QDateTime& now) {
  const QString nowText = now.toString(kMessageTimeFormat);
  std::unique_ptr<QSettings> ini(openGate(iniPath));
  // Constructing QSettings does not create the file, so this test still works after openGate.
  if (!QFileInfo::exists(iniPath)) {
    LOG(ERROR) << " [" << nowText.toStdString() << "] frist post MessageBoard !";
    ini->setValue("Time/Time", nowText);
    ini->sync();
    return true;
  }
  const QString stored = ini->value("Time/Time").toString();
  const QDateTime last = QDateTime::fromString(stored, kMessageTimeFormat);
  // Counts 86400 seconds, not calendar days: a post on Monday at 18:00 opens the gate on Tuesday
  // at 18:00.
  if (last.isValid() && last.addSecs(86400) <= now) {
    LOG(ERROR) << " [" << nowText.toStdString() << "] today frist post MessageBoard !";
    return true;
  }
  LOG(ERROR) << " [" << stored.toStdString() << "] today has been post MessageBoard !";
  return false;
}

void recordMessagePost(const QString& iniPath, const QDateTime& now) {
  std::unique_ptr<QSettings> ini(openGate(iniPath));
  ini->setValue("Time/Time", now.toString(kMessageTimeFormat));
  ini->sync();
}
