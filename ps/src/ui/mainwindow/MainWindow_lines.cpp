/*
 * Shows contour lines, reference lines and the mirror preview over the picture of the current
 * history step, and wires the controls of their cards. Contour lines are painted here into a copy
 * of the picture, while reference lines are left to the canvas, which receives a draw mode, a pen
 * and a line image. Opening a card shows its help page and sets starting values; a reset asks
 * first and then shows the history picture again. initOtherSection builds the button groups and
 * connects the signals, so it has to run before the controls have any effect.
 */
#include "MainWindow.h"

#include <QButtonGroup>
#include <QFont>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>

#include "FaceBeautyProcess.h"
#include "HelpPages.h"
#include "ProfileLines.h"
#include "WarnDialog.h"
#include "WindowSeams.h"

namespace {

// The preset line colours of both colour groups (ids 0, 1, 2), as red, green, blue.
const QColor kLinePresets[] = {QColor(255, 255, 255), QColor(0, 0, 0), QColor(255, 0, 0)};

// The border of a custom line-colour swatch once a colour is chosen.
const char kChosenSwatchLook[] = "border:1px solid\t#FC5A4F;border-radius:10px;padding:2px\t4px;";

// An exclusive group keeps its checked button on setChecked(false): lifted for the moment.
void uncheck(QAbstractButton* button) {
  QButtonGroup* group = button->group();
  const bool exclusive = group != nullptr && group->exclusive();
  // Exclusivity is switched back on only where it was on before; a button outside any group is
  // simply unchecked.
  if (exclusive) group->setExclusive(false);
  button->setChecked(false);
  if (exclusive) group->setExclusive(true);
}

}  // namespace

// ---- Contour lines ---------------------------------------------------------------------------

void MainWindow::drawProfileLines(int type) {
  // Sliders and colour buttons also lead here, so a change made while the card is closed must not
  // paint over the canvas.
  if (!ui.BtnCard_lunkuoxian->isChecked()) return;
  // The clone keeps the painter away from the history entry's own pixels. Each call therefore
  // starts from a picture without lines, and a new line replaces the old one instead of adding to
  // it.
  const cv::Mat picture = historyEntry(m_step).image.clone();
  if (picture.empty()) return;
  cv::Point2d p;
  cv::Point2d q;
  if (type == 1) {
    m_process->getELinePoints(p, q);
  } else {
    m_process->getJLinePoints(p, q);
  }
  const QPointF from(p.x, p.y);
  const QPointF to(q.x, q.y);
  // Type 1 is the E line and any other value the J line; the same test picks the points above and
  // the label below.
  const profile_lines::ProfileLine line =
      type == 1 ? profile_lines::eLine(from, to) : profile_lines::jLine(from, to);

  QImage shown = matToImage(picture);
  QPainter painter(&shown);
  // The colour carries its own alpha, which is how the transparency slider reaches both the line
  // and its label.
  QPen pen(m_ejLineColor);
  pen.setWidth(ui.Slider_EJ_cuxi->value());
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.drawLine(line.from, line.to);
  QFont font(QStringLiteral("Microsoft YaHei"), 30);
  font.setItalic(true);
  painter.setFont(font);
  painter.drawText(QRect(line.label, QSize(200, 100)), 0,
                   type == 1 ? QObject::tr("E-Line") : QObject::tr("J-Line"));
  // Painting has to end before the image is handed to the canvas, while nothing is still drawing
  // on it.
  painter.end();
  ui.wCanvas->setWorkImage(shown);
  restoreCanvasView();
}

void MainWindow::openContourLineCard() {
  if (!ui.BtnCard_lunkuoxian->isChecked()) return;
  showHelpPage(mainwindow::helpPageName("lunkuoxian"));
  const cv::Mat picture = historyEntry(m_step).image;
  if (!picture.empty()) ui.wCanvas->setWorkImage(matToImage(picture));
  // The colour is set before the sliders because their change signals can already redraw with it.
  // Opaque black matches the second swatch, checked below, which has id 1 in kLinePresets.
  m_ejLineColor = QColor(0, 0, 0, 255);
  ui.Slider_EJ_cuxi->setValue(2);
  ui.Slider_EJAlpha->setValue(255);
  ui.BtnAM_eline->setChecked(true);
  ui.btn_EJCol2->setChecked(true);
  // Controls that already hold these values emit no change signal, so the line is drawn explicitly
  // for a card reopened at its starting values.
  drawProfileLines(1);
}

void MainWindow::resetLunkuoxian() {
  if (!confirmReset()) return;
  const cv::Mat picture = historyEntry(m_step).image;
  // The lines exist only in the image shown, so putting the history picture back removes them.
  // Colour, width and the chosen line stay as they are.
  if (!picture.empty()) ui.wCanvas->setWorkImage(matToImage(picture));
  restoreCanvasView();
}

void MainWindow::pickEJLineColor() {
  const QColor initial = ui.btn_EJColDefined->palette().color(QPalette::Window);
  const QColor colour = window_seams::pickColor(initial, nullptr);
  // An invalid colour means nothing was chosen: the swatch and the line keep their present look.
  if (!colour.isValid()) return;
  ui.btn_EJColDefined->setStyleSheet(swatchStyle(colour, QString::fromLatin1(kChosenSwatchLook)));
  // Only red, green and blue come from the picker; the alpha set by the slider is kept. Picking
  // (10, 20, 30) with the slider at 128 gives (10, 20, 30, 128).
  m_ejLineColor.setRgb(colour.red(), colour.green(), colour.blue(), m_ejLineColor.alpha());
  if (ui.BtnAM_eline->isChecked()) drawProfileLines(1);
  if (ui.BtnAM_jline->isChecked()) drawProfileLines(2);
  // Afterwards no button of the colour group is checked, and m_ejLineColor alone holds the custom
  // colour.
  uncheck(ui.btn_EJColDefined);
}

// ---- Reference lines -------------------------------------------------------------------------

void MainWindow::openReferenceLineCard() {
  if (!ui.BtnCard_cankaoxian->isChecked()) {
    // Closing this card needs a step of its own, because the canvas would otherwise stay in one of
    // the shape modes 1 to 3.
    ui.wCanvas->setDrawMode(888);
    return;
  }
  showHelpPage(mainwindow::helpPageName("cankaoxian"));
  const cv::Mat picture = historyEntry(m_step).image;
  // With an empty history entry this is a null image: the canvas keeps its work image, but the
  // line image is still replaced by the null one.
  const QImage shown = picture.empty() ? QImage() : matToImage(picture);
  if (!shown.isNull()) ui.wCanvas->setWorkImage(shown);
  restoreCanvasView();
  ui.wCanvas->setDrawMode(1);
  ui.wCanvas->setLineImage(shown);
  // Mode and pen are given to the canvas directly, since the controls below stay silent when they
  // already show these values. They must agree with them: the first shape button stands for mode 1
  // and the second swatch for black.
  ui.wCanvas->setPen(2, QColor(0, 0, 0, 255));
  ui.Slider_cankao_cuxi->setValue(2);
  ui.Slider_cankaoAlpha->setValue(255);
  ui.BtnAM_cankaozhi->setChecked(true);
  ui.btn_cankaoCol2->setChecked(true);
}

void MainWindow::resetCankaoxian() {
  if (!confirmReset()) return;
  const cv::Mat picture = historyEntry(m_step).image;
  const QImage shown = picture.empty() ? QImage() : matToImage(picture);
  if (!shown.isNull()) ui.wCanvas->setWorkImage(shown);
  ui.wCanvas->setLineImage(shown);
  // The canvas holds the reference line points itself, so restoring the picture is not enough to
  // remove the lines.
  ui.wCanvas->clearLinePoints();
  restoreCanvasView();
}

void MainWindow::pickCankaoColor() {
  const QColor initial = ui.btn_cankaoColDefined->palette().color(QPalette::Window);
  const QColor colour = window_seams::pickColor(initial, nullptr);
  if (!colour.isValid()) return;
  ui.btn_cankaoColDefined->setStyleSheet(
      swatchStyle(colour, QString::fromLatin1(kChosenSwatchLook)));
  // The canvas takes width and colour together, so the width is read back from its slider. The
  // alpha also comes from a slider, not from the picked colour.
  ui.wCanvas->setPen(
      ui.Slider_cankao_cuxi->value(),
      QColor(colour.red(), colour.green(), colour.blue(), ui.Slider_cankaoAlpha->value()));
  uncheck(ui.btn_cankaoColDefined);
}

// ---- Mirror ----------------------------------------------------------------------------------

void MainWindow::openMirrorCard() {
  if (!ui.BtnCard_jingxiang->isChecked()) return;
  showHelpPage(mainwindow::helpPageName("jingxiang"));
  ui.Slider_mirrorAlpha->setValue(150);
  // The preview is requested explicitly because a slider already at 150 would not report a change.
  previewMirror(0);
}

void MainWindow::resetMirror() {
  if (!confirmReset()) return;
  // The sliders go back first: their changes request a mirror preview, which would otherwise cover
  // the plain picture shown below.
  ui.Slider_mirrorPos->setValue(0);
  ui.Slider_mirrorAlpha->setValue(150);
  const cv::Mat picture = historyEntry(m_step).image;
  if (!picture.empty()) ui.wCanvas->setWorkImage(matToImage(picture));
  restoreCanvasView();
}

// ---- The section's wiring ----------------------------------------------------------------------

void MainWindow::initOtherSection() {
  // The contour lines are redrawn for whichever line is chosen; each draws on a fresh copy.
  auto redrawContour = [this] {
    if (ui.BtnAM_eline->isChecked()) drawProfileLines(1);
    if (ui.BtnAM_jline->isChecked()) drawProfileLines(2);
  };

  // The reaction reads the group member when a button toggles, not when the lambda is made. That
  // works because makeChoiceGroup only connects, and the member is assigned before a user can
  // press anything.
  m_mirrorSideGroup =
      makeChoiceGroup({ui.BtnAM_mirrorL, ui.BtnAM_mirrorR}, [this](QAbstractButton* b, bool on) {
        const int id = toggledId(m_mirrorSideGroup, b, on);
        if (id != -1) previewMirror(id == 0 ? 0 : 1);
      });
  m_ejLineGroup =
      makeChoiceGroup({ui.BtnAM_eline, ui.BtnAM_jline}, [this](QAbstractButton* b, bool on) {
        const int id = toggledId(m_ejLineGroup, b, on);
        // Ids count from 0 but line types from 1: id 0 draws type 1, the E line, and id 1 draws
        // type 2, the J line.
        if (id != -1) drawProfileLines(id == 0 ? 1 : 2);
      });
  m_ejColorGroup = makeChoiceGroup(
      {ui.btn_EJCol1, ui.btn_EJCol2, ui.btn_EJCol3, ui.btn_EJColDefined},
      [this, redrawContour](QAbstractButton* b, bool on) {
        const int id = toggledId(m_ejColorGroup, b, on);
        if (id == -1) return;
        // Id 3 is the custom swatch, which has no entry in kLinePresets. Its toggle redraws with
        // the present colour, and pickEJLineColor sets the new one on the click.
        if (id <= 2) {
          const QColor& preset = kLinePresets[id];
          m_ejLineColor.setRgb(preset.red(), preset.green(), preset.blue(), m_ejLineColor.alpha());
        }
        redrawContour();
      });
  m_cankaoShapeGroup = makeChoiceGroup({ui.BtnAM_cankaozhi, ui.BtnAM_cankaojiao, ui.BtnAM_cankaoqu},
                                       [this](QAbstractButton* b, bool on) {
                                         const int id = toggledId(m_cankaoShapeGroup, b, on);
                                         // Button ids 0, 1 and 2 become draw modes 1, 2 and 3.
                                         if (id >= 0 && id <= 2) ui.wCanvas->setDrawMode(id + 1);
                                       });
  m_cankaoColorGroup = makeChoiceGroup(
      {ui.btn_cankaoCol1, ui.btn_cankaoCol2, ui.btn_cankaoCol3, ui.btn_cankaoColDefined},
      [this](QAbstractButton* b, bool on) {
        const int id = toggledId(m_cankaoColorGroup, b, on);
        if (id < 0 || id > 2) return;  // the custom colour comes from its own click
        // This is a copy, so the alpha can be set without touching the constant. Id 2 with the
        // slider at 100 gives (255, 0, 0, 100).
        QColor colour = kLinePresets[id];
        colour.setAlpha(ui.Slider_cankaoAlpha->value());
        ui.wCanvas->setPen(ui.Slider_cankao_cuxi->value(), colour);
      });

  // Coloured contact lenses (a hidden card): the confirmation only.
  connect(ui.BtnReset_meitong, &QAbstractButton::clicked, this, [] {
    // The dialog's answer is not used, so confirming and cancelling have the same effect.
    WarnDialog warn(2, nullptr);
    warn.exec();
  });

  // Mirror.
  connect(ui.BtnCard_jingxiang, &QAbstractButton::clicked, this, &MainWindow::openMirrorCard);
  connectValue(ui.Slider_mirrorPos, ui.LineEdit_mirrorPos,
               [this](int) { previewMirror(m_mirrorSideGroup->checkedId()); });
  connectEdit(ui.LineEdit_mirrorPos, ui.Slider_mirrorPos);
  connectValue(ui.Slider_mirrorAlpha, ui.LineEdit_mirrorAlpha,
               [this](int) { previewMirror(m_mirrorSideGroup->checkedId()); });
  connectEdit(ui.LineEdit_mirrorAlpha, ui.Slider_mirrorAlpha);
  connect(ui.BtnReset_mirror, &QAbstractButton::clicked, this, &MainWindow::resetMirror);

  // Contour lines (a hidden card).
  connect(ui.BtnCard_lunkuoxian, &QAbstractButton::clicked, this, &MainWindow::openContourLineCard);
  connect(ui.btn_EJColDefined, &QAbstractButton::clicked, this, &MainWindow::pickEJLineColor);
  connectValue(ui.Slider_EJ_cuxi, ui.LineEdit_EJ_cuxi, [redrawContour](int) { redrawContour(); });
  connectEdit(ui.LineEdit_EJ_cuxi, ui.Slider_EJ_cuxi);
  // The contour line is part of the painted image, so a new alpha needs a full redraw. The
  // reference line sliders further down only adjust the canvas pen.
  connectValue(ui.Slider_EJAlpha, ui.LineEdit_EJAlpha, [this, redrawContour](int value) {
    m_ejLineColor.setAlpha(value);
    redrawContour();
  });
  connectEdit(ui.LineEdit_EJAlpha, ui.Slider_EJAlpha);
  connect(ui.BtnReset_lunkuoxian, &QAbstractButton::clicked, this, &MainWindow::resetLunkuoxian);

  // Reference lines.
  connect(ui.BtnCard_cankaoxian, &QAbstractButton::clicked, this,
          &MainWindow::openReferenceLineCard);
  connect(ui.btn_cankaoColDefined, &QAbstractButton::clicked, this, &MainWindow::pickCankaoColor);
  connectValue(ui.Slider_cankao_cuxi, ui.LineEdit_cankao_cuxi,
               [this](int value) { ui.wCanvas->setPenWidth(value); });
  connectEdit(ui.LineEdit_cankao_cuxi, ui.Slider_cankao_cuxi);
  connectValue(ui.Slider_cankaoAlpha, ui.LineEdit_cankaoAlpha,
               [this](int value) { ui.wCanvas->setPenAlpha(value); });
  connectEdit(ui.LineEdit_cankaoAlpha, ui.Slider_cankaoAlpha);
  connect(ui.BtnReset_cankaoxian, &QAbstractButton::clicked, this, &MainWindow::resetCankaoxian);
}
