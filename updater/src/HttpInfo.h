#pragma once
// Request and reply record of the HTTP worker, copied by value through queued signals.
#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

class HttpInfo : public QObject {
  Q_OBJECT

 public:
  HttpInfo();
  HttpInfo(const HttpInfo& other);
  HttpInfo& operator=(const HttpInfo& other);
  ~HttpInfo() override = default;

  QString url;                      // request URL, or its base when path is set
  QString path;                     // appended to url with no separator
  QMap<int, QString> knownHeaders;  // QNetworkRequest::KnownHeaders -> value
  QMap<QString, QString> rawHeaders;
  int type = 0;           // request kind, handed back unchanged
  QStringList files;      // download targets; one is taken per download
  QString currentFile;    // target of the running download
  QStringList doneFiles;  // targets whose download completed
  int progressTotal = 0;  // bytes of completed downloads
  QByteArray body;
  QByteArray response;
  int httpStatus = 0;
  int networkError = 0;  // QNetworkReply::NetworkError, 0 = none
  QString errorString;
};

Q_DECLARE_METATYPE(HttpInfo)

// Registers HttpInfo for queued connections; call before the first worker exists.
void registerHttpInfoMetaType();
