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
  choice.askUser = takeKindLetter(latest);
  choice.version = latest;
  if ((!choice.version.isEmpty() && !isPlainVersionName(choice.version)) ||
      (!choice.baseFolder.isEmpty() && !isPlainVersionName(choice.baseFolder))) {
    StoreError error;
    error.code = QLatin1String(kErrInvalidResponse);
    error.message = QStringLiteral("a release folder is not named by a version");
    return ReleaseChoice{{}, {}, std::nullopt, error};
  }
  return choice;
}

}  // namespace pelmar
