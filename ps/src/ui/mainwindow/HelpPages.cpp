/*
 * Turns a help key into a markdown page in a text browser. The key becomes a page name, the name
 * and an update folder become a path, and the path becomes the URL that is loaded. showHelpPageOf
 * takes a folder already looked up, while showHelpPage asks for its name on every call.
 */
#include "HelpPages.h"

#include <glog/logging.h>

#include <atomic>

#include <QFile>
#include <QObject>
#include <QTextBrowser>
#include <QTextDocument>

#include "pelmar/VersionInfo.h"

namespace mainwindow {

QString helpPageName(const char* helpKey) { return QObject::tr(helpKey); }

QString helpPagePath(const QString& applicationDir, const QString& updateFolder,
                     const QString& pageName) {
  // With "/a/bin", "Update7" and "EN-K" this gives "/a/bin/../Update7/markdown/EN-K.md"; an empty
  // folder name leads to "markdown" directly in the parent folder.
  return applicationDir + QStringLiteral("/../") + updateFolder + QStringLiteral("/markdown/") +
         pageName + QStringLiteral(".md");
}

QUrl helpPageUrl(const QString& pagePath) {
  // An absolute path on this platform already begins with the root, so the URL is "file://"
  // + path ("file:///" on Windows drive paths).
  return QUrl::fromLocalFile(pagePath);
}

QString helpUpdateFolder(const QString& applicationDir, const QString& workingDir) {
  if (QFile::exists(applicationDir + QStringLiteral("/../UpdateConfig.ini"))) return QString();
  if (!QFile::exists(workingDir + QStringLiteral("/versioninfo.ini"))) {
    static std::atomic<bool> logged{false};
    // exchange returns the old value, so one caller alone sees false and logs, even with several
    // threads.
    if (!logged.exchange(true)) LOG(ERROR) << "There isn't versioninfo.ini !";
    return QString();
  }
  return pelmar::updateFolderName(workingDir);
}

QUrl showHelpPage(QTextBrowser* browser, const QString& applicationDir, const QString& workingDir,
                  const QString& pageName) {
  return showHelpPageOf(browser, applicationDir, pelmar::updateFolderName(workingDir), pageName);
}

QUrl showHelpPageOf(QTextBrowser* browser, const QString& applicationDir,
                    const QString& updateFolder, const QString& pageName) {
  const QUrl url = helpPageUrl(helpPagePath(applicationDir, updateFolder, pageName));
  LOG(INFO) << "markdown_PATH" << url.toString().toStdString();
  if (browser) {
    browser->setSource(url, QTextDocument::MarkdownResource);
    browser->setTextInteractionFlags(Qt::NoTextInteraction);
  }
  return url;
}

}  // namespace mainwindow
