/*
 * Collects glog output in a vector guarded by a mutex. The constructor registers the object as a
 * sink, after which glog calls send() on whichever thread logs, until the destructor unregisters
 * it. The three search methods work on the copy that lines() returns, so the lock is not held
 * while they compare texts.
 */
#include "LogCapture.h"

namespace pelmar::test {

LogCapture::LogCapture() { google::AddLogSink(this); }

LogCapture::~LogCapture() { google::RemoveLogSink(this); }

void LogCapture::send(google::LogSeverity severity, const char* /*full_filename*/,
                      const char* base_filename, int line, const struct ::tm* /*tm_time*/,
                      const char* message, size_t message_len) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The length bounds the copy because glog passes the message as a pointer and a size, not as a
  // terminated string.
  lines_.push_back(
      {severity, base_filename ? base_filename : "", line, std::string(message, message_len)});
}

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::messages(google::LogSeverity severity) const {
  std::vector<std::string> out;
  for (const LogLine& l : lines())
    if (l.severity == severity) out.push_back(l.message);
  return out;
}

bool LogCapture::contains(google::LogSeverity severity, const std::string& text) const {
  for (const LogLine& l : lines())
    if (l.severity == severity && l.message.find(text) != std::string::npos) return true;
  return false;
}

bool LogCapture::hasExact(google::LogSeverity severity, const std::string& text) const {
  for (const LogLine& l : lines())
    if (l.severity == severity && l.message == text) return true;
  return false;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

}  // namespace pelmar::test
