#include "MainWindow.h"

#include <QLineEdit>
#include <QSlider>

void MainWindow::initFaceReshapeSection() {
  // Face shape: the temples.
  connectHelp(ui.BtnCard_lianxing, QStringLiteral("face0-lianxing"), nullptr);
  connectValue(ui.Slider_lianxing_taiyangxue, ui.LineEdit_lianxing_taiyangxue,
               [this](int value) { applyLianxing(1, value); });
  connectEdit(ui.LineEdit_lianxing_taiyangxue, ui.Slider_lianxing_taiyangxue);
  connectReset(ui.BtnReset_lianxing, [this] {
    renderHistoryStep();
    ui.Slider_lianxing_taiyangxue->setValue(0);
  });
}
