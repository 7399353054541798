#include <QFile>
#include <QTranslator>
#include <QtTest>

// The three compiled translations are in the resources and load as translators.
class TranslationResourcesTest : public QObject {
  Q_OBJECT
 private slots:
  void eachLanguageLoads_data() {
    QTest::addColumn<QString>("base");
    QTest::newRow("CH") << "PelMar_CH";
    QTest::newRow("EN") << "PelMar_EN";
    QTest::newRow("KR") << "PelMar_KR";
  }
  void eachLanguageLoads() {
    QFETCH(QString, base);
    const QString path = ":/translations/translations/" + base + ".qm";
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QTranslator t;
    QVERIFY(t.load(path));
  }
};

QTEST_GUILESS_MAIN(TranslationResourcesTest)
#include "TranslationResourcesTest.moc"
