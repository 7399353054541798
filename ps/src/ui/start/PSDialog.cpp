/*
 * Start window that ends with a picture path, either from a local file or from a phone by way of
 * the service. getqrcode fetches a code and keeps its id in qrcodeID; a timer then asks for a
 * picture under that id, and the first one that can be saved goes into picturePath and accepts the
 * dialog. A new code also starts autoLogin with the account from land.ini. The reply slots share
 * qrcodeID, userName and plainAccount, and an empty qrcodeID pauses the polling. Accepting passes
 * through done, which ends the service traffic.
 */
#include "PSDialog.h"

#include <glog/logging.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include "FramelessDialog.h"
#include "GeneralSettingDialog.h"
#include "LandIni.h"
#include "LoginDialog.h"
#include "MainSettingDialog.h"
#include "MessageBoardDialog.h"
#include "NetworkState.h"
#include "PhoneTransfer.h"
#include "ServiceConfig.h"
#include "ServiceRequest.h"
#include "SettingDialog.h"
#include "StartupSettings.h"
#include "WarnDialog.h"
#include "myutils.h"

namespace {
// Milliseconds between two requests for the phone's picture; the code itself is renewed by the
// interval below, every 15 minutes.
constexpr int kPictureIntervalMs = 4000;
constexpr int kQrcodeIntervalMs = 900000;
// Where the account menu opens, measured from the window's top left corner.
const QPoint kMenuOffset(775, 115);

// Names of four or more characters show their first three and "..".
QString shortLoginName(const QString& name) { return name.size() < 4 ? name : name.left(3) + ".."; }

}  // namespace

PSDialog::PSDialog(QWidget* parent) : QDialog(parent) {
  const ServiceConfig config = applicationServiceConfig();
  baseUrl = config.baseUrl;
  accessCode = config.clientAccessCode;

  ui.setupUi(this);
  setAttribute(Qt::WA_TranslucentBackground);
  ui.stackedWidget->setAttribute(Qt::WA_TranslucentBackground);
  setWindowFlags(Qt::FramelessWindowHint);
  setAttribute(Qt::WA_AcceptTouchEvents);
  setFocusPolicy(Qt::ClickFocus);

  setWindowIcon(QIcon(":/MainWindow/res/LOGO.png"));
  setWindowTitle(QStringLiteral("珀玛"));

  readVersions();

  // Darkens the window while a menu dialog is open. No layout manages it, so its size stays as set
  // here.
  overlay = new QWidget(this);
  overlay->setGeometry(0, 0, 940, 600);
  overlay->setStyleSheet("background-color:rgba(0, 0, 0,30%);");
  overlay->hide();

  connect(ui.pushButtonLogin, &QPushButton::clicked, this, &PSDialog::showAccountMenu);
  connect(ui.pbLocal, &QPushButton::clicked, this, &PSDialog::loadLocalPicture);
  connect(ui.Btn_refresh, &QPushButton::clicked, this, &PSDialog::getqrcode);
  connect(ui.pB_min, &QPushButton::clicked, this, [this] {
    showMinimized();
    emit sigWindowMiniSize();
  });
  connect(ui.pB_close, &QPushButton::clicked, this, &PSDialog::close);

  networkManager = new QNetworkAccessManager(this);
  shadow = new QGraphicsDropShadowEffect(this);
  shadow->setOffset(0, 0);
  shadow->setColor(QColor(80, 80, 80, 255));
  shadow->setBlurRadius(20);
  ui.frame->setGraphicsEffect(shadow);
  keepPanelOpaqueWithoutCompositor(this, ui.widget_);
  // The attribute was switched on above, so finding it off here means the preceding call took it
  // away.
  if (!testAttribute(Qt::WA_TranslucentBackground)) {
    // The background picture's rounded corners lie over its own gradient: square, as the
    // window is cut to the panel.
    ui.widget_->setStyleSheet(ui.widget_->styleSheet() +
                              "#widget_{background-color: qlineargradient(x1:0, y1:0, x2:1, "
                              "y2:1, stop:0 #FF9A8B, stop:1 #FC5A4F);}");
  }

  // Needs networkManager, so it must come after its creation. The timers do not exist yet, and
  // getqrcode does not touch them.
  getqrcode();

  pictureTimer = new QTimer(this);
  connect(pictureTimer, &QTimer::timeout, this, &PSDialog::getPicture);
  if (machineOnline()) pictureTimer->start(kPictureIntervalMs);
  qrcodeTimer = new QTimer(this);
  connect(qrcodeTimer, &QTimer::timeout, this, &PSDialog::getqrcode);
  if (machineOnline()) qrcodeTimer->start(kQrcodeIntervalMs);

  for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(ui.frame), ui.widget_,
                     ui.widget, ui.pbwidget_3, static_cast<QWidget*>(ui.pbLocal)}) {
    // Without tracking, move events come only while a button is held, and the hover colour set in
    // mouseMoveEvent would not follow the pointer.
    w->setMouseTracking(true);
  }
}

PSDialog::~PSDialog() {
  pictureTimer->stop();
  qrcodeTimer->stop();
  // Pending replies go with their manager; their handlers never run.
  delete networkManager;
  // The objects deleted from here on are also children of the window. Deleting one takes it off
  // its parent, so the base destructor does not free it again.
  delete shadow;
  delete overlay;
  delete pictureTimer;
  delete qrcodeTimer;
  releaseDeviceMac();
}

void PSDialog::done(int result) {
  // QDialog::accept ends in done, so a local picture and a phone picture both pass here. After any
  // other result the timers and replies live on until the destructor.
  if (result == QDialog::Accepted) stopServiceTraffic();
  QDialog::done(result);
}

void PSDialog::stopServiceTraffic() {
  pictureTimer->stop();
  qrcodeTimer->stop();
  // Replies belong to their manager; a reply aborted here must not reach the handlers, which
  // would accept again or show the login state of a screen nobody sees.
  for (QNetworkReply* reply : networkManager->findChildren<QNetworkReply*>()) {
    // Must come before abort, which emits finished before it returns.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
  }
}

bool PSDialog::pictureTimerActive() const { return pictureTimer->isActive(); }
bool PSDialog::qrcodeTimerActive() const { return qrcodeTimer->isActive(); }
bool PSDialog::overlayVisible() const { return overlay->isVisible(); }

QString PSDialog::picPathIniPath() {
  return QCoreApplication::applicationDirPath() + "/picPath.ini";
}

QString PSDialog::downloadPictureFolder() {
  return QCoreApplication::applicationDirPath() + "/../downloadPicture/";
}

// ---- local picture -----------------------------------------------------------------------------

void PSDialog::loadLocalPicture() {
  const QString folder = readPath();
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("打开图片"), folder,
                                   QStringLiteral("图片文件(*.jpg *.bmp *.png *.webp)"));
  if (path.isEmpty()) return;
  useLocalPicture(path);
}

void PSDialog::useLocalPicture(const QString& path) {
  QStringList pieces = path.split('/');
  pieces.removeLast();
  QString folder;
  for (const QString& piece : pieces) folder += piece + "/";
  // Remembered so that the next file dialog opens in the same folder. The last slash is kept:
  // "/data/pics/cat.png" gives "/data/pics/".
  setPath(folder);
  // Set before accept, so that the path is in place when exec returns.
  picturePath = path;
  if (pictureTimer->isActive()) pictureTimer->stop();
  accept();
}

QString PSDialog::readPath() {
  if (QFileInfo::exists(picPathIniPath())) {
    QSettings ini(picPathIniPath(), QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    return ini.value("picPath/name").toString();
  }
  LOG(ERROR) << "There isn't picPath.ini !";
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // First use: the system's pictures folder is stored as well as returned, so later calls find the
  // file and take the branch above.
  setPath(folder);
  return folder;
}

void PSDialog::setPath(const QString& folder) {
  QSettings ini(picPathIniPath(), QSettings::IniFormat);
  ini.setIniCodec("UTF-8");
  ini.setValue("picPath/name", folder);
}

void PSDialog::readVersions() {
  // Empty (and logged) when the working directory has no versioninfo.ini: the label stays.
  const QString version = readVersionText(QStringLiteral("versioninfo.ini"));
  if (!version.isEmpty()) ui.label_ver->setText(version);
}

// ---- phone transfer ----------------------------------------------------------------------------

void PSDialog::getqrcode() {
  if (!machineOnline()) return;
  // Emptied before the request, so that getPicture sends nothing under the old id while the new
  // one is on its way.
  qrcodeID.clear();
  postServiceForm(networkManager, baseUrl, "getQrcode",
                  {{"id", accessCode}, {"mac", deviceMacText()}}, this,
                  &PSDialog::getqrcodeFinished);
}

void PSDialog::getqrcodeFinished() {
  // sender() is the reply whose finished signal called this slot. In a direct call it is null and
  // the slot does nothing.
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (!reply) return;
  const ServiceReply r = readServiceReply(reply);
  if (r.status == 200) {
    LOG(ERROR) << "get UserId succeed!";
    qrcodeID = qrcodeIdFromCode(r.code);
    const QImage image = renderQrCode(r.code, 240);
    // Failures here and in getPictureFinished turn to page 1, so a new code has to turn back to
    // page 0.
    ui.stackedWidget->setCurrentIndex(0);
    if (!image.isNull()) {
      ui.qrcode->setPixmap(QPixmap::fromImage(
          image.scaled(ui.qrcode->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    // Comes after qrcodeID is set, because the login request sends it as its id. Each renewed code
    // therefore logs in again.
    autoLogin();
  } else if (r.status == 201) {
    LOG(ERROR) << "getqrcode[ " << r.code.toStdString() << " ]failed!";
    QMessageBox::information(this, QObject::tr("提示"), QObject::tr("获取二维码失败，请手动刷新"),
                             QMessageBox::Ok);
    ui.stackedWidget->setCurrentIndex(1);
  } else {
    LOG(ERROR) << "get UserId other failed!";
  }
  reply->deleteLater();
}

void PSDialog::getPicture() {
  if (qrcodeID.isEmpty()) return;
  postServiceForm(networkManager, baseUrl, "download_image", {{"id", qrcodeID}}, this,
                  &PSDialog::getPictureFinished);
}

void PSDialog::getPictureFinished() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (!reply) return;
  // Scheduled first so that the early returns below need no clean-up; the reply stays valid until
  // this slot has returned.
  reply->deleteLater();
  const ServiceReply r = readServiceReply(reply);
  // A reply without this header is dropped whatever its status, and the timer goes on asking.
  if (r.contentDisposition.isEmpty()) return;
  if (r.status == 200) {
    LOG(ERROR) << "getPic 200!";
    // The name comes from the network: it is reduced to a plain file name in the folder.
    const QString name = phonePictureBaseName(r.contentDisposition);
    // The data is decoded and saved again as PNG, so the content fits the ".png" suffix whatever
    // image format arrived.
    const QImage image = QImage::fromData(r.body);
    if (image.isNull()) return;
    const QString folder = downloadPictureFolder();
    // mkdir makes one level only, which is enough: the folder above the program's own already
    // exists.
    if (!QDir().exists(folder) && !QDir().mkdir(folder)) return;
    const QString path = folder + name + ".png";
    // A failure here or above leaves the picture timer as it is, so a later tick can try again.
    if (!image.save(path, "PNG")) return;
    picturePath = path;
    if (pictureTimer->isActive()) pictureTimer->stop();
    accept();
  } else if (r.status == 201) {
    // Emptied before the message box opens: its event loop lets the picture timer go on firing,
    // and getPicture then returns at once instead of asking about the expired code.
    qrcodeID.clear();
    QMessageBox::information(this, QObject::tr("提示"), QObject::tr("二维码超时，请手动刷新"),
                             QMessageBox::Ok);
    ui.stackedWidget->setCurrentIndex(1);
  }
}

void PSDialog::autoLogin() {
  const QString path = landIniPath();
  if (!QFileInfo::exists(path)) {
    LOG(ERROR) << "There isn't land.ini !";
    return;
  }
  const SavedAccount account = readAccount(path);
  // A password the file held unprotected is written back protected once the service took it.
  plainAccount = account.passwordWasPlain ? account : SavedAccount{};
  postServiceForm(networkManager, baseUrl, "login",
                  {{"id", qrcodeID},
                   {"user_name", account.name},
                   {"user_passwd", account.password},
                   {"login_type", "passWord"},
                   {"mac", deviceMacText()}},
                  this, &PSDialog::loginFinished);
}

void PSDialog::loginFinished() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (!reply) return;
  const ServiceReply r = readServiceReply(reply);
  // Any other status leaves the name and the button as they were, without a message to the user.
  if (r.status == 200) {
    userName = r.username;
    showLoginName(userName);
    // Set by autoLogin only for a password stored unprotected. The file is rewritten with the same
    // name and password that were sent, and only after the service accepted them.
    if (plainAccount.passwordWasPlain) {
      if (!saveAccount(landIniPath(), plainAccount.name, plainAccount.password)) {
        LOG(ERROR) << "protect land.ini password failed!";
      }
      // Cleared even when saving failed; the next autoLogin reads the file again and sets it anew.
      plainAccount = SavedAccount{};
    }
  }
  reply->deleteLater();
}

void PSDialog::showLoginName(const QString& name) {
  // Only the button text is shortened, while userName keeps the full name: "abcd" shows as
  // "abc..", "abc" stays whole.
  ui.pushButtonLogin->setText(shortLoginName(name));
}

// ---- account menu ------------------------------------------------------------------------------

void PSDialog::showAccountMenu() {
  SettingDialog menu(this);
  // The button's text doubles as the login state: while it shows the translated word for logging
  // in, the menu offers a login instead of a name.
  menu.setLoginText(ui.pushButtonLogin->text() == QObject::tr("登录") ? QObject::tr("立即登录")
                                                                      : userName);
  menu.move(mapToGlobal(QPoint(0, 0)) + kMenuOffset);
  if (menu.exec() != QDialog::Accepted) return;
  runAccountChoice(menu.AccountMenuChoice);
}

void PSDialog::runMenuDialog(QDialog& dialog) {
  overlay->show();
  // Puts the sheet above its sibling widgets; exec then blocks, so it stays until the dialog
  // closes.
  overlay->raise();
  dialog.exec();
  overlay->hide();
}

// Takes the number the account menu left in AccountMenuChoice; a number without a case does
// nothing.
void PSDialog::runAccountChoice(int choice) {
  switch (choice) {
    case 1: {
      MainSettingDialog dialog(1);
      runMenuDialog(dialog);
      break;
    }
    case 2: {
      GeneralSettingDialog dialog;
      // Connected before the dialog runs, because exec returns only after it has closed.
      connect(&dialog, &GeneralSettingDialog::sigChangeLanguage, this, &PSDialog::changeLanguage);
      runMenuDialog(dialog);
      break;
    }
    case 3: {
      MainSettingDialog dialog(3);
      runMenuDialog(dialog);
      break;
    }
    case 4: {
      LoginDialog dialog;
      // The same steps as runMenuDialog, written out because the result of exec is needed here.
      overlay->show();
      overlay->raise();
      const int result = dialog.exec();
      overlay->hide();
      if (result == QDialog::Accepted) {
        userName = dialog.userName;
        // The reply to this request runs autoLogin, which logs in under the new code's id.
        getqrcode();
        showLoginName(userName);
      }
      break;
    }
    case 5: {
      WarnDialog dialog(6);
      overlay->show();
      overlay->raise();
      const int result = dialog.exec();
      overlay->hide();
      if (result == QDialog::Accepted) {
        ui.pushButtonLogin->setText(QObject::tr("登录"));
        userName.clear();
        // With the file gone autoLogin returns early, so the next code does not log the user in
        // again.
        if (!QFile::remove(landIniPath())) LOG(ERROR) << "user quit remove land.ini failed !";
      }
      break;
    }
    case 6: {
      MessageBoardDialog dialog;
      runMenuDialog(dialog);
      break;
    }
    default:
      break;
  }
}

void PSDialog::changeLanguage() {
  // retranslateUi puts the form's own text back on the button, so the current text is kept for the
  // test below.
  const QString shown = ui.pushButtonLogin->text();
  ui.retranslateUi(this);
  getqrcode();
  // The version label is also part of the form, so its text is filled in again after the
  // translation.
  readVersions();
  // The text may still be in the previous language, so it is compared with the login word in all
  // three; anything else is a user's name and is put back.
  if (shown != QStringLiteral("登录") && shown != QStringLiteral("Login") &&
      shown != QStringLiteral("로그인")) {
    ui.pushButtonLogin->setText(shown);
  }
}

// ---- mouse and keys ----------------------------------------------------------------------------

void PSDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressPos = event->pos();
}

void PSDialog::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::LeftButton) {
    // Over these buttons and panels a held left button does not drag the window.
    if (isMaximized() || isMinimized() || ui.pB_min->underMouse() || ui.pB_close->underMouse() ||
        ui.pbwidget_2->underMouse() || ui.pbwidget_3->underMouse() ||
        ui.pushButtonLogin->underMouse()) {
      return;
    }
    if (ui.widget_->underMouse()) move(mapToGlobal(event->pos() - pressPos));
  }
  event->accept();
  ui.labelCN_2->setStyleSheet(ui.pbLocal->underMouse() ? "color:#FC5A4F;" : "color:#333333;");
  QDialog::mouseMoveEvent(event);
}

void PSDialog::keyPressEvent(QKeyEvent* event) {
  // These keys are swallowed: QDialog would otherwise reject on Escape and press the default
  // button on Return or Enter.
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}
