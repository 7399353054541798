/*
 * Finds test data through environment variables and reports absence by empty results. sharedPath()
 * builds on sharedDir().
 */
#include "SharedData.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace pelmar::test {

std::string sharedDir() {
  const char* env = std::getenv("PELMAR_SHARED_DIR");
  // A variable set to the empty string counts as unset, so the configured default applies.
  std::string dir = (env && *env) ? env : PELMAR_DEFAULT_SHARED_DIR;
  std::error_code ec;
  // The error_code overload makes an unreadable path count as missing instead of throwing.
  if (!fs::is_directory(dir, ec)) return {};
  return fs::weakly_canonical(dir, ec).string();
}

std::optional<std::string> sharedPath(const std::string& relative, std::string* why) {
  const std::string dir = sharedDir();
  if (dir.empty()) {
    if (why) *why = "shared folder not found";
    return std::nullopt;
  }
  const fs::path p = fs::path(dir) / relative;
  std::error_code ec;
  if (!fs::exists(p, ec)) {
    if (why) *why = p.string() + " not found";
    return std::nullopt;
  }
  return p.string();
}

std::string sourceDir() {
  const char* env = std::getenv("PELMAR_SOURCE_DIR");
  return env ? env : "";
}

}  // namespace pelmar::test
