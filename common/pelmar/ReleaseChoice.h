#pragma once
// Which release a listing of the update bucket offers. Both programs list the environment
// folder with the delimiter "/" and choose from its common prefixes by the same rules: release
// folders are those whose key contains neither "d/" nor "MN"; the last one in listing order is
// the latest (not the highest version); the last one whose name contains "001" is the base
// folder of its series, which holds the series' updater package. Folder names become paths of
// the installation, so a choice whose folder is no version with at most one release marker
// ("1.4.012r"; not "1.4.012ir") is refused.
#include <QString>
#include <QStringList>

#include <optional>

#include "pelmar/ObjectStore.h"

namespace pelmar {

struct ReleaseChoice {
  QString version;     // the chosen folder's name without its kind letter; empty: no release
  QString baseFolder;  // the base folder's name with its kind letter (1.4.001r); may be empty
  // true for an offered release ("r"), false for a forced one ("i"); unset for a folder name
  // with neither letter, where the caller keeps what it had.
  std::optional<bool> askUser;
  // Set when the chosen version or the base folder is no plain version name (a store can list
  // "../"): reported as a failed listing; version and baseFolder are then empty, askUser unset.
  std::optional<StoreError> refusal;
};

// The release offered by the common prefixes of a listing under `keyPrefix`, in listing
// order. With `installed` given (the in-app check), an installation whose version is below
// the base folder's version moves to that base release first rather than to the latest.
ReleaseChoice chooseRelease(const QStringList& commonPrefixes, const QString& keyPrefix,
                            const std::optional<QString>& installed = std::nullopt);

}  // namespace pelmar
