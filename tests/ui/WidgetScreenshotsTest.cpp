#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "FramelessDialog.h"
#include "MessageTips.h"
#include "MyProgressBar.h"
#include "ProcessBarDialog.h"
#include "SettingDialog.h"
#include "WarnDialog.h"
#include "WidgetTestSupport.h"
#include "loadDialog.h"

// Renders the dialogs on a real display with the real fonts, checks what only shows there
// (panels inside their windows, rounded transparent corners, texts fitting), and saves each
// picture to $PELMAR_SHOTS_DIR when it is set.
class WidgetScreenshotsTest : public QObject {
  Q_OBJECT

  QImage capture(QWidget* window) { return captureOverDesktop(window); }
  void save(const QImage& image, const QString& name) { QVERIFY(saveShot(image, name)); }
  // The window's corner shows the desktop (the panel is rounded and inset); its panel is white.
  void checkPanel(QWidget* window, const QImage& rendered, QWidget* panel) {
    const QImage raw = window->grab().toImage();
    QCOMPARE(qAlpha(raw.pixel(0, 0)), 0);
    const QPoint inside = panel->mapTo(window, QPoint(panel->width() / 2, 6));
    QCOMPARE(QColor(rendered.pixel(inside)), QColor(Qt::white));
  }

 private slots:
  void initTestCase() {
    // The composited look; without a compositing manager see the compositor_shots test.
    setCompositingProbe([] { return true; });
    substituteCjkFonts();
  }

  // One sheet per language with the seven warning kinds, for looking at them together.
  void cleanupTestCase() {
    const QString dir = qEnvironmentVariable("PELMAR_SHOTS_DIR");
    if (dir.isEmpty()) return;
    for (const char* language : {"CH", "EN", "KR"}) {
      QImage sheet(3 * 400, 3 * 210, QImage::Format_RGB32);
      sheet.fill(Qt::darkGray);
      QPainter painter(&sheet);
      for (int kind = 1; kind <= 7; ++kind) {
        const QImage shot(QString("%1/warn_%2_%3.png").arg(dir, language).arg(kind));
        painter.drawImage(((kind - 1) % 3) * 400, ((kind - 1) / 3) * 210, shot);
      }
      sheet.save(QString("%1/warn_sheet_%2.png").arg(dir, language));
    }
  }

  void warnDialogs_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("kind");
    for (const char* language : {"CH", "EN", "KR"}) {
      for (int kind = 1; kind <= 7; ++kind) {
        QTest::newRow(qPrintable(QString("%1 %2").arg(language).arg(kind))) << language << kind;
      }
    }
  }
  void warnDialogs() {
    QFETCH(QString, language);
    QFETCH(int, kind);
    auto translator = installTranslation(language);
    QVERIFY(translator);
    WarnDialog dialog(kind, nullptr);
    const QImage image = capture(&dialog);
    save(image, QString("warn_%1_%2").arg(language).arg(kind));
    QWidget* panel = dialog.findChild<QWidget*>("widget");
    checkPanel(&dialog, image, panel);

    // The message, wrapped, and the buttons stay inside the panel.
    for (QWidget* w : {static_cast<QWidget*>(dialog.findChild<QLabel*>("label")),
                       static_cast<QWidget*>(dialog.findChild<QPushButton*>("BtnOk"))}) {
      const QRect r(w->mapTo(panel, QPoint(0, 0)), w->size());
      QVERIFY2(panel->rect().contains(r), qPrintable(w->objectName()));
    }
    // Every line of the message shows.
    auto* label = dialog.findChild<QLabel*>("label");
    QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
             qPrintable(QString("needs %1, has %2")
                            .arg(label->heightForWidth(label->width()))
                            .arg(label->height())));
    auto* ok = dialog.findChild<QPushButton*>("BtnOk");
    QVERIFY2(ok->fontMetrics().horizontalAdvance(ok->text()) <= ok->width(),
             qPrintable(ok->text()));
  }

  void loadingDialog() {
    loadDialog dialog(nullptr);
    // Stop the animation part-way, so that the picture shows the running highlight.
    auto* bar = dialog.findChild<MyProgressBar*>("progressBar");
    bar->findChild<QTimer*>()->stop();
    while (bar->step() != 4) bar->advanceStep();
    const QImage image = capture(&dialog);
    save(image, "load_dialog");
    checkPanel(&dialog, image, dialog.findChild<QWidget*>("widget"));
  }

  void busyRing() {
    ProcessBarDialog dialog(nullptr);
    const QImage image = capture(&dialog);
    save(image, "busy_ring");
    // The background stays transparent; the ring is drawn.
    const QImage raw = dialog.grab().toImage();
    QCOMPARE(qAlpha(raw.pixel(5, 5)), 0);
    QVERIFY(qAlpha(raw.pixel(200 - 70, 200)) > 0);  // left side of the ring, 9 o'clock
  }

  void accountMenu_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");  // empty: logged out
    QTest::newRow("CH logged out") << "CH"
                                   << "";
    QTest::newRow("CH logged in") << "CH"
                                  << "张三丰李四五";
    QTest::newRow("EN logged out") << "EN"
                                   << "";
    QTest::newRow("EN logged in") << "EN"
                                  << "alice";
    QTest::newRow("KR logged in") << "KR"
                                  << "김민준";
  }
  void accountMenu() {
    QFETCH(QString, language);
    QFETCH(QString, name);
    auto translator = installTranslation(language);
    QVERIFY(translator);
    SettingDialog menu(nullptr);
    menu.setLoginText(name.isEmpty() ? SettingDialog::tr("立即登录") : name);
    menu.move(200, 200);
    const QImage image = capture(&menu);
    save(image, QString("account_menu_%1_%2").arg(language, name.isEmpty() ? "out" : "in"));
    checkPanel(&menu, image, menu.findChild<QWidget*>("widget"));
    menu.close();
  }

  void toast() {
    auto* tips = new MessageTips("长按图片进行拖动", nullptr);
    const QImage image = capture(tips);
    save(image, "toast");
    QVERIFY(image.width() > 100);
    tips->close();
  }
};

QTEST_MAIN(WidgetScreenshotsTest)
#include "WidgetScreenshotsTest.moc"
