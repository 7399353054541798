// The ncnn network owner shared by the face detector and the face parser.
#include "BasicNCNNHandler.h"

#include <ncnn/mat.h>
#include <ncnn/net.h>

#include <iostream>
#include <stdexcept>

namespace nncv {

BasicNCNNHandler::BasicNCNNHandler(const std::string& paramPath_, const std::string& binPath_,
                                   bool useFp16Storage_, int numThreads_)
    : logId(paramPath_),
      paramPath(paramPath_),
      binPath(binPath_),
      useFp16Storage(useFp16Storage_),
      numThreads(numThreads_) {}

// Defined here because the header only forward-declares ncnn::Net, and deleting the net needs the
// complete type.
BasicNCNNHandler::~BasicNCNNHandler() { net.reset(); }

void BasicNCNNHandler::loadNet() {
  net = std::make_unique<ncnn::Net>();
  try {
    // ncnn consults these options while loading, so they must be set before load_param.
    net->opt.use_vulkan_compute = false;
    // When the flag is false, ncnn's own default stays in force; fp16 storage is not switched off.
    if (useFp16Storage) net->opt.use_fp16_storage = true;
    if (net->load_param(paramPath.c_str()) != 0) {
      throw std::runtime_error("cannot load the network description " + paramPath);
    }
    // The weights come second: they are read into the layers that the description has created.
    if (net->load_model(binPath.c_str()) != 0) {
      throw std::runtime_error("cannot load the network weights " + binPath);
    }
  } catch (const std::exception& e) {
    const std::string text = "ncnn model init failed! param path: " + paramPath +
                             ", bin path : " + binPath + ", err : " + e.what();
    std::cerr << text << std::endl;
    throw std::runtime_error(text);
  }
}

void BasicNCNNHandler::loadNetReporting(const char* handlerText) {
  try {
    // The qualified name bypasses virtual dispatch; an override of loadNet that calls this helper
    // would otherwise recurse without end.
    BasicNCNNHandler::loadNet();
  } catch (const std::exception& e) {
    std::cerr << handlerText << e.what() << std::endl;
    throw std::runtime_error(e.what());
  }
}

void BasicNCNNHandler::printBlobShapes() const {
  std::cout << "NNCV_DEBUG LogId: " << logId << "\n";
  if (!net) return;
  const auto printBlob = [this](const char* kind, int index) {
    // The indexes handed in are positions in the net's blob list, not in its input or output list.
    const ncnn::Blob& blob = net->blobs()[index];
    std::cout << kind << blob.name << ": "
              << "shape: c=" << blob.shape.c << " h=" << blob.shape.h << " w=" << blob.shape.w
              << "\n";
  };
  std::cout << "=============== Input-Dims ==============\n";
  for (int index : net->input_indexes()) printBlob("Input: ", index);
  std::cout << "=============== Output-Dims ==============\n";
  for (int index : net->output_indexes()) printBlob("Output: ", index);
  std::cout << "========================================\n";
}

void BasicNCNNHandler::warmUp(int height, int width, int channels, int runs) {
  // ncnn takes width before height, the reverse of this method's parameters; 4 bytes per element
  // makes it a 32-bit float blob.
  ncnn::Mat blank(width, height, channels, size_t(4));
  blank.fill(0.01f);
  if (!net) {
    std::cout << "Can't warm up ncnn model!" << std::endl;
    return;
  }
  if (net->input_names().empty() || net->output_names().empty()) return;
  for (int i = 0; i < runs; ++i) {
    // An extractor keeps the blobs it has computed, so reusing one would return the stored output
    // instead of running the network again.
    ncnn::Extractor ex = net->create_extractor();
    ex.input(net->input_names()[0], blank);
    ncnn::Mat out;
    ex.extract(net->output_names()[0], out);
  }
}

}  // namespace nncv
