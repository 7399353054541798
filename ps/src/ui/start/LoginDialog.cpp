/*
 * Logs a user in by SMS code or by password, and registers a new user when a phone login returns
 * no name. The constructor requests an id first; its reply fills qrcodeID, which the later
 * requests send along with the device address. Each request returns at once, and its matching
 * Finish slot reads the reply, updates the form and closes the dialog on success. Form handlers
 * check the input before a request goes out. Password login and registration also save the account
 * for later use.
 */
#include "LoginDialog.h"

#include <glog/logging.h>

#include <QButtonGroup>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "FramelessDialog.h"
#include "LandIni.h"
#include "ServiceConfig.h"
#include "ServiceRequest.h"
#include "TouchHoldButton.h"
#include "myutils.h"

namespace {
// The value countdown returns to after each finished round.
constexpr int kCountdownStart = 60;

// Empty text gives false, so callers that need a name must test for emptiness separately.
bool digitsOnly(const QString& text) {
  static const QRegularExpression digits(QStringLiteral("^\\d+$"));
  return digits.match(text).hasMatch();
}

// The validator anchors the pattern itself, so the whole text has to match even without a leading
// "^". The parent, here the line edit, owns the result.
QValidator* wholeMatch(const char* pattern, QObject* parent) {
  return new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), parent);
}
}  // namespace

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent) {
  const ServiceConfig config = applicationServiceConfig();
  baseUrl = config.baseUrl;
  accessCode = config.clientAccessCode;

  ui.setupUi(this);
  ui.stackedWidget->setCurrentWidget(ui.page);
  ui.stackedWidget_2->setCurrentWidget(ui.page_3);
  ui.Btn_warn->hide();
  ui.widget_pic->raise();

  shadow = setUpFramelessDialog(this, Qt::FramelessWindowHint, ui.widget);
  keepPanelOpaqueWithoutCompositor(this, ui.widget);

  ui.lineEdit_phNum->setValidator(wholeMatch("[0-9]+$", ui.lineEdit_phNum));
  ui.lineEdit_code->setValidator(wholeMatch("[0-9]+$", ui.lineEdit_code));
  // Matches the length that onPhoneLogin requires; the limit stops longer input and the check
  // there catches shorter input.
  ui.lineEdit_code->setMaxLength(6);
  for (QLineEdit* edit : {ui.lineEdit_name, ui.lineEdit_password, ui.lineEdit_set_name,
                          ui.lineEdit_set_pass1, ui.lineEdit_set_pass2}) {
    edit->setValidator(wholeMatch("[\\S]{0,100}", edit));
  }

  connect(ui.BtnClose, &QPushButton::clicked, this, &LoginDialog::reject);

  countdownTimer = new QTimer(this);
  connect(countdownTimer, &QTimer::timeout, this, &LoginDialog::onCountdownTick);
  networkManager = new QNetworkAccessManager(this);

  // The ids double as page indexes of stackedWidget_2 and as the values onLoginTypeToggled
  // compares with.
  loginTypeGroup = new QButtonGroup(this);
  loginTypeGroup->addButton(ui.Btn_phone, 0);
  loginTypeGroup->addButton(ui.Btn_password, 1);
  loginTypeGroup->setExclusive(true);
  connect(loginTypeGroup, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
          &LoginDialog::onLoginTypeToggled);
  ui.Btn_phone->setChecked(true);
  ui.label_password->hide();
  // Stays off until onPhoneTextChanged sees a valid number.
  ui.Btn_getcode->setEnabled(false);
  connect(ui.lineEdit_phNum, &QLineEdit::textChanged, this, &LoginDialog::onPhoneTextChanged);
  connect(ui.Btn_getcode, &QPushButton::clicked, this, &LoginDialog::onGetCodeClicked);
  connect(ui.Btn_enter_ph, &QPushButton::clicked, this, &LoginDialog::onPhoneLogin);

  eyePassword = addEyeButton(ui.lineEdit_password);
  eyePassword->setFixedSize(30, 20);
  eyeSetPass1 = addEyeButton(ui.lineEdit_set_pass1);
  eyeSetPass2 = addEyeButton(ui.lineEdit_set_pass2);
  connect(ui.Btn_enter_pw, &QPushButton::clicked, this, &LoginDialog::onPasswordLogin);

  connect(ui.lineEdit_set_name, &QLineEdit::textChanged, this, &LoginDialog::onSetNameTextChanged);
  connect(ui.Btn_set_up, &QPushButton::clicked, this, &LoginDialog::onSetUpSubmit);

  // Must come after networkManager, baseUrl and accessCode are set, because the request uses all
  // three. It is sent early so that qrcodeID can arrive while the user is still typing.
  getUserId();

  for (QLineEdit* edit :
       {ui.lineEdit_phNum, ui.lineEdit_code, ui.lineEdit_name, ui.lineEdit_password,
        ui.lineEdit_set_name, ui.lineEdit_set_pass1, ui.lineEdit_set_pass2}) {
    QPalette palette = edit->palette();
    // Only the Active colour group changes; placeholders in an inactive window keep their former
    // colour.
    palette.setColor(QPalette::Active, QPalette::PlaceholderText, QColor(191, 191, 191));
    edit->setPalette(palette);
  }
}

// These objects are deleted before the base destructor runs. Each one leaves its parent's child
// list when deleted, so Qt does not delete it a second time. The timer is stopped first so that no
// tick follows.
LoginDialog::~LoginDialog() {
  countdownTimer->stop();
  delete loginTypeGroup;
  delete eyePassword;
  delete eyeSetPass1;
  delete eyeSetPass2;
  delete networkManager;  // pending replies go with it
  delete shadow;
  delete countdownTimer;
}

// Puts a button inside the edit that reveals the text only while it is held. The button is a child
// of the edit, and the stretch pushes it to the right, 8 pixels from the border.
TouchHoldButton* LoginDialog::addEyeButton(QLineEdit* edit) {
  auto* eye = new TouchHoldButton(edit);
  eye->setStyleSheet("border:0px;");
  eye->setIcon(QIcon(":/MainWindow/res/see.png"));
  eye->setCursor(Qt::PointingHandCursor);
  auto* layout = new QHBoxLayout(edit);
  layout->setContentsMargins(0, 0, 8, 0);
  layout->addStretch();
  layout->addWidget(eye, 0, Qt::AlignRight);
  connect(eye, &QPushButton::pressed, this, [this, edit] { showPassword(edit, true); });
  // Touch has its own signals beside the mouse ones. If both arrive for one press, the second sets
  // the same echo mode again and does no harm.
  connect(eye, &TouchHoldButton::touchBegin, this, [this, edit] { showPassword(edit, true); });
  connect(eye, &QPushButton::released, this, [this, edit] { showPassword(edit, false); });
  connect(eye, &TouchHoldButton::touchEnd, this, [this, edit] { showPassword(edit, false); });
  return eye;
}

void LoginDialog::showPassword(QLineEdit* edit, bool shown) {
  edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

// The first call may wait for the route lookup; later ones use the cached text, which is empty if
// no address was found.
QString LoginDialog::deviceId() const { return deviceMacText(); }

bool LoginDialog::countdownRunning() const { return countdownTimer->isActive(); }

// Accepts 11 digits: a 1, then 3 to 9, then nine more. "12345678901" fails on its second digit.
bool LoginDialog::checkPhoneNumber(const QString& text) {
  static const QRegularExpression phone(QStringLiteral("^1[3-9][0-9]{9}$"));
  return phone.match(text).hasMatch();
}

// ---- requests ----------------------------------------------------------------------------------

void LoginDialog::getUserId() {
  postServiceForm(networkManager, baseUrl, "getQrcode", {{"id", accessCode}, {"mac", deviceId()}},
                  this, &LoginDialog::getUserIdFinish);
}

// Only status 200 sets qrcodeID; on any other outcome it keeps its former value. The reply is
// found through sender(), so a direct call returns without effect.
void LoginDialog::getUserIdFinish() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (!reply) return;
  const ServiceReply r = readServiceReply(reply);
  if (r.status == 200) {
    LOG(ERROR) << "get UserId succeed!";
    qrcodeID = qrcodeIdFromCode(r.code);
  } else if (r.status == 201) {
    LOG(ERROR) << "get UserId failed!";
  } else {
    LOG(ERROR) << "get UserId other failed!";
  }
  // The reply is the sender of the running signal, so it must not be deleted until control is back
  // in the event loop.
  reply->deleteLater();
}

// Sends qrcodeID as it stands at the click, so the reply to getUserId should have arrived by then.
void LoginDialog::getCode() {
  postServiceForm(
      networkManager, baseUrl, "getSmsCode",
      {{"id", qrcodeID}, {"mobile_number", ui.lineEdit_phNum->text()}, {"mac", deviceId()}}, this,
      &LoginDialog::getCodeFinish);
}

void LoginDialog::getCodeFinish() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (!reply) return;
  const ServiceReply r = readServiceReply(reply);
  if (r.status == 200) {
    LOG(ERROR) << "get phone Code 200 ";
  } else if (r.status == 201) {
    // For status 201 the code field holds the text to show. Other statuses leave the form as it
    // is.
    ui.label_warn_4->setText(r.code);
  }
  reply->deleteLater();
}

void LoginDialog::loginBYphone() {
  postServiceForm(networkManager, baseUrl, "login",
                  {{"id", qrcodeID},
                   {"user_name", ui.lineEdit_phNum->text()},
                   {"user_passwd", ui.lineEdit_code->text()},
                   {"login_type", "smsCode"},
                   {"mac", deviceId()}},
                  this, &LoginDialog::loginBYphoneFinish);
}

// A reply with a name ends the dialog. One without a name means the number has no user yet, and
// page_2 asks for a name and password. This path does not write the saved account, since no
// password was entered.
void LoginDialog::loginBYphoneFinish() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (!reply) return;
  // Scheduled before the reply is read, which is fine because deletion waits for the event loop.
  // It also covers every path below.
  reply->deleteLater();
  const ServiceReply r = readServiceReply(reply);
  if (r.status == 200) {
    ui.label_warn_5->setText(" ");
    if (!r.username.isEmpty()) {
      userName = r.username;
      accept();
    } else {
      ui.stackedWidget->setCurrentWidget(ui.page_2);
    }
  } else if (r.status == 201) {
    ui.label_warn_5->setText(r.code);
  }
}

// Uses the same service call as the phone login; login_type tells the service how to read
// user_passwd.
void LoginDialog::loginBYpassword() {
  postServiceForm(networkManager, baseUrl, "login",
                  {{"id", qrcodeID},
                   {"user_name", ui.lineEdit_name->text()},
                   {"user_passwd", ui.lineEdit_password->text()},
                   {"login_type", "passWord"},
                   {"mac", deviceId()}},
                  this, &LoginDialog::loginBYpasswordFinish);
}

void LoginDialog::loginBYpasswordFinish() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (!reply) return;
  reply->deleteLater();
  const ServiceReply r = readServiceReply(reply);
  if (r.status == 200) {
    userName = r.username;
    // The name from the reply is saved, not the typed one. Saving comes before accept, and a
    // failure there is only logged, so the login still succeeds.
    saveUser(userName, ui.lineEdit_password->text());
    accept();
  } else if (r.status == 201) {
    ui.label_warn_7->setText(QObject::tr("账号或密码有误"));
  }
}

// The phone number is read again from the first page, which keeps its text while page_2 is shown.
// Sending the second password field is enough, as onSetUpSubmit has checked that both are equal.
void LoginDialog::newUserRegister() {
  postServiceForm(networkManager, baseUrl, "register",
                  {{"id", qrcodeID},
                   {"user_name", ui.lineEdit_set_name->text()},
                   {"user_passwd", ui.lineEdit_set_pass2->text()},
                   {"mobile_number", ui.lineEdit_phNum->text()},
                   {"mac", deviceId()}},
                  this, &LoginDialog::newUserRegisterFinish);
}

void LoginDialog::newUserRegisterFinish() {
  auto* reply = qobject_cast<QNetworkReply*>(sender());
  if (!reply) return;
  reply->deleteLater();
  const ServiceReply r = readServiceReply(reply);
  if (r.status == 200) {
    // Registration takes the name from the form, where loginBYpasswordFinish takes it from the
    // reply.
    userName = ui.lineEdit_set_name->text();
    saveUser(userName, ui.lineEdit_set_pass2->text());
    accept();
  } else if (r.status == 201) {
    ui.label_warn->setText(r.code);
    LOG(ERROR) << "newUserRegister[" << r.code.toStdString() << "] failed!";
  }
}

void LoginDialog::saveUser(const QString& name, const QString& password) {
  // The password is written protected; without a usable key nothing is written at all.
  if (!saveAccount(landIniPath(), name, password)) LOG(ERROR) << "save land.ini failed!";
}

// ---- form reactions ----------------------------------------------------------------------------

void LoginDialog::onPhoneTextChanged(const QString& text) {
  if (checkPhoneNumber(text)) {
    ui.label_warn_4->clear();
    // During a countdown a valid number does not enable the button; onCountdownTick does that at
    // the end of the round.
    if (!countdownTimer->isActive()) ui.Btn_getcode->setEnabled(true);
  } else {
    ui.label_warn_4->setText(QObject::tr("电话号码格式错误!"));
    ui.Btn_getcode->setEnabled(false);
  }
}

void LoginDialog::onGetCodeClicked() {
  getCode();
  ui.Btn_getcode->setEnabled(false);
  // One tick per second. The first comes after a second, so the caption changes only then.
  countdownTimer->start(1000);
}

// Shows the value and then lowers it. From 60, sixty ticks show 60 down to 1, and the next one
// finds 0, stops the timer and restores the caption and the counter for another round.
void LoginDialog::onCountdownTick() {
  ui.Btn_getcode->setText(QString::number(countdown));
  if (countdown <= 0) {
    countdownTimer->stop();
    countdown = kCountdownStart;
    ui.Btn_getcode->setText(QObject::tr("获取验证码"));
    ui.Btn_getcode->setEnabled(true);
  } else {
    --countdown;
  }
}

void LoginDialog::onLoginTypeToggled(QAbstractButton* button, bool checked) {
  // Each switch also reports the button that went off; acting on it would select the page being
  // left.
  if (!checked) return;
  const int id = loginTypeGroup->id(button);
  if (id < 0) return;
  ui.stackedWidget_2->setCurrentIndex(id);
  ui.label_phone->setVisible(id == 0);
  ui.label_password->setVisible(id == 1);
}

// The checks run in order and the first failure ends the attempt, so a request needs a valid phone
// number and a six-character code.
void LoginDialog::onPhoneLogin() {
  if (ui.lineEdit_phNum->text().isEmpty()) {
    ui.Btn_warn->show();
    return;
  }
  ui.Btn_warn->hide();
  if (ui.lineEdit_code->text().isEmpty()) {
    ui.label_warn_5->setText(QObject::tr("请输入验证码！"));
    return;
  }
  // No message is set here, because onPhoneTextChanged already put the format warning beside the
  // number.
  if (!checkPhoneNumber(ui.lineEdit_phNum->text())) return;
  if (ui.lineEdit_code->text().size() != 6) {
    ui.label_warn_5->setText(QObject::tr("验证码错误！"));
    return;
  }
  loginBYphone();
}

void LoginDialog::onPasswordLogin() {
  if (ui.lineEdit_name->text().isEmpty()) {
    ui.Btn_warn->show();
    return;
  }
  ui.Btn_warn->hide();
  if (ui.lineEdit_password->text().isEmpty()) {
    ui.label_warn_7->setText(QObject::tr("请输入密码！"));
    return;
  }
  // Removes the message of an earlier attempt, so that text shown later belongs to this request.
  ui.label_warn_7->clear();
  loginBYpassword();
}

// Gives the digits-only warning while typing; onSetUpSubmit repeats the test because this one does
// not stop a submit.
void LoginDialog::onSetNameTextChanged(const QString& text) {
  if (digitsOnly(text)) {
    ui.label_warn->setText(QObject::tr("名称不能为纯数字!"));
  } else {
    ui.label_warn->clear();
  }
}

// Checks the name, then the first password, then the repeated one, and stops at the first failure.
// Each warning is cleared once its field passes, so at most the failing field's message is fresh.
// The request goes out only when all have passed.
void LoginDialog::onSetUpSubmit() {
  const QString name = ui.lineEdit_set_name->text();
  if (name.isEmpty()) {
    ui.label_warn->setText(QObject::tr("用户名不能为空！"));
    return;
  }
  // "2024" is refused, while "a2024" passes.
  if (digitsOnly(name)) {
    ui.label_warn->setText(QObject::tr("名称不能为纯数字!"));
    return;
  }
  ui.label_warn->clear();
  const QString pass1 = ui.lineEdit_set_pass1->text();
  if (pass1.isEmpty()) {
    ui.label_warn_2->setText(QObject::tr("密码不能为空！"));
    return;
  }
  // Both limits are allowed: 6 and 20 characters pass, 5 and 21 do not. Whitespace cannot be typed
  // because of the field's validator.
  if (pass1.size() < 6 || pass1.size() > 20) {
    ui.label_warn_2->setText(QObject::tr("密码不能少于6位或大于20位！"));
    return;
  }
  ui.label_warn_2->clear();
  if (ui.lineEdit_set_pass2->text() != pass1) {
    ui.label_warn_3->setText(QObject::tr("两次密码不一致！"));
    return;
  }
  ui.label_warn_3->clear();
  newUserRegister();
}

void LoginDialog::keyPressEvent(QKeyEvent* event) {
  // Returning early keeps these keys from QDialog, whose own handling closes the dialog on Escape
  // and clicks the default button on Enter.
  if (isSwallowedDialogKey(event)) return;
  QDialog::keyPressEvent(event);
}

void LoginDialog::accept() { QDialog::accept(); }

void LoginDialog::reject() { QDialog::reject(); }
