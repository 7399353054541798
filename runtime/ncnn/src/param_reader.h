#pragma once
// Tokenizer for the text .param format: whitespace-separated fields, one layer per line, the
// layer's key=value parameters running to the end of its line.
#include <string>

#include <ncnn/paramdict.h>

namespace ncnn {

class ParamReader {
 public:
  explicit ParamReader(const char* text) : p_(text) {}

  bool nextToken(std::string* out);
  bool nextInt(int* out);
  // Skips the rest of the current line.
  void endLine();
  // Reads key=value pairs up to the end of the line; false with a reason on a malformed one.
  bool readParams(ParamDict* pd, std::string* why);

 private:
  const char* p_;
};

}  // namespace ncnn
