#pragma once
// The help pages of the feature cards: markdown files of the help package, unpacked by the
// updater into its folder Update<version>/markdown in the parent folder of the program's
// folder. A card's page is named by its help key translated in the context "QObject": the
// shipped translations turn K into "CH-K", "EN-K" or "KR-K"; keys without an entry stay as
// they are.
#include <QString>
#include <QUrl>

class QTextBrowser;

namespace mainwindow {

// The page name of a help key in the language in force (QObject::tr, context "QObject").
QString helpPageName(const char* helpKey);

// applicationDir + "/../" + updateFolder + "/markdown/" + pageName + ".md".
QString helpPagePath(const QString& applicationDir, const QString& updateFolder,
                     const QString& pageName);

// The file URL of a page path.
QUrl helpPageUrl(const QString& pagePath);

// The updater folder's name part that the help pages are read from, looked up once per picture
// set-up: empty when the program lives inside its updater folder (the version installed together
// with the updater: the folder holds UpdateConfig.ini), else "Update" + update_version of the
// versioninfo.ini in `workingDir`. A missing versioninfo.ini gives an empty name and is logged
// once per process.
QString helpUpdateFolder(const QString& applicationDir, const QString& workingDir);

// Shows the page `pageName` of the help folder `updateFolder` (see helpUpdateFolder) in
// `browser` as markdown, non-interactive; logs "markdown_PATH" + the URL and returns it.
QUrl showHelpPageOf(QTextBrowser* browser, const QString& applicationDir,
                    const QString& updateFolder, const QString& pageName);

// Shows the page `pageName` (an already translated help key) in `browser` as markdown and makes
// the browser non-interactive; the update folder comes from the versioninfo.ini in
// `workingDir`. Logs "markdown_PATH" + the URL. Returns the URL it loaded. A missing page
// leaves the browser empty.
QUrl showHelpPage(QTextBrowser* browser, const QString& applicationDir, const QString& workingDir,
                  const QString& pageName);

}  // namespace mainwindow
