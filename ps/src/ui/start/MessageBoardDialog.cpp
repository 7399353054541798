/*
 * Takes a feedback text and a contact number and posts them to the service as a form. Each edit
 * runs checkText, which switches the submit button; submit then asks the time gate and posts only
 * if it is open. The reply comes back later in postMessageFinished, which records the time of an
 * accepted post. That time lives in an ini file, so the gate holds across restarts of the program.
 */
#include "MessageBoardDialog.h"

#include <glog/logging.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpressionValidator>
#include <QSettings>

#include "FramelessDialog.h"
#include "LandIni.h"
#include "MessageBoardRules.h"
#include "ServiceConfig.h"
#include "ServiceRequest.h"
#include "StartupSettings.h"

// The parent argument is not used: the dialog has no owner in Qt's object tree, so whoever creates
// it must also destroy it.
MessageBoardDialog::MessageBoardDialog(QWidget*) : QDialog(nullptr) {
  const ServiceConfig config = applicationServiceConfig();
  serviceBaseUrl = config.baseUrl;
  accessCode = config.clientAccessCode;
  ui.setupUi(this);

  setAttribute(Qt::WA_TranslucentBackground);
  setWindowFlags(Qt::FramelessWindowHint);

  ui.stackedWidget->setCurrentIndex(0);
  ui.Btn_ok->setEnabled(false);
  ui.textEdit->setMaxLength(200);

  shadow = setUpFramelessDialog(this, Qt::FramelessWindowHint, ui.widget);
  keepPanelOpaqueWithoutCompositor(this, ui.widget);

  // Only digits can be typed. An empty field is still possible, and postMessage reads the text
  // without asking the validator, so the number stays optional.
  ui.lineEdit->setValidator(
      new QRegularExpressionValidator(QRegularExpression("[0-9]+$"), ui.lineEdit));

  connect(ui.Btn_ok, &QPushButton::clicked, this, [this] { submit(); });
  connect(ui.Btn_know, &QPushButton::clicked, this, [this] { accept(); });
  connect(ui.Btn_close, &QPushButton::clicked, this, [this] { reject(); });
  connect(ui.Btn_cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(ui.textEdit, &MTextEdit::textEditChanged, this, [this] { checkText(); });

  networkManager = new QNetworkAccessManager(this);
}

MessageBoardDialog::~MessageBoardDialog() {
  delete networkManager;  // a reply still on its way is dropped with it
  delete shadow;
}

QString MessageBoardDialog::messageTimeIniPath() {
  return QCoreApplication::applicationDirPath() + "/MessageTime.ini";
}

void MessageBoardDialog::checkText() {
  ui.Btn_ok->setEnabled(messageTextAcceptable(ui.textEdit->text()));
}

void MessageBoardDialog::submit() {
  // The gate check writes the ini file when there is none yet, so ask it only when a post is to
  // follow.
  if (canPostToday()) postMessage();
  ui.stackedWidget->setCurrentIndex(1);
}

// The leading :: picks the free function; without it the name would find this member, which takes
// no path.
bool MessageBoardDialog::canPostToday() { return ::canPostToday(messageTimeIniPath()); }

void MessageBoardDialog::postMessage() {
  QNetworkReply* reply = postServiceForm(networkManager, serviceBaseUrl, "message",
                                         {{"id", accessCode},
                                          {"software_name", "pelmar"},
                                          {"version_id", readVersion()},
                                          {"user_name", readUserName()},
                                          {"message", ui.textEdit->text()},
                                          {"contact_info", ui.lineEdit->text()}});
  // The lambda carries the reply itself, so no sender() lookup is needed. With this as context,
  // the connection ends with the dialog.
  connect(reply, &QNetworkReply::finished, this, [this, reply] { postMessageFinished(reply); });
}

void MessageBoardDialog::postMessageFinished(QNetworkReply* reply) {
  const ServiceReply r = readServiceReply(reply);
  if (r.status == 200) {
    LOG(ERROR) << "MessageBoard post succeed! ";
    // Moves the recorded time to the moment the reply arrived, so the 24 hours count from there.
    // Other statuses leave the file as the gate check left it.
    recordMessagePost(messageTimeIniPath());
  } else if (r.status == 201) {
    LOG(ERROR) << "MessageBoard post failed!";
  } else {
    LOG(ERROR) << "MessageBoard post other failed!";
  }
  // The reply is still emitting finished while this runs, so it may only be deleted once control
  // is back in the event loop.
  reply->deleteLater();
}

QString MessageBoardDialog::readVersion() {
  return readVersionText(QCoreApplication::applicationDirPath() + "/../versioninfo.ini");
}

QString MessageBoardDialog::readUserName() {
  const QString path = landIniPath();
  if (!QFileInfo::exists(path)) {
    LOG(ERROR) << "There isn't land.ini !";
    // Without a saved account the post still goes out, with an empty user_name.
    return {};
  }
  QSettings ini(path, QSettings::IniFormat);
  ini.setIniCodec("UTF-8");
  return ini.value("user/name").toString();
}

void MessageBoardDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressPos = event->pos();
}

void MessageBoardDialog::mouseMoveEvent(QMouseEvent* event) {
  if (isMaximized() || isMinimized() || ui.Btn_close->underMouse()) return;
  if (event->buttons() == Qt::LeftButton &&
      (ui.widget_title->underMouse() || ui.widget_2->underMouse())) {
    move(mapToGlobal(event->pos() - pressPos));
  }
  event->accept();
  QDialog::mouseMoveEvent(event);
}

void MessageBoardDialog::accept() { QDialog::accept(); }

void MessageBoardDialog::reject() { QDialog::reject(); }
