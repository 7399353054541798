#pragma once
// Locates the shared models and test data (../shared beside the project root).
// Tests that need them call PELMAR_REQUIRE_SHARED(...) and are skipped with a message
// when the folder or file is absent.
#include <optional>
#include <string>

namespace pelmar::test {

// The shared folder: $PELMAR_SHARED_DIR when set, else the path fixed at configure time.
// Empty when that folder does not exist.
std::string sharedDir();

// sharedDir() + "/" + relative, or nullopt (with the reason in *why) when it is missing.
std::optional<std::string> sharedPath(const std::string& relative, std::string* why = nullptr);

// The project's source root ($PELMAR_SOURCE_DIR), for fixtures kept in the repository.
std::string sourceDir();

}  // namespace pelmar::test

// Usage: const std::string path = PELMAR_REQUIRE_SHARED("models/scrfd/x.param");
#define PELMAR_REQUIRE_SHARED(rel)                    \
  ([&]() -> std::string {                             \
    std::string why_;                                 \
    auto p_ = ::pelmar::test::sharedPath(rel, &why_); \
    return p_ ? *p_ : std::string();                  \
  }())

// Skips the current gtest when `path` (from PELMAR_REQUIRE_SHARED) is empty.
#define PELMAR_SKIP_IF_MISSING(path, rel)                                      \
  do {                                                                         \
    if ((path).empty()) {                                                      \
      GTEST_SKIP() << "shared test data missing: " << (rel) << " (looked in '" \
                   << ::pelmar::test::sharedDir() << "')";                     \
    }                                                                          \
  } while (0)
