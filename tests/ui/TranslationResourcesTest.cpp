/*
 * Loads compiled translation files from the resources into a bare QTranslator and asks it for
 * texts directly, without installing it in an application. One test covers loading alone; the
 * other looks up captions, the watermark and the help keys in the context "QObject". Both run once
 * per data row, so a broken language is reported under its own tag.
 */
#include <QFile>
#include <QTranslator>
#include <QtTest>

#include <iterator>

// The help keys of the feature cards that have a page per language; "eye-yandai" and
// "nose-bigao" have none.
const char* const kHelpKeys[] = {
    "eye-quheiyanquan", "eye-dayan",      "eye-kaiyanjiao",  "eye-shuangyanpi", "eye-wocan",
    "eye-meixing",      "face0-lianxing", "face0-yanjing",   "face0-bizi",      "face0-zhuichun",
    "face0-xiaba",      "face0-shoulian", "face0-xiahe",     "face-leigou",     "face-pingguoji",
    "skin-mopi",        "skin-meibai",    "skin-qubanqudou", "skin-quzhou",     "nose-daxiao",
    "nose-biyi",        "nose-shangen",   "nose-biliang",    "nose-bijian",     "nose-bixing",
    "nose-bixiaozhu",   "lip-fengchun",   "lip-Mchun",       "renzhonggou",     "renzhong_length",
    "jingxiang",        "lunkuoxian",     "cankaoxian"};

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

  // The main window's own texts, context "QObject": captions, watermark default, help keys.
  void mainWindowTexts_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<QString>("watermark");
    QTest::newRow("CH") << "CH"
                        << "原图"
                        << "修改后"
                        << "仅供参考";
    QTest::newRow("EN") << "EN"
                        << "Original"
                        << "Now"
                        << "for reference only";
    QTest::newRow("KR") << "KR"
                        << "원도"
                        << "수정후"
                        << "참조용";
  }
  void mainWindowTexts() {
    QFETCH(QString, tag);
    QFETCH(QString, original);
    QFETCH(QString, edited);
    QFETCH(QString, watermark);
    QTranslator t;
    QVERIFY(t.load(":/translations/translations/PelMar_" + tag + ".qm"));
    QCOMPARE(t.translate("QObject", "原图"), original);
    QCOMPARE(t.translate("QObject", "修改后"), edited);
    QCOMPARE(t.translate("QObject", "仅供参考"), watermark);
    // Pins the size of the table, so that a key dropped by accident fails here instead of quietly
    // shrinking the loop below.
    QCOMPARE(int(std::size(kHelpKeys)), 33);
    // A help key translates to the language tag, a hyphen and the key itself: with tag EN,
    // "eye-dayan" must give "EN-eye-dayan".
    for (const char* key : kHelpKeys)
      QCOMPARE(t.translate("QObject", key), tag + "-" + QString::fromLatin1(key));
    // translate() returns a null string for a text it does not hold, so isNull() means that there
    // is no entry.
    QVERIFY(t.translate("QObject", "eye-yandai").isNull());
    QVERIFY(t.translate("QObject", "nose-bigao").isNull());
  }
};

// Resources and translators need no widgets, so a core application is enough and no display is
// required.
QTEST_GUILESS_MAIN(TranslationResourcesTest)
#include "TranslationResourcesTest.moc"
