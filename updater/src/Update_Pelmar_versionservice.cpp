// Client of the version service: the get-last-version request, the version report, their
// replies and the end of a worker download, and the check that a newly started version came up.
#include <glog/logging.h>

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QTimer>

#include "NetworkIdentity.h"
#include "Update_Pelmar.h"
#include "UpdaterSeams.h"
#include "pelmar/Unzip.h"
#include "pelmar/VersionInfo.h"
#include "pelmar/VersionText.h"
#include "version.pb.h"

namespace {

// The kind is stored in HttpInfo::type, and OnPostReceived uses it to pick the handler of a
// result.
constexpr int kKindDownload = 10;
constexpr int kKindLastVersion = 12;
constexpr int kKindNotify = 13;

// Fills everything but the body, which the caller must set before emitting the request.
HttpInfo versionRequest(int kind, const QString& url) {
  HttpInfo hi;
  hi.type = kind;
  hi.url = url;
  hi.knownHeaders.insert(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
  return hi;
}

// File and line are parameters so that the log names the calling place, not this helper.
void logUnknown(const char* file, int line) {
  LOG(INFO) << "[FILE:" << file << ",LINE" << line << "]"
            << "unknown error.";
}

}  // namespace

QStringList Update_Pelmar::getIpv4List() { return ipv4ListFrom(systemAddresses()); }

QStringList Update_Pelmar::getMacList() { return macListFrom(systemAdapters()); }

// Only sends the request; the answer arrives later in handleLastVersionReply. binType keeps which
// kind was asked for, since the handler decides by it whether a second request may follow.
void Update_Pelmar::getLastVersion(bool bin) {
  HttpInfo hi =
      versionRequest(kKindLastVersion, webServerUrl + QStringLiteral("/management/getlastver"));
  protogo::GetVerRequest request;
  request.set_pkg_type(appPkgType);
  request.set_bin_type(bin ? 1 : 0);
  binType = bin;
  const std::string body = request.SerializeAsString();
  // The serialized message may contain zero bytes, so the length is passed explicitly; a plain C
  // string would be cut at the first one.
  hi.body = QByteArray(body.data(), static_cast<int>(body.size()));
  emit httpPostSignal(hi);
}

// Returns 0 as soon as the request is emitted, so the result says nothing about delivery;
// handleNotifyReply logs how it went.
int Update_Pelmar::versionNotify(QString version, bool res) {
  HttpInfo hi = versionRequest(kKindNotify, webServerUrl + QStringLiteral("/management/vernotify"));
  protogo::VerNotifyRequest request;
  // The parts are joined as id&ipv4&mac. A missing address leaves its place empty, as in
  // "id&&mac", so the positions stay the same.
  const QString machine = machineId + QLatin1Char('&') + ipv4 + QLatin1Char('&') + mac;
  request.set_machine(machine.toUtf8().toStdString());
  request.set_pkg_type(appPkgType);
  request.set_version(version.toUtf8().toStdString());
  request.set_res(res ? "1" : "0");
  const std::string body = request.SerializeAsString();
  hi.body = QByteArray(body.data(), static_cast<int>(body.size()));
  emit httpPostSignal(hi);
  return 0;
}

void Update_Pelmar::OnPostReceived(HttpInfo hi) {
  switch (hi.type) {
    case kKindLastVersion:
      handleLastVersionReply(hi);
      break;
    case kKindNotify:
      handleNotifyReply(hi);
      break;
    case kKindDownload:
      handleDownloadResult(hi);
      break;
    default:
      logUnknown(__FILE__, __LINE__);
  }
}

namespace {

// Parses a reply of the service. A body that does not parse is a failure of its own; the
// service's error code is tested after the network error, as the service reports both.
template <typename Reply>
bool parseReply(const HttpInfo& hi, Reply* reply, const char* networkText,
                const char* serviceText) {
  const bool parsed = reply->ParseFromArray(hi.response.constData(), hi.response.size());
  // Logged without returning, so that an error text the service sent in the body is still logged
  // below.
  if (hi.networkError != 0) {
    LOG(ERROR) << networkText << hi.networkError << "-msg:" << hi.errorString.toStdString();
  }
  if (!parsed) {
    LOG(ERROR) << serviceText << "reply does not parse (" << hi.response.size() << " bytes)";
    return false;
  }
  const int code = reply->base().err_code();
  if (code != 0) {
    LOG(ERROR) << serviceText << code << "-base().err_msg:" << reply->base().err_msg();
  }
  // A body that parses with code 0 still counts as a failure when the transfer reported an error.
  return hi.networkError == 0 && code == 0;
}

}  // namespace

// A newer version brings up the window. Otherwise the installed version is launched, except that a
// first request within the same series is repeated once with bin set.
void Update_Pelmar::handleLastVersionReply(const HttpInfo& hi) {
  protogo::GetVerResponse reply;
  if (!parseReply(hi, &reply,
                  "get last version error! errcode:", "get last version error! base().errcode:")) {
    launchCurrentVersion(false);
    return;
  }
  LOG(INFO) << "get last version successful."
            << "path: " << reply.data().path() << "-version: " << reply.data().version();
  lastVersion = QString::fromStdString(reply.data().version());
  packagePath = QString::fromStdString(reply.data().path());
  // The version becomes part of paths: anything but a plain version is a format error.
  if (!pelmar::isVersionName(lastVersion)) {
    LOG(ERROR) << "format of last version error!";
    launchCurrentVersion(true);
    return;
  }
  const QString recorded = pelmar::VersionInfoFile(versionInfoPath, appSoftwareName)
                               .value(QLatin1String(pelmar::kKeyLastFailedVersion));
  // The recorded value is the one recordFailedVersion writes, so a version that failed before does
  // not count as new.
  if (pelmar::versionLess(recorded, lastVersion)) {
    show();
    return;
  }
  // A reply to a request with bin set ends the search here; without this test the repeated request
  // below could go on forever.
  if (binType) {
    LOG(INFO) << "there is no new version need to download.";
    launchCurrentVersion(true);
    return;
  }
  // Fields that are missing join as empty text instead of being read past the end.
  const QString recordedSeries =
      pelmar::versionField(recorded, 0) + pelmar::versionField(recorded, 1);
  // Only the first two fields count: 1.4.2 and 1.4.1 both give "14" and are the same series, while
  // 1.5.0 gives "15".
  const QString latestSeries =
      pelmar::versionField(lastVersion, 0) + pelmar::versionField(lastVersion, 1);
  if (recordedSeries == latestSeries) {
    getLastVersion(true);
    LOG(INFO) << "get_last_versionzipFile";
    return;
  }
  LOG(INFO) << "there is no new version need to download.";
  launchCurrentVersion(true);
}

// Only writes to the log; the update does not wait for this reply or depend on it.
void Update_Pelmar::handleNotifyReply(const HttpInfo& hi) {
  protogo::VerNotifyResponse reply;
  if (parseReply(hi, &reply,
                 "VERSION_NOTIFY error! errcode:", "VERSION_NOTIFY error! base().errcode:")) {
    LOG(INFO) << "VERSION_NOTIFY successful !";
  }
}

// Both the storage check and handleLastVersionReply compare against this value, so from now on
// only a version above it is offered.
void Update_Pelmar::recordFailedVersion(const QString& version) {
  pelmar::VersionInfoFile(versionInfoPath, appSoftwareName)
      .setValue(QLatin1String(pelmar::kKeyLastFailedVersion), version);
}

// Carries on after a finished download according to downloadKind: 2 starts a program lying
// directly in appDir and quits, 1 unpacks a version and starts it under the watch of launchTimer.
// A failed download falls back to the installed version.
void Update_Pelmar::handleDownloadResult(const HttpInfo& hi) {
  hide();
  if (hi.networkError != 0) {
    LOG(ERROR) << "download pkg file! errcode:" << hi.networkError
               << "-msg:" << hi.errorString.toStdString();
    launchCurrentVersion(false);
    return;
  }
  if (downloadKind == 2) {
    const QString program = appDir + QLatin1Char('/') + pelmar::programFileName(updateSoftwareName);
    LOG(INFO) << "launch exe file:" << program.toStdString();
    startProcess(program, param.args, false);
    QCoreApplication::quit();
    return;
  }
  if (downloadKind == 1) {
    QVector<QString> entries;
    // The package is named after the version and is expected to unpack into a folder of that name:
    // for 1.5.0, "1.5.0.zip" has to yield appDir/1.5.0/ with the program in it.
    if (pelmar::unzipToDir(appDir, lastVersion + QStringLiteral(".zip"), &entries) != 0) {
      LOG(ERROR) << "unzip download" << appSoftwareName.toStdString() << "packet failed!";
      launchCurrentVersion(false);
      return;
    }
    LOG(INFO) << "unzip download" << appSoftwareName.toStdString() << "packet success.";
    const QString program = appDir + QLatin1Char('/') + lastVersion + QLatin1Char('/') +
                            pelmar::programFileName(appSoftwareName);
    if (startProcess(program, param.args, false) != 0) {
      LOG(ERROR) << "launch new" << appSoftwareName.toStdString() << "failed.";
      versionNotify(lastVersion, false);
      // Recorded before the fallback launch, because launchCurrentVersion can end the updater and
      // the failed version would then be offered again.
      recordFailedVersion(lastVersion);
      launchCurrentVersion(false);
      return;
    }
    launchedNew = true;
    // A successful start is not yet proof that the version works: unless the timer is stopped
    // before it runs out, onLaunchTimeout records the version as failed and goes back to the
    // installed one.
    launchTimer->start(updaterSeams().launchTimeoutMs);
    LOG(INFO) << "launched new server.exe.";
    return;
  }
  logUnknown(__FILE__, __LINE__);
}

// Stores the failure first and falls back afterwards, so the record is written even if the launch
// ends the updater.
void Update_Pelmar::onLaunchTimeout() {
  LOG(ERROR) << "new version[" << lastVersion.toStdString() << "]update failed!";
  recordFailedVersion(lastVersion);
  if (launchCurrentVersion(false) != 0) versionNotify(lastVersion, false);
}

// Remembers the declined version, which checkStorageVersion then passes over when it would ask the
// user, and goes on with the installed one.
void Update_Pelmar::onCancleUpdate() {
  pelmar::VersionInfoFile(versionInfoPath, appSoftwareName)
      .setValue(QLatin1String(pelmar::kKeyForbidVersion), lastVersion);
  hide();
  launchCurrentVersion(false);
}

void Update_Pelmar::OnDownloadProgress(qlonglong bytesReveived, qlonglong bytesTotal) {
  int percent = 0;
  // No size given: nothing to show but 0 %.
  if (bytesTotal > 0) {
    // Dividing as floating point matters: 512 of 2048 bytes gives 0.25 and so 25, where integer
    // division would stay at 0 until the end. The cast drops any fraction.
    percent =
        static_cast<int>(static_cast<float>(bytesReveived) / static_cast<float>(bytesTotal) * 100);
  }
  LOG(INFO) << "data:" << percent;
  // Clamped so that a count beyond the announced size leaves the bar full.
  ui.update_progress_bar->setValue(qBound(0, percent, 100));
  ui.label_3->setText(QString::number(percent) + QLatin1Char('%'));
}
