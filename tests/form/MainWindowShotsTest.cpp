/*
 * Renders the main window once per language and walks through its tool pages, saving a PNG of each
 * and, where a page holds a scroll area, a second PNG scrolled to the bottom. Qt Test runs the
 * font and folder setup first, then feeds the language rows to the page test one at a time. Text
 * that overflows its widget is gathered page by page and logged at the end of each row. That log
 * never fails the test; load, exposure, size, hover and save checks do.
 */
#include <QAbstractButton>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include "ui_MainWindowClass.h"

// Screenshots of the maximised form on a real (virtual) display, one per tool page and
// language, with a hovered reset button; texts that do not fit their widget are listed.
class MainWindowShotsTest : public QObject {
  Q_OBJECT

  static QString outDir() { return QStringLiteral(PELMAR_TEST_SHOTS_DIR); }

  // Widgets whose text needs more room than they have, as "name: text".
  static QStringList clippedTexts(QWidget* root) {
    // Hidden widgets are skipped, so the result covers just the pages showing at the time of the
    // call; the caller has to switch pages and call again.
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
      if (!w->isVisible() || w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
        continue;
      QString text;
      QSize need;
      if (auto* l = qobject_cast<QLabel*>(w)) {
        text = l->text();
        // Flags of 0 keep line breaks, so a multi-line text is measured by its widest line and its
        // total height.
        need = l->fontMetrics().size(0, text);
      } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        text = b->text();
        // TextShowMnemonic leaves the & shortcut marker out of the width, as the button does when
        // it draws.
        need = b->fontMetrics().size(Qt::TextShowMnemonic, text);
        if (!b->icon().isNull() && !qobject_cast<QToolButton*>(b))
          need.rwidth() += b->iconSize().width() + 4;
      }
      // Widgets that are neither labels nor buttons also leave here, since their text was never
      // set.
      if (text.isEmpty()) continue;
      const QRect r = w->contentsRect();
      if (need.width() > r.width() || need.height() > r.height())
        out << QString("%1 (%2x%3, text %4x%5): \"%6\"")
                   .arg(w->objectName())
                   .arg(r.width())
                   .arg(r.height())
                   .arg(need.width())
                   .arg(need.height())
                   .arg(QString(text).replace("\n", "\\n"));
    }
    // Tab texts belong to the bar and not to child widgets, so the loop above can't see them. A
    // tabRect of 55x47, for example, leaves 50x32 for the text.
    for (QTabBar* bar : root->findChildren<QTabBar*>()) {
      if (!bar->isVisible()) continue;
      for (int i = 0; i < bar->count(); ++i) {
        const QSize need = bar->fontMetrics().size(0, bar->tabText(i));
        // The tab sheet gives each tab a 50x32 box inside 5px left and 15px bottom margins.
        const QRect r = bar->tabRect(i).adjusted(5, 0, 0, -15);
        if (need.width() > r.width() || need.height() > r.height())
          out << QString("tab %1 (%2x%3, text %4x%5): \"%6\"")
                     .arg(i)
                     .arg(r.width())
                     .arg(r.height())
                     .arg(need.width())
                     .arg(need.height())
                     .arg(bar->tabText(i).replace("\n", "\\n"));
      }
    }
    return out;
  }

 private slots:
  void initTestCase() {
    QStringList cjk;
    for (const QString& f : QFontDatabase().families())
      if (f.contains("CJK SC") || f.contains("WenQuanYi")) cjk << f;
    // The substitutes apply when the named family is not installed, so Chinese text still gets
    // real glyphs on a machine without it.
    if (!cjk.isEmpty()) QFont::insertSubstitutions("微软雅黑", cjk);
    QVERIFY(QDir().mkpath(outDir()));
  }

  void eachToolPage_data() {
    QTest::addColumn<QString>("lang");
    QTest::newRow("CH") << "CH";
    QTest::newRow("EN") << "EN";
  }

  void eachToolPage() {
    QFETCH(QString, lang);
    QTranslator translator;
    QVERIFY(translator.load(":/translations/translations/PelMar_" + lang + ".qm"));
    // Has to come before setupUi, which fetches the translated texts as it builds the widgets.
    // Declaring the translator ahead of the window also lets it outlive the window.
    QCoreApplication::installTranslator(&translator);
    QMainWindow window;
    Ui_MainWindowClass ui;
    ui.setupUi(&window);
    window.setWindowFlags(Qt::FramelessWindowHint);
    ui.stackedWidget_compare->setCurrentIndex(0);
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.isMaximized());
    // A bare X server has no window manager to apply the maximised state; do its part.
    window.setGeometry(window.screen()->availableGeometry());
    QTRY_COMPARE(window.size(), window.screen()->availableGeometry().size());

    const QList<QToolButton*> sections = {ui.tBSection,   ui.tBSection_2, ui.tBSection_3,
                                          ui.tBSection_4, ui.tBSection_5, ui.tBSection_6,
                                          ui.tBSection_7, ui.tBSection_8, ui.tBSection_9};
    QStringList clipped;
    for (int page = 0; page < ui.wTool_2->count(); ++page) {
      // Checks the button whose index equals the page and unchecks the rest: page 2 goes with
      // tBSection_3.
      for (int i = 0; i < sections.size(); ++i) sections[i]->setChecked(i == page);
      ui.wTool_2->setCurrentIndex(page);
      QWidget* current = ui.wTool_2->currentWidget();
      QTest::qWait(50);
      // Hover the first visible reset button of the page (the accent colour shows it).
      QPushButton* target = nullptr;
      // Comparing the visible height with the full height rejects a button partly scrolled out of
      // view, whose centre might not be reachable by the mouse.
      for (QPushButton* b : current->findChildren<QPushButton*>())
        if (b->objectName().startsWith("BtnReset") && b->isVisible() &&
            b->visibleRegion().boundingRect().height() == b->height()) {
          target = b;
          break;
        }
      // value(0) gives a null pointer on an empty list, so a page without any push button fails at
      // the check below.
      if (!target) target = current->findChildren<QPushButton*>().value(0);
      QVERIFY(target);
      QTest::mouseMove(target, target->rect().center());
      // The hover state arrives through the event loop, hence the polling; the wait after it
      // leaves time for the repaint before the grab.
      QTRY_VERIFY2(target->underMouse(), qPrintable(target->objectName()));
      QTest::qWait(50);
      const QImage shot = window.grab().toImage();
      QVERIFY(!shot.isNull());
      const QString file =
          QString("%1/%2_%3_%4.png").arg(outDir(), lang).arg(page).arg(current->objectName());
      QVERIFY2(shot.save(file), qPrintable(file));
      // And the end of the page, where the scroll area hides the lower cards.
      if (auto* area = current->findChild<QScrollArea*>()) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QTest::qWait(50);
        const QString end =
            QString("%1/%2_%3_%4_end.png").arg(outDir(), lang).arg(page).arg(current->objectName());
        QVERIFY2(window.grab().toImage().save(end), qPrintable(end));
      }
      // The whole window is scanned on each page, so widgets outside the page stack turn up
      // repeatedly; identical entries are kept once.
      for (const QString& c : clippedTexts(&window))
        if (!clipped.contains(c)) clipped << c;
    }
    QCoreApplication::removeTranslator(&translator);
    for (const QString& c : clipped) qInfo("clipped [%s] %s", qPrintable(lang), qPrintable(c));
  }
};

QTEST_MAIN(MainWindowShotsTest)
#include "MainWindowShotsTest.moc"
