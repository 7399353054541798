// Help pages: the page named by the translated help key, in the markdown folder of the help
// package whose version versioninfo.ini records.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTranslator>
#include <QtTest>

#include <algorithm>

#include "HelpKeyTranslator.h"
#include "HelpPages.h"
#include "LogCapture.h"

using pelmar::test::HelpKeyTranslator;
using pelmar::test::LogCapture;

namespace {

bool writeFile(const QString& path, const QByteArray& data) {
  // The result of mkpath is not checked here because a missing folder makes the open below fail.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // A short write counts as failure. QFile closes on return, so the data is on disk before the
  // code under test reads it.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// <tmp>/bin the program's folder, <tmp>/work the working directory with versioninfo.ini, the
// help package beside bin.
struct Installation {
  // The expected page paths run through bin/.., which the file system resolves only if bin exists.
  Installation() { QDir(tmp.path()).mkpath("bin"); }
  // Removes the folder and all its contents when the Installation goes out of scope, so each test
  // starts from an empty one.
  QTemporaryDir tmp;
  QString appDir() const { return tmp.filePath("bin"); }
  QString workDir() const { return tmp.filePath("work"); }
  bool writeRecord(const QByteArray& text) const {
    return writeFile(workDir() + "/versioninfo.ini", text);
  }
  // A page whose text names it, so the test sees which file was loaded.
  bool writePage(const QString& folder, const QString& page) const {
    // An empty folder name gives a double slash, which the file system treats as one, so the page
    // lands in <tmp>/markdown.
    return writeFile(tmp.path() + "/" + folder + "/markdown/" + page + ".md",
                     ("# " + page + " page\n").toUtf8());
  }
};

}  // namespace

class HelpPagesTest : public QObject {
  Q_OBJECT

 private:
  // Shows `page`, checks the file behind the URL, the log line and the browser's state.
  static void expectShown(const Installation& inst, const QString& page, const QString& folder) {
    QTextBrowser browser;
    // Has to exist before the call, since it can only hold messages logged during its lifetime.
    LogCapture log;
    const QUrl url = mainwindow::showHelpPage(&browser, inst.appDir(), inst.workDir(), page);
    // The "/../" stays in the expected text because the URL is compared as a string, not as a
    // resolved path.
    const QString expected =
        "file://" + inst.appDir() + "/../" + folder + "/markdown/" + page + ".md";
    // A failing check returns from this helper only: the test is marked failed, but the calling
    // slot carries on after expectShown.
    QCOMPARE(url.toString(), expected);
    QVERIFY(log.hasExact(google::GLOG_INFO, ("markdown_PATH" + expected).toStdString()));
    QCOMPARE(browser.source(), url);
    QCOMPARE(browser.toPlainText().trimmed(), page + " page");  // the heading, as markdown
    QCOMPARE(browser.textInteractionFlags(), Qt::NoTextInteraction);
  }

 private slots:
  // When this fails, Qt Test runs none of the test slots, so a binary without the translations
  // gives one clear failure instead of many.
  void initTestCase() { QVERIFY(QFile::exists(":/translations/translations/PelMar_EN.qm")); }

  void shippedTranslationsNameThePageByLanguage_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("page");
    for (const char* tag : {"CH", "EN", "KR"}) {
      const QString t = tag;
      // The first two keys have a page per language, so CH with eye-dayan expects CH-eye-dayan.
      // The other two expect the bare key under all three tags.
      QTest::newRow(qPrintable(t + " eye-dayan")) << t << "eye-dayan" << t + "-eye-dayan";
      QTest::newRow(qPrintable(t + " skin-quzhou")) << t << "skin-quzhou" << t + "-skin-quzhou";
      QTest::newRow(qPrintable(t + " eye-yandai")) << t << "eye-yandai"
                                                   << "eye-yandai";
      QTest::newRow(qPrintable(t + " nose-bigao")) << t << "nose-bigao"
                                                   << "nose-bigao";
    }
  }
  void shippedTranslationsNameThePageByLanguage() {
    QFETCH(QString, tag);
    QFETCH(QString, key);
    QFETCH(QString, page);
    Installation inst;
    QVERIFY(inst.writeRecord("[PelMar]\nupdate_version=1.2.3\n"));
    QVERIFY(inst.writePage("Update1.2.3", page));
    QTranslator translator;
    QVERIFY(translator.load(":/translations/translations/PelMar_" + tag + ".qm"));
    QCoreApplication::installTranslator(&translator);
    // The temporary from toLatin1 lives until the end of this statement, so the pointer is valid
    // for the whole call.
    const QString name = mainwindow::helpPageName(key.toLatin1().constData());
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(name, page);
    expectShown(inst, name, "Update1.2.3");
  }

  void withoutTranslationThePageIsTheKey() {
    // Qt returns the source text when no translator answers, so this relies on earlier tests
    // having removed theirs.
    QCOMPARE(mainwindow::helpPageName("eye-dayan"), QString("eye-dayan"));
  }

  void translatorDoubleStandsForAShippedFile() {
    HelpKeyTranslator korean("KR");
    QCoreApplication::installTranslator(&korean);
    // All three lookups are made while the translator is installed and are checked only after its
    // removal, so a failed check cannot skip the removal.
    const QString translated = mainwindow::helpPageName("face0-lianxing");
    const QString untranslated = mainwindow::helpPageName("eye-yandai");
    // The key is the one translated above, but under another context, which the double must leave
    // alone.
    const QString otherContext = QCoreApplication::translate("MainWindowClass", "face0-lianxing");
    QCoreApplication::removeTranslator(&korean);
    QCOMPARE(translated, QString("KR-face0-lianxing"));
    QCOMPARE(untranslated, QString("eye-yandai"));
    QCOMPARE(otherContext, QString("face0-lianxing"));
  }

  void missingUpdateVersionGivesTheFolderUpdate() {
    Installation inst;
    // The record exists but has no update_version, so nothing follows "Update" in the folder name.
    QVERIFY(inst.writeRecord("[Pelmar]\ncurrent_version=1.2.3\n"));
    QVERIFY(inst.writePage("Update", "CH-eye-dayan"));
    expectShown(inst, "CH-eye-dayan", "Update");
  }

  void missingVersionInfoIsLoggedAndLooksAboveTheProgram() {
    Installation inst;
    QVERIFY(inst.writePage("", "CH-eye-dayan"));  // <tmp>/markdown
    // The error is logged inside expectShown while that helper's own capture is alive too, so this
    // check needs both captures to receive the message.
    LogCapture log;
    expectShown(inst, "CH-eye-dayan", "");
    QVERIFY(log.hasExact(google::GLOG_ERROR, "There isn't versioninfo.ini !"));
  }

  // The folder looked up once per picture set-up: the record's update folder; the updater folder
  // itself for the version installed inside it; a missing record logged only once.
  void helpFolderOfEachInstallation() {
    Installation inst;
    QVERIFY(inst.writeRecord("[PelMar]\nupdate_version=1.2.3\n"));
    QCOMPARE(mainwindow::helpUpdateFolder(inst.appDir(), inst.workDir()), QString("Update1.2.3"));

    // <tmp>/bin inside an updater folder <tmp>: its pages are <tmp>/markdown.
    QVERIFY(writeFile(inst.tmp.path() + "/UpdateConfig.ini", "[update_software]\n"));
    QVERIFY(inst.writePage("", "CH-eye-dayan"));
    // The record still names 1.2.3 at this point, so the empty result shows that UpdateConfig.ini
    // one level above bin takes precedence over it.
    const QString folder = mainwindow::helpUpdateFolder(inst.appDir(), inst.workDir());
    QCOMPARE(folder, QString());
    QTextBrowser browser;
    const QUrl url = mainwindow::showHelpPageOf(&browser, inst.appDir(), folder, "CH-eye-dayan");
    // The empty folder name sits between two slashes, hence the "//" before markdown.
    QCOMPARE(url.toString(), "file://" + inst.appDir() + "/..//markdown/CH-eye-dayan.md");
    QCOMPARE(browser.toPlainText().trimmed(), QString("CH-eye-dayan page"));

    // Both files have to go: with UpdateConfig.ini left the updater case would apply again, and
    // with the record left the answer would be Update1.2.3.
    QFile::remove(inst.tmp.path() + "/UpdateConfig.ini");
    QFile::remove(inst.workDir() + "/versioninfo.ini");
    LogCapture log;
    // Three lookups must add up to one error. The record was found earlier in this test, so the
    // empty answer also shows that the first result is not kept for good.
    for (int setUp = 0; setUp < 3; ++setUp)
      QCOMPARE(mainwindow::helpUpdateFolder(inst.appDir(), inst.workDir()), QString());
    const std::vector<std::string> errors = log.messages(google::GLOG_ERROR);
    // QCOMPARE wants both sides of the same type, and std::count returns a wider signed integer
    // than int.
    QCOMPARE(int(std::count(errors.begin(), errors.end(), "There isn't versioninfo.ini !")), 1);
  }

  void missingPageLeavesTheBrowserEmpty() {
    Installation inst;
    QVERIFY(inst.writeRecord("[PelMar]\nupdate_version=1.2.3\n"));
    QVERIFY(inst.writePage("Update1.2.3", "CH-eye-dayan"));
    QTextBrowser browser;
    // A page that does load comes first, so the later emptiness is the effect of the missing page
    // and not the state of a new browser.
    mainwindow::showHelpPage(&browser, inst.appDir(), inst.workDir(), "CH-eye-dayan");
    QVERIFY(!browser.toPlainText().isEmpty());
    mainwindow::showHelpPage(&browser, inst.appDir(), inst.workDir(), "CH-eye-wocan");
    QVERIFY(browser.toPlainText().isEmpty());
    // Text interaction has to stay off even when there is no page to show.
    QCOMPARE(browser.textInteractionFlags(), Qt::NoTextInteraction);
  }
};

QTEST_MAIN(HelpPagesTest)
#include "HelpPagesTest.moc"
