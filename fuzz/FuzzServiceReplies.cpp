// Replies of the web services: the version service's protobuf messages (and the version text
// they carry), and the JSON reply of the program's own service requests.
#include <QBuffer>
#include <QCoreApplication>
#include <QNetworkReply>
#include <cstdint>
#include <cstring>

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
  return 0;
}
