// Replies of the web services: the version service's protobuf messages (and the version text
// they carry), the JSON reply of the program's own service requests, and every number of a JSON
// reply as the eyelid job reads its integers.
#include <QBuffer>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <cstdint>
#include <cstring>

#include "ReplyNumbers.h"
#include "ServiceRequest.h"
#include "pelmar/VersionText.h"
#include "version.pb.h"

namespace {

// A finished reply whose body is the fuzzer's input.
class BufferReply : public QNetworkReply {
 public:
  BufferReply(const QByteArray& body, int status) : body_(body) {
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setRawHeader("Content-Disposition", body.left(64));
    open(QIODevice::ReadOnly);
  }
  void abort() override {}
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override {
    return qint64(body_.size()) - at_ + QNetworkReply::bytesAvailable();
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 n = qMin(maxSize, qint64(body_.size()) - at_);
    if (n <= 0) return -1;
    memcpy(data, body_.constData() + at_, size_t(n));
    at_ += n;
    return n;
  }

 private:
  QByteArray body_;
  qint64 at_ = 0;
};

void checkVersion(const std::string& text) {
  const QString version = QString::fromStdString(text);
  if (pelmar::isPlainVersionName(version)) {
    pelmar::versionField(version, 1);
    pelmar::stripKindLetters(version);
  }
  pelmar::hasThreeFields(version);
}

// Each value of the document, members of nested objects and arrays included, as an int by both
// rules (numbers, and strings that hold one).
void readNumbers(const QJsonValue& v, int depth) {
  if (depth > 8) return;
  replyInt(v, ReplyRounding::Nearest, true);
  replyInt(v, ReplyRounding::Exact);
  if (v.isObject()) {
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) readNumbers(it.value(), depth + 1);
  } else if (v.isArray()) {
    for (const QJsonValue& e : v.toArray()) readNumbers(e, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int argc = 1;
  static char name[] = "fuzz_service_replies";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);

  protogo::GetVerResponse last;
  if (last.ParseFromArray(data, int(size))) {
    checkVersion(last.data().version());
    checkVersion(last.data().path());
  }
  protogo::VerNotifyResponse notify;
  if (notify.ParseFromArray(data, int(size))) notify.base().err_msg();

  BufferReply reply(QByteArray(reinterpret_cast<const char*>(data), int(size)), 200);
  const ServiceReply read = readServiceReply(&reply);
  qrcodeIdFromCode(read.code);
  const QJsonDocument doc = QJsonDocument::fromJson(read.body);
  readNumbers(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()), 0);
  return 0;
}
