/*
 * Walks one cursor through NUL-terminated .param text and turns its fields into strings, integers
 * and ParamDict entries. The cursor only moves forward, so callers must ask for fields in the
 * order the text holds them. nextToken and nextInt cross line ends, while readParams stops at the
 * newline and leaves it for the next token read to skip.
 */
#include "param_reader.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ncnn {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
// Leaves out '\n', so readParams can skip gaps without running into the next line.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Arrays are capped so a hostile count cannot allocate without bound.
const int kMaxArray = 1 << 20;

bool parseInt(const std::string& s, int* out) {
  if (s.empty()) return false;
  // strtol reports overflow through errno but never resets it, so a stale value would reject good
  // input.
  errno = 0;
  char* end = nullptr;
  const long v = strtol(s.c_str(), &end, 10);
  if (errno || *end || v < INT_MIN || v > INT_MAX) return false;
  *out = int(v);
  return true;
}

// Independent of the process locale (a GUI may switch LC_NUMERIC to one with decimal commas).
bool parseFloat(const std::string& s, float* out) {
  if (s.empty()) return false;
  const char* b = s.c_str();
  const char* e = b + s.size();
  if (*b == '+') b++;
  float v = 0.f;
  const auto r = std::from_chars(b, e, v);
  // "nan(...)" parses, but no layer has a use for a NaN or infinite parameter.
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Spelling picks the type: "1" is an int, "1.0" and "1e3" are floats.
bool looksFloat(const std::string& s) { return s.find_first_of(".eE") != std::string::npos; }

}  // namespace

bool ParamReader::nextToken(std::string* out) {
  while (*p_ && isSpace(*p_)) p_++;
  if (!*p_) return false;
  const char* start = p_;
  while (*p_ && !isSpace(*p_)) p_++;
  out->assign(start, p_);
  return true;
}

// The token is consumed even when it is not an integer, so a failed call cannot be retried on it.
bool ParamReader::nextInt(int* out) {
  std::string t;
  return nextToken(&t) && parseInt(t, out);
}

void ParamReader::endLine() {
  while (*p_ && *p_ != '\n') p_++;
}

// Pairs stored before a malformed one stay in pd when this returns false.
bool ParamReader::readParams(ParamDict* pd, std::string* why) {
  for (;;) {
    while (*p_ && isBlank(*p_)) p_++;
    if (!*p_ || *p_ == '\n') return true;
    const char* start = p_;
    while (*p_ && !isSpace(*p_)) p_++;
    const std::string tok(start, p_);
    const size_t eq = tok.find('=');
    int key = 0;
    if (eq == std::string::npos || !parseInt(tok.substr(0, eq), &key)) {
      *why = "'" + tok + "' is not key=value";
      return false;
    }
    const std::string value = tok.substr(eq + 1);
    // An array key is -23300 minus the id, so -23301 gives id 1; a negative key above -23300 stays
    // a negative id and is rejected below.
    const bool is_array = key <= -23300;
    const int id = is_array ? -key - 23300 : key;
    if (id < 0 || id >= ParamDict::kMaxParams) {
      *why = "parameter id " + std::to_string(id) + " out of range";
      return false;
    }
    if (!is_array) {
      if (looksFloat(value)) {
        float f;
        if (!parseFloat(value, &f)) {
          *why = "'" + tok + "' has a malformed number";
          return false;
        }
        pd->set(id, f);
      } else {
        int i;
        if (!parseInt(value, &i)) {
          *why = "'" + tok + "' has a malformed number";
          return false;
        }
        pd->set(id, i);
      }
      continue;
    }
    // Array: count, then that many comma-separated elements.
    std::vector<std::string> parts;
    size_t pos = 0;
    // The <= keeps an empty last piece: parts[0] exists even for an empty value, and "2,5," passes
    // the count check but fails on its empty second element.
    while (pos <= value.size()) {
      const size_t comma = value.find(',', pos);
      parts.push_back(
          value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
    int count = 0;
    if (!parseInt(parts[0], &count) || count < 0 || count > kMaxArray ||
        size_t(count) + 1 != parts.size()) {
      *why = "'" + tok + "' has a wrong array count";
      return false;
    }
    Mat arr(count);
    if (count == 0) arr = Mat();
    for (int j = 0; j < count; j++) {
      const std::string& e = parts[size_t(j) + 1];
      bool ok;
      if (looksFloat(e)) {
        ok = parseFloat(e, static_cast<float*>(arr.data) + j);
      } else {
        ok = parseInt(e, static_cast<int*>(arr.data) + j);
      }
      if (!ok) {
        *why = "'" + tok + "' has a malformed array element";
        return false;
      }
    }
    pd->set(id, arr);
  }
}

}  // namespace ncnn
