/*
 * Sets up the tool panel and switches its sections. Section buttons carry ids that serve as page
 * and label indexes, and switchSection uses them to change the page and to enter or leave the
 * drawing mode of section 4. Each feature card gets a pair of animations on its frame's maximum
 * height, started by its button's toggled signal. The remaining functions enable cards by face
 * direction, check a button without the group's signal and ask before a reset.
 */
#include "MainWindow.h"

#include <QButtonGroup>
#include <QGraphicsDropShadowEffect>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QRegularExpression>

#include "TouchHoldButton.h"
#include "WarnDialog.h"

namespace {

const char kLabelNormal[] = "color:#666666; font-weight: normal;";
const char kLabelBold[] = "color:#333333; font-weight: bold;";

// The fold slot of each card: its button, frame and body (slot 8 holds no card).
struct CardSlot {
  int slot;
  const char* button;
  int frame;  // wTCCard0_<frame> and wTCCard1_<frame>
};

// Slot and frame number are independent: slot 19 uses frame 33, while slot 32 uses frame 10. Slots
// index m_cardTable directly, so each must stay below the 44 entries made in initCardTable.
const CardSlot kCardSlots[] = {
    {0, "BtnCard_lianxing", 2},
    {1, "BtnCard_yanjing", 3},
    {2, "BtnCard_bizi", 4},
    {3, "BtnCard_zuichun", 5},
    {4, "BtnCard_shoulian", 6},
    {5, "BtnCard_mopi", 7},
    {6, "BtnCard_meibai", 8},
    {7, "BtnCard_quban", 9},
    {9, "BtnCard_quzhou", 11},
    {10, "BtnCard_quheiyanquan", 12},
    {11, "BtnCard_dayan", 13},
    {12, "BtnCard_liangyan", 14},
    {13, "BtnCard_shuangyanpi", 15},
    {14, "BtnCard_leigou", 16},
    {15, "BtnCard_pingguoji", 17},
    {16, "BtnCard_xiaba_2", 18},
    {17, "BtnCard_meitong", 19},
    {18, "BtnCard_jingxiang", 20},
    {19, "BtnCard_xiaba", 33},
    {20, "BtnCard_wocan", 35},
    {21, "BtnCard_lunkuoxian", 21},
    {22, "BtnCard_bizi_daxiao", 22},
    {23, "BtnCard_bizi_biyi", 23},
    {24, "BtnCard_bizi_shangen", 24},
    {25, "BtnCard_bizi_biliang", 25},
    {26, "BtnCard_bizi_bijian", 26},
    {27, "BtnCard_bizi_bixing", 34},
    {28, "BtnCard_fengshangchun", 27},
    {29, "BtnCard_fengxiachun", 28},
    {30, "BtnCard_Mchun", 29},
    {31, "BtnCard_weixiaochun", 30},
    {32, "BtnCard_xiahe", 10},
    {33, "BtnCard_kaiyanjiao", 38},
    {34, "BtnCard_meixing", 37},
    {35, "BtnCard_bizi_bixiaozhu", 32},
    {36, "BtnCard_cankaoxian", 36},
    {37, "BtnCard_renzhonggou", 39},
    {38, "BtnCard_renzhong_length", 40},
    {39, "BtnCard_etou", 41},
    {40, "BtnCard_xiaheyuan", 42},
    {41, "BtnCard_xiaba_side", 43},
    {42, "BtnCard_bizi_side", 44},
    {43, "BtnCard_yandai", 45},
};

// Height of a frame when folded, and also the part added to the body's height when it is open.
constexpr int kFoldedHeight = 45;
constexpr int kFoldMs = 150;

}  // namespace

void MainWindow::initCardShadows() {
  const QRegularExpression cardFrame(QStringLiteral("^wTCCard0_\\d+$"));
  for (QWidget* frame : findChildren<QWidget*>(cardFrame)) {
    // wTCCard0_31 holds no card of its own.
    if (frame->objectName() == QLatin1String("wTCCard0_31")) continue;
    // Each frame needs an effect of its own, because Qt removes an effect from its former widget
    // when it is set on another.
    frame->setGraphicsEffect(newCardShadow());
  }
}

QGraphicsDropShadowEffect* MainWindow::newCardShadow() {
  // No parent: the frame it is set on owns it.
  auto* shadow = new QGraphicsDropShadowEffect();
  shadow->setOffset(0, 0);
  shadow->setBlurRadius(8);
  shadow->setColor(QColor(0, 0, 0, 26));
  return shadow;
}

void MainWindow::initConnect() {
  m_sectionGroup = new QButtonGroup(this);
  const QList<QAbstractButton*> sections = {ui.tBSection,   ui.tBSection_2, ui.tBSection_3,
                                            ui.tBSection_4, ui.tBSection_5, ui.tBSection_6,
                                            ui.tBSection_7, ui.tBSection_8, ui.tBSection_9};
  // The id is the position in this list. switchSection uses it as the page index and as the index
  // into its label list, so all three orders must agree.
  for (int id = 0; id < sections.size(); ++id) m_sectionGroup->addButton(sections.at(id), id);
  connect(m_sectionGroup, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
          &MainWindow::switchSection);
  // The group's signal is blocked here, so switchSection does not run; the first page and its bold
  // label are therefore set by hand below.
  checkButtonSilently(m_sectionGroup, 0);

  initFaceReshapeSection();
  initSkinSection();
  initEyeSection();
  initFaceFillSection();
  initNoseSection();
  initLipSection();
  initPhiltrumSection();
  initSideFaceSection();
  initOtherSection();

  ui.wTool_2->setCurrentIndex(0);
  ui.label_Section->setStyleSheet(kLabelBold);

  for (QWidget* child : ui.widget_4->findChildren<QWidget*>()) {
    auto* edit = qobject_cast<QLineEdit*>(child);
    const QString name = child->objectName();
    if (edit == nullptr || !name.contains(QLatin1String("LineEdit"))) continue;
    // textChanged also fires when code sets the text, so a value written by a handler marks the
    // work unsaved too.
    connect(edit, &QLineEdit::textChanged, this, &MainWindow::markUnsaved);
    // Fields with these words in their names accept 0 to 99, the others -99 to 99. The validator
    // limits typing only; text set by code is not checked.
    const bool positive = name.contains(QLatin1String("Brush")) ||
                          name.contains(QLatin1String("Eraser")) ||
                          name.contains(QLatin1String("Strength"));
    edit->setValidator(new QIntValidator(positive ? 0 : -99, 99, this));
  }
}

void MainWindow::markUnsaved() { m_saved = false; }

void MainWindow::initCardGroup() {
  // No parent: the teardown deletes it with the other groups.
  m_cardGroup = new QButtonGroup();
  for (QPushButton* button : ui.widget_4->findChildren<QPushButton*>()) {
    if (!button->objectName().contains(QLatin1String("BtnCard"))) continue;
    button->setCheckable(true);
    m_cardGroup->addButton(button);
    connect(button, &QAbstractButton::toggled, this, &MainWindow::onCardToggled);
  }
  // With one exclusive group over all cards, checking a card unchecks the one before it. That
  // button's toggled(false) then starts its collapse animation.
  m_cardGroup->setExclusive(true);
}

void MainWindow::initCardTable() {
  m_cardTable = FeatureCardTable(44);
  for (const CardSlot& card : kCardSlots) {
    auto* frame = findChild<QWidget*>(QStringLiteral("wTCCard0_%1").arg(card.frame));
    auto* body = findChild<QWidget*>(QStringLiteral("wTCCard1_%1").arg(card.frame));
    auto* button = findChild<QAbstractButton*>(QLatin1String(card.button));
    // A card with a missing widget is skipped and its slot keeps two null pointers, so readers of
    // the table must check for null.
    if (frame == nullptr || body == nullptr || button == nullptr) continue;
    initCardFold(card.slot, frame, body, button);
  }
}

void MainWindow::initCardFold(int slot, QWidget* frame, QWidget* body, QAbstractButton* button) {
  // The height is read once and fixed, so the body's contents must be in place before this runs.
  // With a hint of 120 the frame folds from 165 to 45 and opens from 45 to 165.
  const int h = body->sizeHint().height();
  body->setMinimumHeight(h);
  body->setMaximumHeight(h);
  FoldAnimation& fold = m_cardTable[slot];
  fold.collapse = new QPropertyAnimation(frame, "maximumHeight", this);
  fold.collapse->setDuration(kFoldMs);
  fold.collapse->setStartValue(h + kFoldedHeight);
  fold.collapse->setEndValue(kFoldedHeight);
  fold.expand = new QPropertyAnimation(frame, "maximumHeight", this);
  fold.expand->setDuration(kFoldMs);
  fold.expand->setStartValue(kFoldedHeight);
  fold.expand->setEndValue(h + kFoldedHeight);
  // Cards start folded, without running an animation.
  frame->setMaximumHeight(fold.collapse->endValue().toInt());
  QPropertyAnimation* expand = fold.expand;
  QPropertyAnimation* collapse = fold.collapse;
  // The lambda captures the pointers themselves, not `fold`, which refers into a QVector whose
  // storage can move. KeepWhenStopped keeps both animations alive for the next toggle.
  connect(button, &QAbstractButton::toggled, this, [expand, collapse](bool checked) {
    (checked ? expand : collapse)->start(QAbstractAnimation::KeepWhenStopped);
  });
}

void MainWindow::switchSection(QAbstractButton* button, bool checked) {
  // A switch emits the signal for the button being unchecked as well; only the newly checked one
  // is handled.
  if (!checked) return;
  const int id = m_sectionGroup->id(button);
  if (id == -1) return;
  ui.wTool_2->setCurrentIndex(id);
  for (QLabel* label : ui.wTool_1->findChildren<QLabel*>()) label->setStyleSheet(kLabelNormal);
  // Comparing is enabled for every section first and taken away again below for section 4, so
  // leaving that section restores it.
  ui.Btn_compare->m_touchDisabled = false;
  ui.Btn_compare->setEnabled(true);
  if (m_compareReady) ui.Btn_compare2->setEnabled(true);
  const QList<QLabel*> labels = {ui.label_Section,   ui.label_Section_2, ui.label_Section_3,
                                 ui.label_Section_4, ui.label_Section_5, ui.label_Section_6,
                                 ui.label_Section_7, ui.label_Section_8, ui.label_Section_9};
  labels.at(id)->setStyleSheet(kLabelBold);
  if (id == 4) {
    // Hold-to-compare would hide the lines being drawn.
    ui.Btn_compare->m_touchDisabled = true;
    ui.Btn_compare->setEnabled(false);
    if (m_compareReady) ui.Btn_compare2->setEnabled(false);
    // The card can still be open from an earlier visit, so its drawing mode and default pen are
    // set up again on entry.
    if (ui.BtnCard_cankaoxian->isChecked()) {
      ui.wCanvas->setDrawMode(1);
      const HistoryEntry entry = historyEntry(m_step);
      ui.wCanvas->setLineImage(entry.image.empty() ? QImage() : matToImage(entry.image));
      ui.wCanvas->setPen(2, QColor(0, 0, 0, 255));
      ui.Slider_cankao_cuxi->setValue(2);
      ui.Slider_cankaoAlpha->setValue(255);
      ui.BtnAM_cankaozhi->setChecked(true);
      ui.btn_cankaoCol2->setChecked(true);
    }
  }
  // m_currentSection still holds the section being left, since it is updated only at the end. This
  // block therefore undoes the drawing mode on the way out of section 4 and puts the working
  // picture back on the canvas.
  if (m_currentSection == 4) {
    if (ui.BtnCard_cankaoxian->isChecked()) ui.wCanvas->setDrawMode(888);
    if (!m_workImage.empty()) ui.wCanvas->setWorkImage(matToImage(m_workImage));
    const HistoryEntry entry = historyEntry(m_step);
    ui.wCanvas->setLineImage(entry.image.empty() ? QImage() : matToImage(entry.image));
    restoreCanvasView();
  }
  m_currentSection = id;
}

// Direction 1 disables the four side cards; direction 2 disables all the others except
// wTCCard0_36; other values leave everything enabled. Enabling all children first clears the
// previous call's choice, but also re-enables widgets that were disabled for another reason.
void MainWindow::enableCardsForFace(int direction) {
  for (QWidget* child : ui.wTool_2->findChildren<QWidget*>()) {
    child->setEnabled(true);
    child->setAttribute(Qt::WA_MouseTracking);
  }
  const QRegularExpression cardFrame(QStringLiteral("^wTCCard0_(\\d+)$"));
  const QStringList sideCards = {"wTCCard0_41", "wTCCard0_42", "wTCCard0_43", "wTCCard0_44"};
  for (QWidget* frame : ui.wTool_2->findChildren<QWidget*>(cardFrame)) {
    const QString name = frame->objectName();
    if (direction == 1 && sideCards.contains(name)) frame->setEnabled(false);
    if (direction == 2 && !sideCards.contains(name) && name != QLatin1String("wTCCard0_36")) {
      frame->setEnabled(false);
    }
  }
}

// Exclusivity is lifted because an exclusive group refuses to uncheck its checked button. Only the
// group's signals are blocked: the buttons still emit their own toggled, so slots connected
// directly to a button do run. If no button has `id`, the old one is unchecked and none replaces
// it.
void MainWindow::checkButtonSilently(QButtonGroup* group, int id) {
  if (QAbstractButton* checked = group->checkedButton()) {
    group->setExclusive(false);
    group->blockSignals(true);
    checked->setChecked(false);
    group->blockSignals(false);
    group->setExclusive(true);
  }
  if (QAbstractButton* button = group->button(id)) {
    group->setExclusive(false);
    group->blockSignals(true);
    button->setChecked(true);
    group->blockSignals(false);
    group->setExclusive(true);
  }
}

bool MainWindow::confirmReset() {
  WarnDialog warn(2, nullptr);
  // exec() blocks until the dialog closes, so the overlay must be shown before it and is removed
  // afterwards whatever the answer. Only a result of 1 counts as consent.
  showOverlay();
  const bool accepted = warn.exec() == 1;
  hideOverlay();
  return accepted;
}
