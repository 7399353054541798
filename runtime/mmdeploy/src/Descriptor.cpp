/*
 * Parses a model folder's descriptor into a key-to-text map once, then converts values only when a
 * loader asks for them. The typed getters fall back only when a key is absent; a key that is
 * present but malformed throws a StatusError naming the descriptor. They all fetch their text
 * through the required text(), which also turns an empty value into an error.
 */
#include "Descriptor.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Status.h"

namespace pelmar::pose {
namespace {

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

[[noreturn]] void invalid(const std::string& folder, const std::string& what) {
  throw StatusError(MMDEPLOY_E_INVALID_ARG, folder + "/" + kDescriptorName + ": " + what);
}

}  // namespace

Descriptor Descriptor::read(const std::string& folder) {
  Descriptor d;
  d.folder_ = folder;
  const std::string file = folder + "/" + kDescriptorName;
  std::ifstream in(file);
  if (!in) throw StatusError(MMDEPLOY_E_FILE_NOT_EXIST, "cannot open " + file);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    const auto hash = line.find('#');
    // The comment is cut before the line is split, so a value cannot contain '#'.
    if (hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) invalid(folder, "line " + std::to_string(lineNo) + " has no '='");
    const std::string key = trim(line.substr(0, eq));
    if (key.empty()) invalid(folder, "line " + std::to_string(lineNo) + " has no key");
    // The split is at the first '=', so "a = b=c" stores "b=c" under "a". emplace() refuses a key
    // already stored, which exposes duplicates.
    if (!d.values_.emplace(key, trim(line.substr(eq + 1))).second) {
      invalid(folder, "key '" + key + "' given twice");
    }
  }
  // getline() ends the loop on a read error as well as at end of file; only bad() tells them
  // apart.
  if (in.bad()) throw StatusError(MMDEPLOY_E_FAIL, "cannot read " + file);
  return d;
}

std::string Descriptor::text(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end() || it->second.empty()) invalid(folder_, "missing key '" + key + "'");
  return it->second;
}

std::string Descriptor::text(const std::string& key, const std::string& fallback) const {
  const auto it = values_.find(key);
  // Unlike the required overload, this one returns an empty string for a line such as "key =".
  return it == values_.end() ? fallback : it->second;
}

std::string Descriptor::path(const std::string& key) const {
  const std::string value = text(key);
  // front() needs a non-empty string, which text() guarantees.
  return value.front() == '/' ? value : folder_ + "/" + value;
}

int Descriptor::integer(const std::string& key, int fallback, int min, int max) const {
  if (!has(key)) return fallback;
  const std::string value = text(key);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(value.c_str(), &end, 10);
  // strtol() stops at the first character it cannot use, so "12x" leaves end on 'x' and is
  // refused; errno catches values too large for long.
  if (errno != 0 || *end != '\0' || v < min || v > max) {
    invalid(folder_, "'" + key + "' must be a whole number in " + std::to_string(min) + ".." +
                         std::to_string(max));
  }
  return static_cast<int>(v);
}

float Descriptor::number(const std::string& key, float fallback) const {
  if (!has(key)) return fallback;
  // The empty fallback switches off the count check in numbers(), leaving the size test here to
  // decide.
  const auto v = numbers(key, {});
  if (v.size() != 1) invalid(folder_, "'" + key + "' must be one number");
  return v[0];
}

std::vector<float> Descriptor::numbers(const std::string& key,
                                       const std::vector<float>& fallback) const {
  if (!has(key)) return fallback;
  std::string value = text(key);
  for (char& c : value) {
    if (c == ',') c = ' ';
  }
  std::istringstream in(value);
  std::vector<float> out;
  std::string token;
  while (in >> token) {
    char* end = nullptr;
    const float v = std::strtof(token.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) invalid(folder_, "'" + key + "' holds '" + token + "'");
    out.push_back(v);
  }
  // The fallback's size sets the required count: with three defaults, "0.5, 0.5" is refused.
  if (!fallback.empty() && out.size() != fallback.size()) {
    invalid(folder_, "'" + key + "' must hold " + std::to_string(fallback.size()) + " numbers");
  }
  return out;
}

}  // namespace pelmar::pose
