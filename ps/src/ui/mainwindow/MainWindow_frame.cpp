/*
 * Gives the frameless window the behaviour a system title bar would otherwise supply: its buttons,
 * maximizing and restoring, dragging, and the prompts for closing and settings. The constructor
 * calls initTitleBar once; after that everything is driven by button signals and mouse events. A
 * press records m_pressPos, and the moves that follow use it to drag the window. Dialogs run
 * modally between showOverlay and hideOverlay.
 */
#include "MainWindow.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QWheelEvent>

#include "GeneralSettingDialog.h"
#include "TouchHoldButton.h"
#include "WarnDialog.h"
#include "loadDialog.h"

void MainWindow::initTitleBar() {
  connect(ui.Btn_home, &QPushButton::clicked, this, &MainWindow::returnHome);
  connect(ui.Btn_clean, &QPushButton::clicked, this, &MainWindow::clearAllSteps);
  // Both start disabled because there is no step to move to yet; commitSliderEdits enables undo,
  // and undoStep enables redo.
  ui.Btn_undo->setEnabled(false);
  ui.Btn_redo->setEnabled(false);
  connect(ui.Btn_undo, &QPushButton::clicked, this, &MainWindow::undoStep);
  connect(ui.Btn_redo, &QPushButton::clicked, this, &MainWindow::redoStep);
  connect(ui.pBSave, &QPushButton::clicked, this, &MainWindow::saveImage);
  connect(ui.pB_setting, &QPushButton::clicked, this, &MainWindow::openSettings);
  connect(ui.pB_min, &QPushButton::clicked, this, &QWidget::showMinimized);
  connect(ui.pB_max, &QPushButton::clicked, this, &MainWindow::toggleMaximized);
  connect(ui.pB_close, &QPushButton::clicked, this, &MainWindow::onCloseClicked);
  // The original is shown only while the button is held, so press and release are wired rather
  // than a click, for mouse and touch alike.
  connect(ui.Btn_compare, &QPushButton::pressed, this, &MainWindow::showOriginPreview);
  connect(ui.Btn_compare, &TouchHoldButton::touchBegin, this, &MainWindow::showOriginPreview);
  connect(ui.Btn_compare, &QPushButton::released, this, &MainWindow::showWorkPreview);
  connect(ui.Btn_compare, &TouchHoldButton::touchEnd, this, &MainWindow::showWorkPreview);
  connect(ui.Btn_compare2, &QPushButton::clicked, this, &MainWindow::enterSideBySideCompare);
  connect(ui.Btn_compare2_f, &QPushButton::released, this, &MainWindow::leaveSideBySideCompare);
  connect(ui.Btn_compare_save, &QPushButton::released, this, &MainWindow::saveCompareImage);
}

void MainWindow::toggleMaximized() {
  m_canvasScale = 1.0f;
  // Read before the state changes, because the icon, insets and margins below still need to know
  // which way the switch went.
  const bool restore = isMaximized() || isFullScreen();
  if (restore) {
    showNormal();
    // screenNumber gives -1 for a window on no screen; that becomes 0, and an index beyond the
    // list falls back to the primary screen.
    const int n = qMax(0, QApplication::desktop()->screenNumber(this));
    const QSize screen =
        QGuiApplication::screens().value(n, QGuiApplication::primaryScreen())->geometry().size();
    // Two thirds, rounded to the nearest pixel: 1920 x 1080 gives 1280 x 720, and a width of 1366
    // gives 2732 / 3, so 911.
    const auto twoThirds = [](int length) { return qRound(double(qRound(length * 2.0)) / 3.0); };
    resize(twoThirds(screen.width()), twoThirds(screen.height()));
    // Centred on the default screen, whichever screen the window was on.
    move(QGuiApplication::primaryScreen()->geometry().center() - rect().center());
  } else {
    setWindowState(Qt::WindowMaximized);
  }
  // The canvas has a new size, so the picture is set again and the view reset, in keeping with the
  // scale of 1 stored above.
  ui.wCanvas->setWorkImage(matToImage(m_workImage));
  ui.wCanvas->resetView();
  ui.pB_max->setIcon(QIcon(restore ? QStringLiteral(":/MainWindow/res/fullW.png")
                                   : QStringLiteral(":/MainWindow/res/normalW.png")));
  if (ui.wTool_2->isHidden()) {
    m_captionOriginInset = restore ? 80 : 85;
    m_captionEditedInset = m_captionOriginInset;
    placeCompareCaptions();
    ui.wCanvas_2->setWorkImage(m_compareOrigin);
    ui.wCanvas_3->setWorkImage(m_compareEdited);
  }
  const int margin = restore ? 9 : 0;
  ui.verticalLayout->setContentsMargins(margin, margin, margin, margin);
  m_canvasSize = ui.wCanvas->size();
}

// With nothing unsaved the window closes at once. Otherwise only the answer 1 closes it, and every
// other result leaves it open.
void MainWindow::onCloseClicked() {
  if (m_saved) {
    close();
    return;
  }
  WarnDialog warn(3, nullptr);
  showOverlay();
  const int answer = warn.exec();
  hideOverlay();
  if (answer == 1) close();
}

void MainWindow::openSettings() {
  GeneralSettingDialog settings(nullptr);
  const QSize before = size();
  // The size is captured by value before the dialog runs, so that changeLanguage can return to it
  // after new texts have changed the layout.
  connect(&settings, &GeneralSettingDialog::sigChangeLanguage, this,
          [this, before] { changeLanguage(before); });
  showOverlay();
  if (settings.exec() == 1) resize(before);
  hideOverlay();
}

void MainWindow::changeLanguage(QSize size) {
  retranslateWindow();
  m_loadDialog->retranslateUi();
  // The form's texts put every line edit back to "0": a slider that stands elsewhere is moved
  // away and back, so its line edit shows its value and its effect is applied again.
  for (QSlider* slider : ui.widget_4->findChildren<QSlider*>()) {
    const int value = slider->value();
    if (value == 0) continue;
    slider->setValue(0);
    // A slider emits valueChanged only on a real change: setting 40 on one already at 40 would do
    // nothing, while 40 to 0 to 40 reaches its slots.
    slider->setValue(value);
  }
  resize(size);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_pressPos = event->pos();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  // childAt finds the deepest child under the pointer. Over bare window area it is null, and the
  // cursor and icon stay as they were.
  QWidget* child = childAt(event->pos());
  if (child == nullptr) return;

  // Disabled cards keep the arrow; every other disabled control shows it cannot be used.
  const bool forbidden =
      !child->isEnabled() && !child->objectName().contains(QLatin1String("wTCCard"));
  setCursor(forbidden ? Qt::ForbiddenCursor : Qt::ArrowCursor);

  const bool overWindowButton = child == ui.pB_min || child == ui.pB_max || child == ui.pB_close;
  if (event->buttons() == Qt::LeftButton) {
    // A maximized window is not dragged, and a drag that passes over the window buttons does not
    // move the window either.
    if (isMaximized() || isMinimized() || overWindowButton) return;
    if (child == ui.widget_3 || ui.widget_3->isAncestorOf(child)) {
      // Keeps the grabbed point under the pointer: pressed at (100, 10) and now at (130, 15), the
      // window moves by (30, 5).
      move(mapToGlobal(event->pos() - m_pressPos));
    }
  }

  const bool big = isMaximized() || isFullScreen();
  const bool hovered = child == ui.pB_max;
  const char* icon = big ? (hovered ? ":/MainWindow/res/max_r.png" : ":/MainWindow/res/normalW.png")
                         : (hovered ? ":/MainWindow/res/full_r.png" : ":/MainWindow/res/fullW.png");
  ui.pB_max->setIcon(QIcon(QString::fromLatin1(icon)));
}

// Accepting ends a wheel event that no child took, so it has no effect on the window.
void MainWindow::wheelEvent(QWheelEvent* event) { event->accept(); }
