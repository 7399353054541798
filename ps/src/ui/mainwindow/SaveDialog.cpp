/*
 * Lets the user save a picture under a chosen name, type and folder, then switches to a success
 * page. The constructor sets up the page, the proposed name and the remembered folder. After that
 * the slots keep m_savePath, m_suffix and m_fileName in step with the widgets, and savePic only
 * joins these members. Two rules hold this together: m_savePath ends in a slash, and m_fileName is
 * empty exactly when no name is typed. The folder survives between runs through readPath and
 * setPath, which share one ini key.
 */
#include "SaveDialog.h"

#include <glog/logging.h>

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include "FramelessDialog.h"
#include "WindowSeams.h"

namespace {

// One clock for all dialogs, returned by reference so that setClock can replace it; while it is
// empty, now() falls back to the system time.
std::function<QDateTime()>& clockSource() {
  static std::function<QDateTime()> source;
  return source;
}

QDateTime now() { return clockSource() ? clockSource()() : QDateTime::currentDateTime(); }

// A writer on a device does not guess the format from a name: it is given the suffix's.
QByteArray formatOf(const QString& suffix) {
  if (suffix == QLatin1String(".png")) return "PNG";
  if (suffix == QLatin1String(".bmp")) return "BMP";
  return "JPG";
}

}  // namespace

void SaveDialog::setClock(std::function<QDateTime()> source) { clockSource() = std::move(source); }

SaveDialog::SaveDialog(QImage image, QWidget* parent) : QDialog(parent) {
  ui.setupUi(this);
  setUpFramelessDialog(this, Qt::FramelessWindowHint);
  keepPanelOpaqueWithoutCompositor(this, ui.widget);
  ui.stackedWidget->setCurrentIndex(0);

  ui.comboBox_name->setView(new QListView(ui.comboBox_name));
  ui.comboBox_name->addItems({".jpg", ".png", ".bmp"});
  // Set by hand because addItems selected ".jpg" before onSuffixChanged was connected.
  m_suffix = ".jpg";
  connect(ui.comboBox_name, &QComboBox::currentTextChanged, this, &SaveDialog::onSuffixChanged);
  ui.comboBox_name->view()->window()->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint |
                                                     Qt::NoDropShadowWindowHint);

  // A deep copy, so later changes to the caller's pixels cannot reach the saved file. Only the
  // preview is scaled; savePic writes this full-size image.
  m_image = image.copy();
  ui.label_image->setPixmap(QPixmap::fromImage(m_image).scaled(
      ui.label_image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  ui.label_image->setAlignment(Qt::AlignCenter);

  // The name is only as fine as the minute, so two dialogs opened within one minute propose the
  // same name.
  const QString name = now().toString("yyyyMMddhhmm");
  m_fileName = name + m_suffix;
  ui.lineEdit_name->setText(name);

  // Empty when the ini file exists but holds no path; the Pictures folder then serves without
  // being written back.
  m_savePath = readPath();
  if (m_savePath.isEmpty()) m_savePath = picturesFolder();
  ui.lineEdit_road->setText(m_savePath);
  ui.lineEdit_road->setEnabled(false);
  ui.lineEdit_road->setMouseTracking(true);
  ui.lineEdit_road->setToolTip(m_savePath);

  connect(ui.Btn_road, &QPushButton::clicked, this, &SaveDialog::SelectPath);
  connect(ui.BtnOk, &QPushButton::clicked, this, &SaveDialog::savePic);
  // These reject even after a successful save, so a caller cannot read Rejected as "nothing was
  // saved".
  for (QPushButton* closing : {ui.BtnCancel, ui.BtnClose, ui.BtnClose2}) {
    connect(closing, &QPushButton::clicked, this, &SaveDialog::reject);
  }
  connect(ui.lineEdit_name, &QLineEdit::textChanged, this, &SaveDialog::onNameChanged);
  connect(ui.Btn_new, &QPushButton::clicked, this, [this] {
    m_openNew = true;
    accept();
  });
  connect(ui.Btn_show, &QPushButton::clicked, this, [this] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_savePath));
    accept();
  });
}

SaveDialog::~SaveDialog() = default;

QString SaveDialog::settingsFile() { return window_seams::folders().application + "/savePath.ini"; }

QString SaveDialog::picturesFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/";
}

// An empty name must not become a bare ".jpg": savePic and SelectPath test m_fileName for
// emptiness.
void SaveDialog::onNameChanged(const QString& text) {
  m_fileName = text.isEmpty() ? QString() : text + m_suffix;
  ui.BtnOk->setEnabled(!text.isEmpty());
}

// With no name typed only the suffix is kept: choose ".png", then type "a", and onNameChanged
// builds "a.png".
void SaveDialog::onSuffixChanged(const QString& suffix) {
  m_suffix = suffix;
  if (!ui.lineEdit_name->text().isEmpty()) m_fileName = ui.lineEdit_name->text() + suffix;
}

void SaveDialog::ensureDefaultFolder() const {
  // The user's Pictures folder is where a first save goes; a fresh account may not have it
  // yet. A folder the user chose is never created behind their back.
  if (m_savePath == picturesFolder() && !QFileInfo::exists(m_savePath)) {
    if (!QDir().mkpath(m_savePath)) LOG(ERROR) << "create pictures folder failed !";
  }
}

void SaveDialog::savePic() {
  ensureDefaultFolder();
  const QString path = m_savePath + m_fileName;
  // Written beside the target and renamed over it only when complete: a failed save leaves
  // the previous file as it was.
  QSaveFile file(path);
  // The order matters: each step runs only if the one before succeeded, and without commit() the
  // target stays untouched.
  const bool saved = !m_fileName.isEmpty() && file.open(QIODevice::WriteOnly) &&
                     m_image.save(&file, formatOf(m_suffix).constData()) && file.commit();
  if (!saved) {
    ui.label_warn->setText(tr("保存失败！"));
    LOG(ERROR) << "save pic failed !";
    return;
  }
  LOG(ERROR) << "save pic succeed !";
  ui.label_warn->clear();
  ui.stackedWidget->setCurrentIndex(1);
}

void SaveDialog::accept() { QDialog::accept(); }

void SaveDialog::reject() { QDialog::reject(); }

void SaveDialog::SelectPath() {
  ensureDefaultFolder();
  const QString folder = window_seams::pickFolder(this, tr("选择保存路径"), m_savePath);
  // A cancelled chooser keeps the folder the path field shows: the two must never differ.
  if (folder.isEmpty()) return;
  // savePic appends the file name directly, so "D:/a" becomes "D:/a/", while a root such as "D:/"
  // stays as it is.
  m_savePath = folder.endsWith('/') ? folder : folder + "/";
  ui.lineEdit_road->setText(m_savePath);
  ui.lineEdit_road->setToolTip(m_savePath);
  setPath(m_savePath);
  ui.BtnOk->setEnabled(!m_fileName.isEmpty());
}

// On a first run this also writes the Pictures folder to the ini file, so later runs find an
// entry.
QString SaveDialog::readPath() {
  const QString file = settingsFile();
  if (!QFileInfo::exists(file)) {
    LOG(ERROR) << "There isn't savePath.ini !";
    const QString pictures = picturesFolder();
    setPath(pictures);
    return pictures;
  }
  QSettings settings(file, QSettings::IniFormat);
  settings.setIniCodec("UTF-8");
  return settings.value("savePath/name").toString();
}

void SaveDialog::setPath(QString path) {
  QSettings settings(settingsFile(), QSettings::IniFormat);
  // The codec must match the one in readPath, or folder names outside ASCII may not read back
  // unchanged.
  settings.setIniCodec("UTF-8");
  settings.setValue("savePath/name", path);
}

void SaveDialog::keyPressEvent(QKeyEvent* event) {
  // Swallowed keys must stop here, because QDialog would act on Escape and Enter itself.
  if (isSwallowedDialogKey(event)) return;
  QDialog::keyPressEvent(event);
}
