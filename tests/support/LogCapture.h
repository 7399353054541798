#pragma once
// Captures glog lines while it is alive, for tests that check log texts and severities.
#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

namespace pelmar::test {

struct LogLine {
  google::LogSeverity severity;
  std::string file;  // base name of the source file that logged
  int line;
  std::string message;
};

class LogCapture : public google::LogSink {
 public:
  LogCapture();
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void send(google::LogSeverity severity, const char* full_filename, const char* base_filename,
            int line, const struct ::tm* tm_time, const char* message, size_t message_len) override;

  std::vector<LogLine> lines() const;
  // Lines of exactly this severity.
  std::vector<std::string> messages(google::LogSeverity severity) const;
  // True when a line of this severity contains `text`.
  bool contains(google::LogSeverity severity, const std::string& text) const;
  // True when a line of this severity equals `text` exactly.
  bool hasExact(google::LogSeverity severity, const std::string& text) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

}  // namespace pelmar::test
