#include "pelmar/ReleaseChoice.h"

#include "pelmar/InstallLayout.h"
#include "pelmar/VersionText.h"

namespace pelmar {
namespace {

// Removes the kind letter: every "r" when there is one, else every "i".
std::optional<bool> takeKindLetter(QString& folder) {
  if (folder.contains(QLatin1Char('r'))) {
    folder.remove(QLatin1Char('r'));
    return true;
  }
  if (folder.contains(QLatin1Char('i'))) {
    folder.remove(QLatin1Char('i'));
    return false;
  }
  return std::nullopt;
}

}  // namespace

ReleaseChoice chooseRelease(const QStringList& commonPrefixes, const QString& keyPrefix,
                            const std::optional<QString>& installed) {
  ReleaseChoice choice;
  QString latest;
  for (const QString& prefix : commonPrefixes) {
    if (!isReleaseFolderKey(prefix)) continue;
    latest = folderNameOf(prefix, keyPrefix);
    if (latest.contains(QLatin1String("001"))) choice.baseFolder = latest;
  }
  if (installed && !choice.baseFolder.isEmpty() &&
      versionLess(*installed, choice.baseFolder.chopped(1)))
    latest = choice.baseFolder;
  // The chosen folder's name must be a version with at most one release marker: the marker
  // step removes every "r" (or every "i"), so "1.4.003ir" would otherwise become "1.4.003i".
  const bool latestIsRelease = latest.isEmpty() || isPlainVersionName(latest);
  choice.askUser = takeKindLetter(latest);
  choice.version = latest;
  if (!latestIsRelease || (!choice.version.isEmpty() && !isVersionName(choice.version)) ||
      (!choice.baseFolder.isEmpty() && !isPlainVersionName(choice.baseFolder))) {
    StoreError error;
    error.code = QLatin1String(kErrInvalidResponse);
    error.message = QStringLiteral("a release folder is not named by a version");
    return ReleaseChoice{{}, {}, std::nullopt, error};
  }
  return choice;
}

}  // namespace pelmar
