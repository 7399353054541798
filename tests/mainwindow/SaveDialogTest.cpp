// The save dialog on its own: its form, the proposed name from the clock, savePath.ini, the
// name and type rules, writing (the chosen format, the previous file kept on failure), the
// folder chooser, the swallowed keys and the ways out.
#include <QComboBox>
#include <QDesktopServices>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>
#include <opencv2/core.hpp>

#include "ImageConversion.h"
#include "LogCapture.h"
#include "SaveDialog.h"
#include "WindowSeams.h"

namespace {

// Red follows x and green follows y, so a shifted, cropped or swapped picture differs in its
// pixels. Both wrap at 256: pixel (3, 52) has red 3 and green 260 % 256 = 4, with blue fixed at
// 99.
QImage gradient(int w, int h) {
  QImage picture(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) picture.setPixel(x, y, qRgb(x % 256, (y * 5) % 256, 99));
  }
  return picture;
}

// True only when the file opened and every byte was accepted; an existing file is cut to nothing
// first. The file closes when f goes out of scope.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty file both give an empty array, so a caller that
// compares contents must first check that it got something.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Finds a child at any depth by its object name and its type; with T = QWidget every kind of
// widget matches. A missing child ends the whole test program through qFatal, so callers use the
// result without a null check.
template <typename T>
T* part(SaveDialog& d, const char* name) {
  T* w = d.findChild<T*>(name);
  if (w == nullptr) qFatal("no %s", name);
  return w;
}

// Records the folder URLs "打开所在文件夹" asks the system to open, instead of opening them.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // QDesktopServices calls this by its name through the meta-object, so it has to stay a slot that
  // takes one QUrl.
  void open(const QUrl& url) { urls << url; }
};

}  // namespace

// QtTest runs initTestCase once, then init before every test slot, and cleanupTestCase at the end.
// The tests share the folders under tmp_ and savePath.ini, but each makes its own dialogs and
// reaches their parts by object name.
class SaveDialogTest : public QObject {
  Q_OBJECT
  std::unique_ptr<QTemporaryDir> tmp_;
  // out_ ends in a slash, so file names are appended to it directly; app_ and pictures_ have none.
  // Where a path without the slash is needed, chopped(1) takes it off.
  QString app_, out_, pictures_;

  QString ini() const { return app_ + "/savePath.ini"; }
  // Call this before making the dialog, which shows the stored folder as soon as it is
  // constructed. The sync puts the value on disk for the dialog's own reading of the file.
  void storeFolder(const QString& folder) {
    QSettings s(ini(), QSettings::IniFormat);
    s.setValue("savePath/name", folder);
    s.sync();
  }
  // Clicks the real button and reads the outcome from the page: 0 is the form, 1 the success page.
  // A failed save stays on page 0, so a dialog can be tried again, but after a success the page no
  // longer tells anything about a further save.
  static bool save(SaveDialog& d) {
    QTest::mouseClick(part<QPushButton>(d, "BtnOk"), Qt::LeftButton);
    return part<QStackedWidget>(d, "stackedWidget")->currentIndex() == 1;
  }

 private slots:
  void initTestCase() {
    tmp_ = std::make_unique<QTemporaryDir>();
    app_ = tmp_->filePath("bin");
    out_ = tmp_->filePath("out") + "/";
    pictures_ = tmp_->filePath("home/Pictures");
    QDir().mkpath(app_);
    QDir().mkpath(out_);
    QDir().mkpath(pictures_);
    // The Pictures folder of a home of our own.
    qputenv("HOME", tmp_->filePath("home").toUtf8());
    // On Linux the Pictures folder can be redirected by user-dirs.dirs in the configuration
    // folder; pointing that at the empty home keeps the machine's own setting out of the test.
    qputenv("XDG_CONFIG_HOME", tmp_->filePath("home/.config").toUtf8());
    // The lambda stays installed across all tests, so it holds its own copy of the path rather
    // than the test object.
    const QString app = app_;
    window_seams::setFolders([app] { return window_seams::Folders{app, app}; });
    // The proposed name has no seconds: 17:05:41 on 9 March 2026 gives 202603091705.
    SaveDialog::setClock([] { return QDateTime(QDate(2026, 3, 9), QTime(17, 5, 41)); });
  }
  // The seams are global. The picker is cleared here as well because a failing QVERIFY returns
  // from its test at once and skips the reset there.
  void cleanupTestCase() {
    window_seams::setFolders(nullptr);
    window_seams::setFolderPicker(nullptr);
    SaveDialog::setClock(nullptr);
  }
  // Puts the usual folder back before each test, since several tests store another one or delete
  // the file.
  void init() { storeFolder(out_); }

  void theFormAndItsStartingState() {
    SaveDialog d(gradient(400, 200));
    QCOMPARE(d.size(), QSize(589, 378));
    QCOMPARE(d.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    QVERIFY(d.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(part<QWidget>(d, "widget")->size(), QSize(571, 360));
    auto* preview = part<QLabel>(d, "label_image");
    QCOMPARE(preview->size(), QSize(225, 326));
    // The width is the limit: 225 / 400 = 0.5625, and 200 * 0.5625 = 112.5 is cut to 112. Fitting
    // the height of 326 would need a width of 652.
    QCOMPARE(preview->pixmap(Qt::ReturnByValue).size(),
             QSize(225, 112));  // 400 x 200 fitted, aspect kept
    QCOMPARE(part<QLineEdit>(d, "lineEdit_name")->text(), QString("202603091705"));
    auto* types = part<QComboBox>(d, "comboBox_name");
    QCOMPARE(types->count(), 3);
    QCOMPARE(types->currentText(), QString(".jpg"));
    QCOMPARE(types->itemText(1), QString(".png"));
    QCOMPARE(types->itemText(2), QString(".bmp"));
    auto* road = part<QLineEdit>(d, "lineEdit_road");
    QCOMPARE(road->text(), out_);
    QCOMPARE(road->toolTip(), out_);
    // The path cannot be typed, only changed through Btn_road.
    QVERIFY(!road->isEnabled());
    QCOMPARE(part<QStackedWidget>(d, "stackedWidget")->currentIndex(), 0);
    QVERIFY(!d.m_openNew);
    const struct {
      const char* name;
      const char* text;
    } texts[] = {
        {"label", "保存图片"},      {"label_road", "保存路径"}, {"Btn_road", "更改"},
        {"label_name", "文件信息"}, {"BtnCancel", "取消"},      {"BtnOk", "保存"},
        {"label_3", "保存成功"},    {"Btn_new", "打开新图片"},  {"Btn_show", "打开所在文件夹"}};
    for (const auto& t : texts) {
      QWidget* w = part<QWidget>(d, t.name);
      // Labels and buttons have no common base class with text(), so the text is read as a
      // property that both have.
      const QString shown = w->property("text").toString();
      QCOMPARE(shown, QString(t.text));
    }
  }

  // The default save is a JPEG named by the clock; the file type follows the choice, never the
  // name's own ending.
  void theFileTypeFollowsTheChosenSuffix() {
    const QImage image = gradient(64, 48);
    // A null name or suffix leaves what the dialog proposes. In the second row the typed ending
    // stays part of the name, and the chosen suffix is added after it.
    const struct {
      const char* name;
      const char* suffix;
      const char* file;
      const char* format;
    } cases[] = {{nullptr, nullptr, "202603091705.jpg", "jpeg"},
                 {"photo.png", ".jpg", "photo.png.jpg", "jpeg"},
                 {"photo", ".png", "photo.png", "png"},
                 {"photo", ".bmp", "photo.bmp", "bmp"}};
    for (const auto& c : cases) {
      SaveDialog d(image);
      if (c.name) part<QLineEdit>(d, "lineEdit_name")->setText(c.name);
      if (c.suffix) part<QComboBox>(d, "comboBox_name")->setCurrentText(c.suffix);
      QVERIFY2(save(d), c.file);
      QCOMPARE(part<QLabel>(d, "label_warn")->text(), QString());
      QImageReader reader(out_ + c.file);
      // Makes the reader ignore the file's ending, so the format reported is the one really
      // written.
      reader.setDecideFormatFromContent(true);
      QCOMPARE(reader.format(), QByteArray(c.format));
      QCOMPARE(reader.size(), image.size());
    }
  }

  // PNG and BMP are exact; a save over an existing file replaces it.
  void losslessTypesReadBackExactly() {
    const QImage first = gradient(50, 40);
    const QImage second = gradient(30, 20);
    for (const char* suffix : {".png", ".bmp"}) {
      // The smaller picture is saved second under the same name, so reading back 30 x 20 proves
      // that the 50 x 40 file was replaced. Each save uses a fresh dialog.
      for (const QImage& image : {first, second}) {
        SaveDialog d(image);
        part<QLineEdit>(d, "lineEdit_name")->setText("same");
        part<QComboBox>(d, "comboBox_name")->setCurrentText(suffix);
        QVERIFY(save(d));
        const QImage back(out_ + "same" + suffix);
        const cv::Mat a = mainwindow::imageToMat(back);
        const cv::Mat b = mainwindow::imageToMat(image);
        // The sizes are compared first because cv::norm throws on matrices of different sizes. The
        // infinity norm is the largest single difference, so 0 means that every channel of every
        // pixel is equal.
        QVERIFY(a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0);
      }
    }
  }

  // While the name is empty, neither a new type nor a new folder may enable the button again; only
  // text in the name field does.
  void anEmptyNameDisablesSaving() {
    SaveDialog d(gradient(20, 20));
    auto* ok = part<QPushButton>(d, "BtnOk");
    part<QLineEdit>(d, "lineEdit_name")->clear();
    QVERIFY(!ok->isEnabled());
    part<QComboBox>(d, "comboBox_name")->setCurrentText(".png");
    QVERIFY(!ok->isEnabled());
    // Answers as a folder chooser does, without the trailing slash; the dialog adds it.
    window_seams::setFolderPicker(
        [this](QWidget*, const QString&, const QString&) { return out_.chopped(1); });
    QTest::mouseClick(part<QPushButton>(d, "Btn_road"), Qt::LeftButton);
    window_seams::setFolderPicker(nullptr);
    QVERIFY(!ok->isEnabled());
    part<QLineEdit>(d, "lineEdit_name")->setText("typed");
    QVERIFY(ok->isEnabled());
    QVERIFY(save(d));
    // The type chosen while saving was disabled still counts.
    QVERIFY(QFile::exists(out_ + "typed.png"));
  }

  // A folder that is missing or cannot be written: the red line, no file, the old one kept.
  void aFailedSaveSaysSoAndKeepsThePreviousFile() {
    const QString locked = tmp_->filePath("locked") + "/";
    QDir().mkpath(locked);
    const QImage old = gradient(10, 10);
    QVERIFY(old.save(locked + "keep.png"));
    // Without the write permission the folder can be listed and its files read, but no file can be
    // created or replaced in it.
    QFile::setPermissions(locked.chopped(1), QFile::ReadOwner | QFile::ExeOwner);
    const bool writable = QFileInfo(locked.chopped(1)).isWritable();
    // A folder path whose parent is a file fails for every user, root included.
    QVERIFY(writeFile(tmp_->filePath("plain"), "a file, not a folder"));
    for (const QString& folder :
         {tmp_->filePath("gone") + "/", tmp_->filePath("plain") + "/inner/", locked}) {
      if (folder == locked && writable) continue;  // running as root: nothing is locked
      storeFolder(folder);
      SaveDialog d(gradient(64, 48));
      part<QLineEdit>(d, "lineEdit_name")->setText("keep");
      part<QComboBox>(d, "comboBox_name")->setCurrentText(".png");
      // A new capture for each folder, so an error logged in an earlier round cannot satisfy the
      // check.
      pelmar::test::LogCapture log;
      QVERIFY(!save(d));
      QVERIFY(log.hasExact(google::GLOG_ERROR, "save pic failed !"));
      QVERIFY(!log.contains(google::GLOG_ERROR, "succeed"));
      QCOMPARE(part<QLabel>(d, "label_warn")->text(), QString("保存失败！"));
      // A failed save must not create the missing folder as a side effect.
      QVERIFY(!QFile::exists(tmp_->filePath("gone")));
      // Choosing a folder that exists and saving again succeeds.
      window_seams::setFolderPicker(
          [this](QWidget*, const QString&, const QString&) { return out_.chopped(1); });
      QTest::mouseClick(part<QPushButton>(d, "Btn_road"), Qt::LeftButton);
      window_seams::setFolderPicker(nullptr);
      // The same dialog is used again: the failed try left it on page 0, so page 1 now comes from
      // this save.
      QVERIFY(save(d));
      QVERIFY(part<QLabel>(d, "label_warn")->text().isEmpty());
    }
    // The permission is needed again so that the temporary folder can be removed with its
    // contents.
    QFile::setPermissions(locked.chopped(1),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The size tells the files apart: the old picture is 10 x 10, the ones saved above are 64 x
    // 48.
    QCOMPARE(QImage(locked + "keep.png").size(), old.size());
    QCOMPARE(QDir(locked).entryList(QDir::Files), QStringList{"keep.png"});
  }

  // The target opened, then the picture cannot be encoded (wider than a JPEG may be): the file
  // of that name keeps every byte it had, and nothing else is left in the folder.
  void aWriteThatFailsHalfwayKeepsThePreviousFile() {
    const QString folder = tmp_->filePath("halfway") + "/";
    QDir().mkpath(folder);
    QVERIFY(gradient(10, 10).save(folder + "keep.jpg"));
    const QByteArray before = readFile(folder + "keep.jpg");
    // Two failed reads would both be empty and compare equal below.
    QVERIFY(!before.isEmpty());
    storeFolder(folder);
    // A JPEG stores its width in 16 bits, at most 65535, so 70000 columns cannot be encoded
    // although the picture itself is valid.
    QImage tooWide(70000, 1, QImage::Format_RGB32);
    tooWide.fill(Qt::red);
    SaveDialog d(tooWide);
    part<QLineEdit>(d, "lineEdit_name")->setText("keep");
    part<QComboBox>(d, "comboBox_name")->setCurrentText(".jpg");
    pelmar::test::LogCapture log;
    QVERIFY(!save(d));
    QVERIFY(log.hasExact(google::GLOG_ERROR, "save pic failed !"));
    QCOMPARE(part<QLabel>(d, "label_warn")->text(), QString("保存失败！"));
    QCOMPARE(readFile(folder + "keep.jpg"), before);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show up.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.jpg"});
  }

  // A chosen folder is shown and stored; a cancelled chooser keeps the folder that is shown.
  void theFolderChooser() {
    const QString other = tmp_->filePath("other");
    QDir().mkpath(other);
    QString caption, start;
    QString answer = other;
    // Captures by reference, so clearing answer later turns the same picker into a cancelled one.
    window_seams::setFolderPicker([&](QWidget*, const QString& c, const QString& s) {
      caption = c;
      start = s;
      return answer;
    });
    SaveDialog d(gradient(20, 20));
    auto* road = part<QLineEdit>(d, "lineEdit_road");
    QTest::mouseClick(part<QPushButton>(d, "Btn_road"), Qt::LeftButton);
    QCOMPARE(caption, QString("选择保存路径"));
    // The chooser opens in the folder that is shown at that moment.
    QCOMPARE(start, out_);
    QCOMPARE(road->text(), other + "/");
    QCOMPARE(road->toolTip(), other + "/");
    // The choice is stored at once, before anything is saved.
    QCOMPARE(QSettings(ini(), QSettings::IniFormat).value("savePath/name").toString(), other + "/");
    answer.clear();
    QTest::mouseClick(part<QPushButton>(d, "Btn_road"), Qt::LeftButton);
    window_seams::setFolderPicker(nullptr);
    QCOMPARE(road->text(), other + "/");
    part<QLineEdit>(d, "lineEdit_name")->setText("there");
    QVERIFY(save(d));
    QVERIFY(QFile::exists(other + "/there.jpg"));
    QVERIFY(!QFile::exists(pictures_ + "/there.jpg"));
  }

  // A fresh account has no ~/Pictures: the first save creates it and succeeds there, and so
  // does the folder chooser, which starts in it.
  void aFirstSaveCreatesTheMissingPicturesFolder() {
    const QString home = tmp_->filePath("fresh-home");
    QVERIFY(QDir().mkpath(home));
    // The home of the other cases comes back however this case ends.
    struct HomeBack {
      // These are read when homeBack is made, so it has to stand before the qputenv calls that
      // follow.
      QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
      ~HomeBack() {
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", config);
      }
    } homeBack;
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    const QString pictures = home + "/Pictures";
    for (const bool viaChooser : {false, true}) {
      // Both must go before each pass: the first save leaves the folder behind, and a stored path
      // would keep the dialog from falling back to Pictures.
      QDir(pictures).removeRecursively();
      QFile::remove(ini());
      SaveDialog d(gradient(20, 20));
      QCOMPARE(part<QLineEdit>(d, "lineEdit_road")->text(), pictures + "/");
      // Making the dialog only shows the path; the folder is created later, by the save or the
      // chooser.
      QVERIFY(!QFileInfo::exists(pictures));
      if (viaChooser) {
        bool existedWhenAsked = false;
        // Notes whether the folder exists at the moment the chooser is asked, then answers as if
        // cancelled, so the save below still goes to Pictures.
        window_seams::setFolderPicker([&](QWidget*, const QString&, const QString& start) {
          existedWhenAsked = QFileInfo(start).isDir();
          return QString();
        });
        QTest::mouseClick(part<QPushButton>(d, "Btn_road"), Qt::LeftButton);
        window_seams::setFolderPicker(nullptr);
        QVERIFY(existedWhenAsked);
      }
      part<QLineEdit>(d, "lineEdit_name")->setText("first");
      QVERIFY(save(d));
      QVERIFY(QFileInfo(pictures + "/first.jpg").isFile());
    }
  }

  // Without savePath.ini the Pictures folder is used and stored; with the file but without the
  // key, it is used and the file left alone.
  void theStoredFolderFallsBackToPictures() {
    QFile::remove(ini());
    {
      // The capture starts before the dialog is made because the message is logged during
      // construction.
      pelmar::test::LogCapture log;
      SaveDialog d(gradient(20, 20));
      QCOMPARE(part<QLineEdit>(d, "lineEdit_road")->text(), pictures_ + "/");
      QVERIFY(log.hasExact(google::GLOG_ERROR, "There isn't savePath.ini !"));
    }
    QCOMPARE(QSettings(ini(), QSettings::IniFormat).value("savePath/name").toString(),
             pictures_ + "/");
    {
      // The other key keeps the file in place without the folder key. The inner scope ends the
      // QSettings object, which writes its changes to disk before the bytes are read below.
      QSettings s(ini(), QSettings::IniFormat);
      s.remove("savePath/name");
      s.setValue("other/key", 1);
    }
    // Raw bytes are compared, since reading through QSettings would not show a file rewritten with
    // the same values.
    const QByteArray before = [this] {
      QFile f(ini());
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    {
      SaveDialog d(gradient(20, 20));
      QCOMPARE(part<QLineEdit>(d, "lineEdit_road")->text(), pictures_ + "/");
    }
    QFile f(ini());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
  }

  // By default QDialog closes on Escape and Enter clicks its default button. The result is 0 for
  // Rejected as well, so it is the visible window that proves the dialog did not close, and page 0
  // that nothing was saved.
  void escapeAndKeypadEnterAreSwallowed() {
    SaveDialog d(gradient(20, 20));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::keyClick(&d, Qt::Key_Escape);
    QTest::keyClick(&d, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(d.isVisible());
    QCOMPARE(d.result(), 0);
    QCOMPARE(part<QStackedWidget>(d, "stackedWidget")->currentIndex(), 0);
  }

  // The form's texts and the failure line in each shipped language.
  void theTextsInEachLanguage() {
    const struct {
      const char* lang;
      const char* title;
      const char* change;
      const char* openNew;
      const char* failed;
    } langs[] = {{"CH", "保存图片", "更改", "打开新图片", "保存失败！"},
                 {"EN", "Save picture", "Change", "Open a new image", "Save failed!"},
                 {"KR", "그림 저장", "변경", "새 그림 열기", "저장 실패!"}};
    for (const auto& l : langs) {
      QTranslator translator;
      QVERIFY(translator.load(QString(":/translations/translations/PelMar_%1.qm").arg(l.lang)));
      // Has to be installed before the dialog is made, which takes its texts during construction.
      QApplication::installTranslator(&translator);
      // A missing folder makes every save fail, which brings up the failure line.
      storeFolder(tmp_->filePath("gone") + "/");
      SaveDialog d(gradient(20, 20));
      QCOMPARE(part<QLabel>(d, "label")->text(), QString(l.title));
      QCOMPARE(part<QPushButton>(d, "Btn_road")->text(), QString(l.change));
      QCOMPARE(part<QPushButton>(d, "Btn_new")->text(), QString(l.openNew));
      QVERIFY(!save(d));
      QCOMPARE(part<QLabel>(d, "label_warn")->text(), QString(l.failed));
      QApplication::removeTranslator(&translator);
    }
  }

  // Accepted only from the success page; closing it after a save is Rejected.
  void theWaysOut() {
    UrlRecorder urls;
    QDesktopServices::setUrlHandler("file", &urls, "open");
    // Btn_new and Btn_show both end in Accepted; m_openNew tells them apart. The rows with
    // saveFirst press a button of the success page, which is reached only after a save.
    const struct {
      const char* button;
      bool saveFirst;
      int result;
      bool openNew;
    } ways[] = {{"BtnCancel", false, QDialog::Rejected, false},
                {"BtnClose", false, QDialog::Rejected, false},
                {"BtnClose2", true, QDialog::Rejected, false},
                {"Btn_new", true, QDialog::Accepted, true},
                {"Btn_show", true, QDialog::Accepted, false}};
    for (const auto& way : ways) {
      SaveDialog d(gradient(20, 20));
      int result = -1;
      // exec() blocks in its own event loop, so the clicks are queued first and run once that loop
      // has started.
      QTimer::singleShot(0, &d, [&] {
        if (way.saveFirst) QVERIFY(save(d));
        QTest::mouseClick(part<QPushButton>(d, way.button), Qt::LeftButton);
      });
      result = d.exec();
      QCOMPARE(result, way.result);
      QCOMPARE(d.m_openNew, way.openNew);
    }
    QDesktopServices::unsetUrlHandler("file");
    // Of the five ways out only Btn_show opens a folder, exactly once, and it is the folder saved
    // to.
    QCOMPARE(urls.urls, QList<QUrl>{QUrl::fromLocalFile(out_)});
  }
};

// Makes the QApplication that widgets need and runs the slots in their declared order. The moc
// output is included after it because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(SaveDialogTest)
#include "SaveDialogTest.moc"
