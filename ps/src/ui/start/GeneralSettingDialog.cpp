/*
 * Runs the settings dialog: it builds the form, restores the stored language and watermark, and
 * reacts to changes. Page buttons switch the stacked pages by their group id, and the two consent
 * boxes exclude each other. Watermark edits go to an INI file beside the program, while a language
 * choice is stored, loaded and applied to the open form at once. The constructor finishes with the
 * connectivity test, which chooses between the online update start and the offline view.
 */
#include "GeneralSettingDialog.h"

#include <glog/logging.h>

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QSettings>

#include "FramelessDialog.h"
#include "NetworkState.h"
#include "OnlineTest.h"
#include "QTranslatorInstance.h"
#include "ServiceConfig.h"
#include "UpdateCheck.h"

GeneralSettingDialog::GeneralSettingDialog(QWidget* parent) : QDialog(parent) {
  waterMarkIniPath = QCoreApplication::applicationDirPath() + "/waterMark.ini";
  ui.setupUi(this);

  ui.stackedWidget->setAttribute(Qt::WA_TranslucentBackground);
  ui.stackedWidget_2->setAttribute(Qt::WA_TranslucentBackground);
  shadow =
      setUpFramelessDialog(this, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, ui.widget);
  keepPanelOpaqueWithoutCompositor(this, ui.widget);
  // Modality has to be set before the dialog is shown; Qt does not apply a change to a visible
  // window.
  setWindowModality(Qt::ApplicationModal);

  navGroup = new QButtonGroup(this);
  // The ids are the page indexes of stackedWidget, so buttons and pages must keep the same order.
  navGroup->addButton(ui.Btn_normal, 0);
  navGroup->addButton(ui.Btn_updateCheck, 1);
  navGroup->addButton(ui.Btn_language, 2);
  navGroup->setExclusive(true);
  connect(navGroup, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
          &GeneralSettingDialog::onNavButtonToggled);

  ui.comboBox->setView(new QListView(ui.comboBox));
  // The flags go on the popup window that holds the list, so the new view must be set first.
  ui.comboBox->view()->window()->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint |
                                                Qt::NoDropShadowWindowHint);

  // The stored language is selected before the signal is connected; otherwise opening the dialog
  // would run switchLanguage. Index 3, the system language, is not restored as such, because
  // switchLanguage stores the language it resolved to.
  const QByteArray base = readLanguageType(translationIniPath());
  if (base == "PelMar_EN") {
    ui.comboBox->setCurrentIndex(1);
  } else if (base == "PelMar_KR") {
    ui.comboBox->setCurrentIndex(2);
  } else {
    ui.comboBox->setCurrentIndex(0);
  }
  connect(ui.comboBox, &QComboBox::currentTextChanged, this, &GeneralSettingDialog::switchLanguage);

  connect(ui.checkBox_yes, &QCheckBox::stateChanged, this,
          &GeneralSettingDialog::onCheckBoxYesChanged);
  connect(ui.checkBox_no, &QCheckBox::stateChanged, this,
          &GeneralSettingDialog::onCheckBoxNoChanged);
  ui.checkBox_yes->setChecked(true);

  ui.Btn_normal->setCheckable(true);
  ui.Btn_normal->setChecked(true);
  ui.Btn_updateCheck->setCheckable(true);
  // Set directly as well, since a button that is already checked emits no toggle.
  ui.stackedWidget->setCurrentIndex(0);

  connect(ui.BtnClose, &QPushButton::clicked, this, &GeneralSettingDialog::reject);
  connect(ui.BtnCancel, &QPushButton::clicked, this, &GeneralSettingDialog::reject);
  connect(ui.BtnOk, &QPushButton::clicked, this, &GeneralSettingDialog::accept);

  ui.lineEdit->setText(readWaterMarkText());
  ui.lineEdit->setReadOnly(true);
  // The validator limits typing to 100 characters without whitespace but does not filter setText,
  // so stored text appears unchanged. It lets an empty field pass, which is why editWaterMark
  // checks for that itself.
  ui.lineEdit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(R"([\S]{0,100})"), ui.lineEdit));
  connect(ui.Btn_mark, &QPushButton::clicked, this, &GeneralSettingDialog::editWaterMark);

  runOnlineTest();
}

// Deleting the group also removes it from its parent's children, so the base destructor does not
// delete it again.
GeneralSettingDialog::~GeneralSettingDialog() { delete navGroup; }

// The local check comes first and spares the ping when the machine has no network. Both failures
// end in the same offline view, and online becomes true only after both tests pass.
void GeneralSettingDialog::runOnlineTest() {
  if (!machineOnline()) {
    showOfflineVersion();
    return;
  }
  // Linux ping: iputils options and a reply line in any letter case (see pingHostOnline).
  if (!pingHostOnline(applicationServiceConfig().onlineTestHost)) {
    showOfflineVersion();
    return;
  }
  online = true;
  bucketName = "software-update-bucket";
  initUpdateLocalServer();
}

void GeneralSettingDialog::onNavButtonToggled(QAbstractButton* button, bool checked) {
  // An exclusive group reports two toggles per switch, one for the button going off and one for
  // the button going on; only the second selects a page.
  if (!checked) return;
  const int id = navGroup->id(button);
  if (id != -1) ui.stackedWidget->setCurrentIndex(id);
}

// Only checking a box sets errorReportConsent. The other box is cleared with its signals blocked,
// so its handler does not run in turn.
void GeneralSettingDialog::onCheckBoxYesChanged(int state) {
  if (state == Qt::Checked) {
    ui.checkBox_no->blockSignals(true);
    ui.checkBox_no->setChecked(false);
    ui.checkBox_no->blockSignals(false);
    errorReportConsent = true;
  }
}

void GeneralSettingDialog::onCheckBoxNoChanged(int state) {
  if (state == Qt::Checked) {
    ui.checkBox_yes->blockSignals(true);
    ui.checkBox_yes->setChecked(false);
    ui.checkBox_yes->blockSignals(false);
    errorReportConsent = false;
  }
}

// A missing file is created with the default text, so the next call finds it. A file without the
// key gives an empty string.
QString GeneralSettingDialog::readWaterMarkText() {
  if (QFileInfo::exists(waterMarkIniPath)) {
    QSettings ini(waterMarkIniPath, QSettings::IniFormat);
    // The codec must be set before the first value is read or written, or non-ASCII watermark text
    // would not be handled as UTF-8.
    ini.setIniCodec("UTF-8");
    return ini.value("WaterMark/name").toString();
  }
  LOG(ERROR) << "There isn't waterMark.ini !";
  const QString text = QObject::tr("仅供参考");
  writeWaterMarkText(text);
  return text;
}

void GeneralSettingDialog::writeWaterMarkText(const QString& text) {
  QSettings ini(waterMarkIniPath, QSettings::IniFormat);
  ini.setIniCodec("UTF-8");
  // The value reaches the disk when ini goes out of scope at the latest.
  ini.setValue("WaterMark/name", text);
}

// The button caption holds the mode: the first click unlocks the field and changes the caption,
// the next one saves and locks it again. Empty text keeps the field in edit mode.
void GeneralSettingDialog::editWaterMark() {
  if (ui.Btn_mark->text() == QObject::tr("修改")) {
    ui.lineEdit->setReadOnly(false);
    ui.Btn_mark->setText(QObject::tr("确认"));
    return;
  }
  if (ui.lineEdit->text().isEmpty()) {
    QMessageBox::information(this, QObject::tr("提示"), QObject::tr("水印不能为空"),
                             QMessageBox::Ok);
    return;
  }
  writeWaterMarkText(ui.lineEdit->text());
  ui.lineEdit->setReadOnly(true);
  ui.Btn_mark->setText(QObject::tr("修改"));
}

void GeneralSettingDialog::switchLanguage() {
  const QString text = ui.comboBox->currentText();
  // The index is taken before retranslateUi rebuilds the entries, so the same row can be selected
  // again afterwards.
  const int index = ui.comboBox->currentIndex();
  QByteArray base;
  if (text == QStringLiteral("中文")) {
    base = "PelMar_CH";
  } else if (text == QStringLiteral("English")) {
    base = "PelMar_EN";
  } else if (text == QStringLiteral("한국어")) {
    base = "PelMar_KR";
  } else if (index == 3) {
    base = languageTypeForLocale(QLocale::system().language());
  } else {
    return;
  }
  writeLanguageType(translationIniPath(), base);
  reloadTranslator(QTranslatorInstance::getInstance());
  {
    // retranslateUi re-fills the combo box; that is no new choice.
    const QSignalBlocker blocker(ui.comboBox);
    ui.retranslateUi(this);
    ui.comboBox->setCurrentIndex(index);
  }
  showVersionLabels();
  emit sigChangeLanguage();
}

void GeneralSettingDialog::showVersionLabels() {
  // The update check reads the record as both programs do (group without regard to case).
  if (updateCheck) updateCheck->retranslateVersionLabels();
  takeUpdateState();
}

void GeneralSettingDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressPos = event->pos();
}

void GeneralSettingDialog::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::LeftButton && !isMaximized() && !isMinimized() &&
      ui.widget_3->underMouse() && !ui.BtnClose->underMouse()) {
    // The window moves by the distance from the press point: pressed at x 10 and now at x 15, it
    // shifts 5 to the right. This relies on the window having no frame, so its origin equals its
    // position.
    move(mapToGlobal(event->pos() - pressPos));
  }
  event->accept();
  QDialog::mouseMoveEvent(event);
}

void GeneralSettingDialog::keyPressEvent(QKeyEvent* event) {
  // A swallowed key stops here; the others reach QDialog, where Escape rejects the dialog.
  if (isSwallowedDialogKey(event)) return;
  QDialog::keyPressEvent(event);
}

void GeneralSettingDialog::accept() { QDialog::accept(); }

void GeneralSettingDialog::reject() { QDialog::reject(); }
