#pragma once
// The descriptor of a landmark model folder: "key = value" lines, '#' starts a comment.
#include <map>
#include <string>
#include <vector>

namespace pelmar::pose {

constexpr const char* kDescriptorName = "pose_model.ini";

class Descriptor {
 public:
  // Throws StatusError (FILE_NOT_EXIST when the file is missing, INVALID_ARG when malformed).
  static Descriptor read(const std::string& folder);

  const std::string& folder() const { return folder_; }
  bool has(const std::string& key) const { return values_.count(key) != 0; }
  std::string text(const std::string& key) const;  // required
  std::string text(const std::string& key, const std::string& fallback) const;
  // A file named by `key`, relative to the folder unless absolute.
  std::string path(const std::string& key) const;
  int integer(const std::string& key, int fallback, int min, int max) const;
  float number(const std::string& key, float fallback) const;
  // Exactly `count` numbers separated by spaces or commas.
  std::vector<float> numbers(const std::string& key, const std::vector<float>& fallback) const;

 private:
  std::string folder_;
  std::map<std::string, std::string> values_;
};

}  // namespace pelmar::pose
