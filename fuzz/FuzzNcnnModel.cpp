// A network from outside: the input up to its first NUL byte is the .param text, the rest the
// .bin bytes. A network that loads is run on a small input and every output extracted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <ncnn/datareader.h>
#include <ncnn/net.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
  const size_t textSize = nul ? size_t(nul - data) : size;
  const std::string text(reinterpret_cast<const char*>(data), textSize);
  const unsigned char* weights = nul ? nul + 1 : data + size;
  const size_t weightSize = size_t(data + size - weights);

  ncnn::Net net;
  if (net.load_param_mem(text.c_str()) != 0) return 0;
  const ncnn::DataReaderFromMemory reader(weights, weightSize);
  if (net.load_model(reader) != 0) return 0;

  ncnn::Mat in(9, 7, 3);
  for (int i = 0; i < 9 * 7 * 3; i++) in[i] = float(i % 11) - 5.f;
  ncnn::Extractor ex = net.create_extractor();
  for (const char* name : net.input_names()) ex.input(name, in);
  for (const char* name : net.output_names()) {
    ncnn::Mat out;
    ex.extract(name, out);
  }
  return 0;
}
