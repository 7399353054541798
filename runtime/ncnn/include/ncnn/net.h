#pragma once
// A network read from ncnn .param (text) and .bin files, and the extractors that run it.
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <ncnn/blob.h>
#include <ncnn/datareader.h>
#include <ncnn/layer.h>
#include <ncnn/mat.h>
#include <ncnn/option.h>

namespace ncnn {

class Extractor;
class NetPrivate;

class Net {
 public:
  Net();
  virtual ~Net();
  Net(const Net&) = delete;
  Net& operator=(const Net&) = delete;

  Option opt;

  // Return 0 on success; otherwise non-zero, with the reason written to stderr.
  int load_param(const char* protopath);
  int load_param(FILE* fp);
  int load_param_mem(const char* mem);
  int load_model(const char* modelpath);
  int load_model(FILE* fp);
  int load_model(const DataReader& dr);
  // Bytes are read from mem; returns the number consumed, 0 on failure.
  size_t load_model(const unsigned char* mem);

  void clear();

  // The reason the last load failed, empty after a successful one.
  const char* last_error() const;

  Extractor create_extractor() const;

  const std::vector<Blob>& blobs() const;
  const std::vector<Layer*>& layers() const;

  // Blobs produced by Input layers, and blobs that no layer consumes.
  const std::vector<int>& input_indexes() const;
  const std::vector<int>& output_indexes() const;
  const std::vector<const char*>& input_names() const;
  const std::vector<const char*>& output_names() const;

  int find_blob_index_by_name(const char* name) const;
  int find_layer_index_by_name(const char* name) const;

 protected:
  friend class Extractor;
  std::unique_ptr<NetPrivate> d;

 private:
  int load_weights(const char* source, const DataReader& dr);
  // As load_weights, and the source must end with the last weight.
  int load_model_from(const char* source, const DataReader& dr);
};

class Extractor {
 public:
  ~Extractor();
  Extractor(const Extractor&);
  Extractor& operator=(const Extractor&);

  void clear();
  void set_light_mode(bool enable);
  void set_num_threads(int num_threads);
  void set_blob_allocator(Allocator* allocator);
  void set_workspace_allocator(Allocator* allocator);

  // Return 0 on success; -1 for an unknown blob name, or the failing layer's result.
  int input(const char* blob_name, const Mat& in);
  int input(int blob_index, const Mat& in);
  // Runs only the layers the blob depends on; blobs already computed are reused.
  int extract(const char* blob_name, Mat& feat, int type = 0);
  int extract(int blob_index, Mat& feat, int type = 0);
  // As extract, the blob handed to take band by band of its rows where the layers that make it
  // run by bands (a resize and the per-pixel layers after it, in light mode): take(band, y0)
  // gets rows [y0, y0 + band.h) of every channel, valid during the call only, perhaps on
  // another of the forward's threads (bands apart, each once). The blob is then never whole,
  // nor kept. Elsewhere take gets the whole blob once, at y0 0. take must not throw; a
  // non-zero result from it ends the forward and is returned.
  int extract_rows(const char* blob_name, const std::function<int(const Mat& band, int y0)>& take);

 protected:
  friend Extractor Net::create_extractor() const;
  Extractor(const Net* net, size_t blob_count);

 private:
  int run_layer(int layer_index);
  // The layer with the activation layer after it applied as part of it.
  int run_fused(int layer_index, int activation_layer);
  // A Concat and the layer after it, the latter reading the parts (or the two one after the
  // other where the parts are not whole channels).
  int run_parts(int layer_index, int reader_layer);
  // A resize and the first *ran of the per-pixel layers after it (chain), band by band of
  // output rows: as many as take the blobs at hand pixel by pixel, or none when the resize's
  // own output is handed to extract_rows. *ran is -1 (nothing run) where the resize does not go
  // by rows, or no layer after it would and its output is not handed over.
  int run_rows(int layer_index, const std::vector<int>& chain, int* ran);

  const Net* net_;
  // During extract_rows: where the asked blob's bands go, the blob, and whether they went.
  const std::function<int(const Mat&, int)>* take_rows_ = nullptr;
  int rows_blob_ = -1;
  bool rows_taken_ = false;
  std::vector<Mat> blob_mats_;
  // Per blob: consumers that have not run yet (frees the blob in light mode).
  std::vector<int> pending_;
  Option opt_;
};

}  // namespace ncnn
