#pragma once
// A translator that stands for a shipped translation in help-key tests: in the context
// "QObject" it turns a key K into tag + "-" + K ("CH-eye-dayan"), except the keys that have no
// entry in the shipped files, which stay untranslated. Other contexts are not translated.
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <utility>

namespace pelmar::test {

class HelpKeyTranslator : public QTranslator {
 public:
  explicit HelpKeyTranslator(QString tag = QStringLiteral("CH"),
                             QStringList untranslated = {QStringLiteral("eye-yandai"),
                                                         QStringLiteral("nose-bigao")})
      : tag_(std::move(tag)), untranslated_(std::move(untranslated)) {}

  QString translate(const char* context, const char* sourceText, const char* = nullptr,
                    int = -1) const override {
    if (!context || !sourceText || qstrcmp(context, "QObject") != 0) return QString();
    const QString key = QString::fromUtf8(sourceText);
    if (untranslated_.contains(key)) return QString();
    return tag_ + QLatin1Char('-') + key;
  }
  bool isEmpty() const override { return false; }

 private:
  QString tag_;
  QStringList untranslated_;
};

}  // namespace pelmar::test
