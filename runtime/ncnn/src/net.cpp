#include <ncnn/net.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <unordered_map>

#include "layer/common.h"
#include "layer/fusion.h"
#include "param_reader.h"

namespace ncnn {

class NetPrivate {
 public:
  std::vector<Layer*> layers;
  std::vector<Blob> blobs;
  std::unordered_map<std::string, int> blob_index;
  // Per blob: how many layers read it (a blob may feed several layers in hand-written files).
  std::vector<int> consumer_count;
  // Per layer: the Swish layer it can apply itself (its output's only reader), or -1.
  std::vector<int> fuse_next;
  // Per layer: the layer that can read its parts in place of the joined blob (its only
  // reader), or -1.
  std::vector<int> fuse_parts;
  // Per layer that can go by rows: the per-pixel layers after it, each its output's only
  // reader (empty where none).
  std::vector<std::vector<int>> row_chain;
  std::vector<int> input_indexes;
  std::vector<int> output_indexes;
  std::vector<const char*> input_names;
  std::vector<const char*> output_names;
  std::string last_error;
  bool weights_loaded = false;

  void clear() {
    for (Layer* l : layers) delete l;
    layers.clear();
    blobs.clear();
    blob_index.clear();
    consumer_count.clear();
    fuse_next.clear();
    fuse_parts.clear();
    row_chain.clear();
    input_indexes.clear();
    output_indexes.clear();
    input_names.clear();
    output_names.clear();
    weights_loaded = false;
  }

  int fail(const char* source, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    last_error = std::string(source) + ": " + buf;
    fprintf(stderr, "ncnn: %s\n", last_error.c_str());
    return -1;
  }

  // Files from the exporters end each line with a newline; a file that stops inside a line
  // has been cut short (text given in memory is not held to this).
  int parse(const char* source, const char* text, bool whole_lines);
};

namespace {

// .param files of real networks are a few hundred kilobytes; this bounds a hostile one.
const long kMaxParamBytes = 64L << 20;
const int kMaxLayers = 1 << 20;
const int kMaxBlobCount = 1 << 22;

bool readWholeFile(FILE* fp, std::string* out, long limit) {
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), fp)) > 0) {
    out->append(buf, n);
    if (long(out->size()) > limit) return false;
  }
  return !ferror(fp);
}

}  // namespace

int NetPrivate::parse(const char* source, const char* text, bool whole_lines) {
  clear();
  const size_t len = strlen(text);
  if (whole_lines && len > 0 && text[len - 1] != '\n')
    return fail(source, "ends in the middle of a line (truncated file?)");
  ParamReader reader(text);
  int magic = 0;
  if (!reader.nextInt(&magic) || magic != 7767517)
    return fail(source, "not an ncnn param file (magic number 7767517 missing)");
  int layer_count = 0, blob_count = 0;
  if (!reader.nextInt(&layer_count) || !reader.nextInt(&blob_count))
    return fail(source, "missing layer and blob counts");
  if (layer_count <= 0 || layer_count > kMaxLayers || blob_count <= 0 || blob_count > kMaxBlobCount)
    return fail(source, "implausible counts: %d layers, %d blobs", layer_count, blob_count);
  reader.endLine();

  // The declared counts come from the file: reserve only what a real network needs.
  layers.reserve(std::min(layer_count, 4096));
  blobs.reserve(std::min(blob_count, 4096));
  for (int i = 0; i < layer_count; i++) {
    std::string type, name;
    int bottom_count = 0, top_count = 0;
    if (!reader.nextToken(&type) || !reader.nextToken(&name))
      return fail(source, "file ends after %d of %d layers", i, layer_count);
    if (!reader.nextInt(&bottom_count) || !reader.nextInt(&top_count) || bottom_count < 0 ||
        top_count < 0 || bottom_count > blob_count || top_count > blob_count)
      return fail(source, "layer %s: bad bottom/top counts", name.c_str());

    Layer* layer = create_layer(type.c_str());
    if (!layer) return fail(source, "layer %s: unknown layer type %s", name.c_str(), type.c_str());
    layer->name = name;
    layers.push_back(layer);
    const int layer_index = i;

    for (int j = 0; j < bottom_count; j++) {
      std::string bottom;
      if (!reader.nextToken(&bottom))
        return fail(source, "layer %s: missing bottom blob name", name.c_str());
      auto it = blob_index.find(bottom);
      if (it == blob_index.end())
        return fail(source, "layer %s: blob %s is used before any layer produces it", name.c_str(),
                    bottom.c_str());
      layer->bottoms.push_back(it->second);
      blobs[it->second].consumer = layer_index;
      consumer_count[it->second]++;
    }
    for (int j = 0; j < top_count; j++) {
      std::string top;
      if (!reader.nextToken(&top))
        return fail(source, "layer %s: missing top blob name", name.c_str());
      if (blob_index.count(top))
        return fail(source, "layer %s: blob %s is produced twice", name.c_str(), top.c_str());
      if (int(blobs.size()) >= blob_count)
        return fail(source, "layer %s: more blobs than the %d declared", name.c_str(), blob_count);
      Blob blob;
      blob.name = top;
      blob.producer = layer_index;
      blob_index[top] = int(blobs.size());
      layer->tops.push_back(int(blobs.size()));
      blobs.push_back(blob);
      consumer_count.push_back(0);
    }

    ParamDict pd;
    std::string why;
    if (!reader.readParams(&pd, &why))
      return fail(source, "layer %s: bad parameter line: %s", name.c_str(), why.c_str());

    // Shape hints: four ints (dims, w, h, c) per top blob.
    Mat hints = pd.get(30, Mat());
    if (!hints.empty() && size_t(hints.w) >= layer->tops.size() * 4) {
      const int* p = hints;
      for (size_t t = 0; t < layer->tops.size(); t++, p += 4) {
        Mat& shape = blobs[layer->tops[t]].shape;
        if (p[1] < 0 || p[2] < 0 || p[3] < 0) continue;
        if (p[0] == 1) shape = Mat(p[1], nullptr);
        if (p[0] == 2) shape = Mat(p[1], p[2], nullptr);
        if (p[0] == 3) shape = Mat(p[1], p[2], p[3], nullptr);
      }
    }
    layer->top_shapes.resize(layer->tops.size());
    for (size_t t = 0; t < layer->tops.size(); t++)
      layer->top_shapes[t] = blobs[layer->tops[t]].shape;
    layer->bottom_shapes.resize(layer->bottoms.size());
    for (size_t b = 0; b < layer->bottoms.size(); b++)
      layer->bottom_shapes[b] = blobs[layer->bottoms[b]].shape;

    const int r = layer->load_param(pd);
    // (Input's declared shape, read below, has been read by its load_param already.)
    if (pd.int_out_of_range())
      return fail(source, "layer %s (%s): a float parameter read as an integer is out of range",
                  name.c_str(), type.c_str());
    if (r != 0)
      return fail(source, "layer %s (%s): unsupported parameters", name.c_str(), type.c_str());
    if (type == "Input" && !layer->tops.empty()) {
      const int w = pd.get(0, 0), h = pd.get(1, 0), c = pd.get(2, 0);
      Mat& shape = blobs[layer->tops[0]].shape;
      if (shape.dims == 0 && w > 0) {
        if (h > 0 && c > 0)
          shape = Mat(w, h, c, nullptr);
        else if (h > 0)
          shape = Mat(w, h, nullptr);
        else
          shape = Mat(w, nullptr);
      }
      for (int t : layer->tops) input_indexes.push_back(t);
    }
  }
  for (size_t b = 0; b < blobs.size(); b++)
    if (consumer_count[b] == 0) output_indexes.push_back(int(b));
  fuse_next.assign(layers.size(), -1);
  fuse_parts.assign(layers.size(), -1);
  row_chain.assign(layers.size(), {});
  for (size_t li = 0; li < layers.size(); li++) {
    const Layer* layer = layers[li];
    if (dynamic_cast<const RowSource*>(layer) && layer->one_blob_only &&
        layer->bottoms.size() == 1 && layer->tops.size() == 1) {
      for (int top = layer->tops[0]; consumer_count[top] == 1;) {
        const int next = blobs[top].consumer;
        const Layer* reader = layers[next];
        if (!dynamic_cast<const PixelLayer*>(reader) || reader->bottoms.size() != 1 ||
            reader->tops.size() != 1)
          break;
        row_chain[li].push_back(next);
        top = reader->tops[0];
      }
    }
    if (dynamic_cast<const ChannelJoin*>(layer) && !layer->bottoms.empty() &&
        layer->tops.size() == 1 && consumer_count[layer->tops[0]] == 1) {
      const int next = blobs[layer->tops[0]].consumer;
      if (dynamic_cast<const PartsConsumer*>(layers[next]) && layers[next]->bottoms.size() == 1 &&
          layers[next]->tops.size() == 1)
        fuse_parts[li] = next;
    }
    const auto* fusable = dynamic_cast<const ActivationFusion*>(layer);
    if (!fusable || layer->bottoms.size() != 1 || layer->tops.size() != 1) continue;
    const int top = layer->tops[0];
    if (consumer_count[top] != 1) continue;
    const Layer* next = layers[blobs[top].consumer];
    if (next->type == "Swish" && next->bottoms.size() == 1 && next->tops.size() == 1 &&
        fusable->can_fuse(kActivationSwish))
      fuse_next[li] = blobs[top].consumer;
  }
  for (int b : input_indexes) input_names.push_back(blobs[b].name.c_str());
  for (int b : output_indexes) output_names.push_back(blobs[b].name.c_str());
  last_error.clear();
  return 0;
}

Net::Net() : d(new NetPrivate) {}

Net::~Net() { clear(); }

void Net::clear() {
  for (Layer* l : d->layers) l->destroy_pipeline(opt);
  d->clear();
}

const char* Net::last_error() const { return d->last_error.c_str(); }

int Net::load_param(const char* protopath) {
  FILE* fp = fopen(protopath, "rb");
  if (!fp) {
    d->clear();
    return d->fail(protopath, "cannot open: %s", strerror(errno));
  }
  std::string text;
  const bool ok = readWholeFile(fp, &text, kMaxParamBytes);
  fclose(fp);
  if (!ok) {
    d->clear();
    return d->fail(protopath, "cannot read (or larger than %ld bytes)", kMaxParamBytes);
  }
  if (text.find('\0') != std::string::npos) {
    d->clear();
    return d->fail(protopath, "contains a NUL byte: not a text param file");
  }
  return d->parse(protopath, text.c_str(), true);
}

int Net::load_param(FILE* fp) {
  std::string text;
  if (!fp || !readWholeFile(fp, &text, kMaxParamBytes)) {
    d->clear();
    return d->fail("param stream", "cannot read");
  }
  if (text.find('\0') != std::string::npos) {
    d->clear();
    return d->fail("param stream", "contains a NUL byte: not a text param file");
  }
  return d->parse("param stream", text.c_str(), true);
}

int Net::load_param_mem(const char* mem) {
  if (!mem) return d->fail("param memory", "null text");
  return d->parse("param memory", mem, false);
}

int Net::load_model(const char* modelpath) {
  FILE* fp = fopen(modelpath, "rb");
  if (!fp) return d->fail(modelpath, "cannot open: %s", strerror(errno));
  DataReaderFromStdio dr(fp);
  const int r = load_model_from(modelpath, dr);
  fclose(fp);
  return r;
}

int Net::load_model(FILE* fp) {
  if (!fp) return d->fail("model stream", "null stream");
  DataReaderFromStdio dr(fp);
  return load_model_from("model stream", dr);
}

int Net::load_model(const DataReader& dr) { return load_model_from("model reader", dr); }

size_t Net::load_model(const unsigned char* mem) {
  if (!mem) return 0;
  const unsigned char* p = mem;
  DataReaderFromMemory dr(p);
  // Unbounded memory: the caller vouches for its size, so no trailing check applies here.
  if (load_weights("model memory", dr) != 0) return 0;
  return size_t(p - mem);
}

int Net::load_model_from(const char* source, const DataReader& dr) {
  const int r = load_weights(source, dr);
  if (r != 0) return r;
  unsigned char extra;
  if (dr.read(&extra, 1) != 0) {
    d->weights_loaded = false;
    return d->fail(source, "holds more data than the layers' weights (wrong file?)");
  }
  return 0;
}

int Net::load_weights(const char* source, const DataReader& dr) {
  if (d->layers.empty()) return d->fail(source, "load_param must succeed before load_model");
  d->weights_loaded = false;
  ModelBinFromDataReader mb(dr);
  try {
    for (Layer* layer : d->layers) {
      if (layer->load_model(mb) != 0)
        return d->fail(source, "layer %s (%s): weights missing, truncated or badly tagged",
                       layer->name.c_str(), layer->type.c_str());
    }
    for (Layer* layer : d->layers) {
      if (layer->create_pipeline(opt) != 0)
        return d->fail(source, "layer %s (%s): cannot prepare the weights", layer->name.c_str(),
                       layer->type.c_str());
    }
  } catch (const std::bad_alloc&) {
    return d->fail(source, "out of memory while reading the weights");
  }
  d->weights_loaded = true;
  d->last_error.clear();
  return 0;
}

Extractor Net::create_extractor() const { return Extractor(this, d->blobs.size()); }

const std::vector<Blob>& Net::blobs() const { return d->blobs; }
const std::vector<Layer*>& Net::layers() const { return d->layers; }
const std::vector<int>& Net::input_indexes() const { return d->input_indexes; }
const std::vector<int>& Net::output_indexes() const { return d->output_indexes; }
const std::vector<const char*>& Net::input_names() const { return d->input_names; }
const std::vector<const char*>& Net::output_names() const { return d->output_names; }

int Net::find_blob_index_by_name(const char* name) const {
  if (!name) return -1;
  auto it = d->blob_index.find(name);
  return it == d->blob_index.end() ? -1 : it->second;
}

int Net::find_layer_index_by_name(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < d->layers.size(); i++)
    if (d->layers[i]->name == name) return int(i);
  return -1;
}

// ---- Extractor ----

Extractor::Extractor(const Net* net, size_t blob_count)
    : net_(net), blob_mats_(blob_count), opt_(net->opt) {
  pending_.assign(net->d->consumer_count.begin(), net->d->consumer_count.end());
}

Extractor::~Extractor() = default;
Extractor::Extractor(const Extractor&) = default;
Extractor& Extractor::operator=(const Extractor&) = default;

void Extractor::clear() {
  for (Mat& m : blob_mats_) m.release();
  pending_.assign(net_->d->consumer_count.begin(), net_->d->consumer_count.end());
}

void Extractor::set_light_mode(bool enable) { opt_.lightmode = enable; }
void Extractor::set_num_threads(int num_threads) { opt_.num_threads = num_threads; }
void Extractor::set_blob_allocator(Allocator* allocator) { opt_.blob_allocator = allocator; }
void Extractor::set_workspace_allocator(Allocator* allocator) {
  opt_.workspace_allocator = allocator;
}

int Extractor::input(const char* blob_name, const Mat& in) {
  return input(net_->find_blob_index_by_name(blob_name), in);
}

int Extractor::input(int blob_index, const Mat& in) {
  if (blob_index < 0 || size_t(blob_index) >= blob_mats_.size()) return -1;
  blob_mats_[blob_index] = in;
  return 0;
}

int Extractor::extract(const char* blob_name, Mat& feat, int type) {
  const int index = net_->find_blob_index_by_name(blob_name);
  if (index < 0) {
    fprintf(stderr, "ncnn: extract: no blob named %s\n", blob_name ? blob_name : "(null)");
    return -1;
  }
  return extract(index, feat, type);
}

int Extractor::extract_rows(const char* blob_name,
                            const std::function<int(const Mat&, int)>& take) {
  const int index = net_->find_blob_index_by_name(blob_name);
  if (index < 0) {
    fprintf(stderr, "ncnn: extract: no blob named %s\n", blob_name ? blob_name : "(null)");
    return -1;
  }
  struct Handing {
    Extractor& ex;
    ~Handing() {
      ex.take_rows_ = nullptr;
      ex.rows_blob_ = -1;
    }
  } handing{*this};
  take_rows_ = &take;
  rows_blob_ = index;
  rows_taken_ = false;
  Mat whole;
  const int r = extract(index, whole);
  if (r != 0 || rows_taken_) return r;
  return take(whole, 0);
}

int Extractor::extract(int blob_index, Mat& feat, int) {
  const NetPrivate& d = *net_->d;
  if (blob_index < 0 || size_t(blob_index) >= blob_mats_.size()) return -1;
  if (!d.weights_loaded) {
    fprintf(stderr, "ncnn: extract: the network has no weights loaded\n");
    return -1;
  }
  if (!blob_mats_[blob_index].dims) {
    // Layers are stored in production order, so one backward sweep finds every layer the
    // blob depends on that has not run yet.
    std::vector<char> need_blob(d.blobs.size(), 0), need_layer(d.layers.size(), 0);
    need_blob[blob_index] = 1;
    int first = int(d.layers.size());
    for (int li = d.blobs[blob_index].producer; li >= 0; li--) {
      const Layer* layer = d.layers[li];
      bool wanted = false;
      for (int t : layer->tops) wanted = wanted || (need_blob[t] && !blob_mats_[t].dims);
      if (!wanted) continue;
      if (layer->type == "Input") {
        fprintf(stderr, "ncnn: extract: input blob %s was not given\n",
                d.blobs[layer->tops[0]].name.c_str());
        return -1;
      }
      need_layer[li] = 1;
      first = li;
      for (int b : layer->bottoms) need_blob[b] = 1;
    }
    try {
      for (size_t li = size_t(first); li < d.layers.size(); li++) {
        if (!need_layer[li]) continue;
        // A Swish layer whose input feeds nothing else is applied by the layer before it, unless
        // that input is what was asked for or light mode is off (every blob is then kept).
        // Likewise a Concat's reader that can take its parts does so.
        const int fused = opt_.lightmode ? d.fuse_next[li] : -1;
        const int parts = opt_.lightmode ? d.fuse_parts[li] : -1;
        // A resize and the per-pixel layers after it go band by band, up to the blob asked for
        // (light mode only: the blobs between are never whole).
        std::vector<int> chain;
        for (int top = d.layers[li]->tops[0], k = 0;
             opt_.lightmode && top != blob_index && k < int(d.row_chain[li].size()); k++) {
          const int next = d.row_chain[li][size_t(k)];
          if (!need_layer[next]) break;
          chain.push_back(next);
          top = d.layers[next]->tops[0];
        }
        // (Or the resize alone, when its output is what extract_rows takes band by band.)
        const bool handing = opt_.lightmode && d.layers[li]->tops[0] == rows_blob_ && take_rows_ &&
                             dynamic_cast<const RowSource*>(d.layers[li]);
        int ran = -1;
        int r = chain.empty() && !handing ? 0 : run_rows(int(li), chain, &ran);
        if (ran >= 0) {
          for (int k = 0; k < ran; k++) need_layer[chain[size_t(k)]] = 0;
        } else if (fused >= 0 && need_layer[fused] && d.layers[li]->tops[0] != blob_index) {
          r = run_fused(int(li), fused);
          need_layer[fused] = 0;
        } else if (parts >= 0 && need_layer[parts] && d.layers[li]->tops[0] != blob_index) {
          r = run_parts(int(li), parts);
          need_layer[parts] = 0;
        } else {
          r = run_layer(int(li));
        }
        if (r != 0) {
          fprintf(stderr, "ncnn: extract: layer %s (%s) failed (%d)\n", d.layers[li]->name.c_str(),
                  d.layers[li]->type.c_str(), r);
          return r;
        }
      }
    } catch (const std::bad_alloc&) {
      fprintf(stderr, "ncnn: extract: out of memory\n");
      return -100;
    }
  }
  if (rows_taken_ && blob_index == rows_blob_) return 0;  // handed over band by band
  feat = blob_mats_[blob_index];
  return feat.dims ? 0 : -1;
}

int Extractor::run_fused(int li, int next) {
  const NetPrivate& d = *net_->d;
  const Layer* layer = d.layers[li];
  const int b = layer->bottoms[0], mid = layer->tops[0], t = d.layers[next]->tops[0];
  if (!blob_mats_[b].dims) return -1;
  Mat top;
  const int r = dynamic_cast<const ActivationFusion*>(layer)->forward_fused(blob_mats_[b], top,
                                                                            kActivationSwish, opt_);
  blob_mats_[t] = top;
  if (--pending_[b] <= 0) blob_mats_[b].release();
  --pending_[mid];  // read by the Swish layer, which is done with it
  if (r == 0 && !top.dims) return -1;
  return r;
}

int Extractor::run_parts(int li, int next) {
  const NetPrivate& d = *net_->d;
  const Layer* layer = d.layers[li];
  std::vector<Mat> parts;
  for (int b : layer->bottoms) {
    if (!blob_mats_[b].dims) return -1;
    parts.push_back(blob_mats_[b]);
  }
  if (!dynamic_cast<const ChannelJoin*>(layer)->joins_channels(parts)) {
    parts.clear();
    const int r = run_layer(li);
    return r != 0 ? r : run_layer(next);
  }
  Mat top;
  const int r = dynamic_cast<const PartsConsumer*>(d.layers[next])->forward_parts(parts, top, opt_);
  parts.clear();
  blob_mats_[d.layers[next]->tops[0]] = top;
  for (int b : layer->bottoms)
    if (--pending_[b] <= 0) blob_mats_[b].release();
  --pending_[layer->tops[0]];  // read by the layer after it, which is done with it
  if (r == 0 && !top.dims) return -1;
  return r;
}

int Extractor::run_rows(int li, const std::vector<int>& chain, int* ran) {
  const NetPrivate& d = *net_->d;
  const Layer* layer = d.layers[li];
  *ran = -1;
  // (A damaged .param may give a resize other than one input and one output: run_layer fails it.)
  if (layer->bottoms.size() != 1 || layer->tops.size() != 1) return 0;
  const int b = layer->bottoms[0];
  if (!blob_mats_[b].dims) return 0;
  const Mat bottom = blob_mats_[b];
  const auto* source = dynamic_cast<const RowSource*>(layer);
  int w = 0, h = 0, c = 0;
  if (!source->row_shape(bottom, &w, &h, &c)) return 0;
  std::vector<const PixelLayer*> pixels;
  std::vector<int> channels = {c};
  int widest = c;
  for (int next : chain) {
    const auto* pixel = dynamic_cast<const PixelLayer*>(d.layers[next]);
    const int oc = pixel->pixel_channels(channels.back(), w, h);
    if (oc <= 0) break;
    pixels.push_back(pixel);
    channels.push_back(oc);
    widest = std::max(widest, oc);
  }
  const int t = pixels.empty() ? layer->tops[0] : d.layers[chain[pixels.size() - 1]]->tops[0];
  // The blob asked for by extract_rows goes to its taker band by band, never whole.
  const bool handed = take_rows_ && t == rows_blob_;
  if (pixels.empty() && !handed) return 0;
  *ran = int(pixels.size());
  Mat top;
  if (!handed) {
    top.create(w, h, channels.back(), 4u, opt_.blob_allocator);
    if (top.empty()) return -100;
  }
  // Bands of about 512 KB in the widest blob: with the source rows they are made of, one stays
  // in the second-level cache through the chain (a layer that works in place keeps its band
  // where it is). Smaller bands redo more of the resize's rows across; 12 to 48 rows of the
  // parser's 512 x 512 x 19 took the same time. Each band starts at a multiple of 16 pixels,
  // as the layers' own cuts between threads do; each thread takes a run of bands, each band on
  // that thread alone.
  const int step = 16 / std::gcd(w, 16);
  const size_t row_bytes = size_t(w) * size_t(widest) * 4;
  const int rows = std::min(h, std::max(step, int((size_t(512) << 10) / row_bytes) / step * step));
  const int bands = (h + rows - 1) / rows;
  Option one = opt_;
  one.num_threads = 1;
  std::atomic<int> failed{0};
  const int shares = std::min(bands, std::max(1, opt_.num_threads));
  const auto run_share = [&](int share) {
    // A second band only where a layer before the last cannot work in place.
    bool apart = false;
    for (size_t k = 0; k + 1 < pixels.size(); k++) apart = apart || !pixels[k]->pixels_in_place();
    Mat here, there, last;
    if (!pixels.empty()) here.create(w, rows, widest, 4u, opt_.workspace_allocator);
    if (apart) there.create(w, rows, widest, 4u, opt_.workspace_allocator);
    if (handed) last.create(w, rows, channels.back(), 4u, opt_.workspace_allocator);
    if ((!pixels.empty() && here.empty()) || (apart && there.empty()) || (handed && last.empty())) {
      failed = -100;
      return;
    }
    for (int band = bands * share / shares; band < bands * (share + 1) / shares; band++) {
      const int y0 = band * rows, y1 = std::min(h, y0 + rows);
      const size_t n = size_t(y1 - y0) * size_t(w);
      // The resize alone writes its band where the taker reads it.
      float* in = pixels.empty() ? channel_ptr(last, 0) : channel_ptr(here, 0);
      float* out = apart ? channel_ptr(there, 0) : nullptr;
      int r =
          source->forward_rows(bottom, y0, y1, in, pixels.empty() ? last.cstep : here.cstep, one);
      for (size_t k = 0; r == 0 && k < pixels.size(); k++) {
        if (k + 1 == pixels.size()) {
          float* o = handed ? channel_ptr(last, 0) : channel_ptr(top, 0) + size_t(w) * size_t(y0);
          r = pixels[k]->forward_pixels(in, here.cstep, channels[k], n, o,
                                        handed ? last.cstep : top.cstep, one);
        } else if (pixels[k]->pixels_in_place()) {
          r = pixels[k]->forward_pixels(in, here.cstep, channels[k], n, in, here.cstep, one);
        } else {
          r = pixels[k]->forward_pixels(in, here.cstep, channels[k], n, out, here.cstep, one);
          std::swap(in, out);
        }
      }
      if (r == 0 && handed) {
        Mat band = last;
        band.h = y1 - y0;  // the same channel step
        r = (*take_rows_)(band, y0);
      }
      if (r != 0) {
        failed = r;
        return;
      }
    }
  };
  parallel_for(shares, opt_, [&](int share) {
    // Memory refused in a share (Mat::create throws) fails the forward as anywhere else, but
    // must not leave the share: a worker of the pool has no one to catch it.
    try {
      run_share(share);
    } catch (const std::bad_alloc&) {
      failed = -100;
    }
  });
  // A failed run leaves no blob made in part.
  if (handed)
    rows_taken_ = failed.load() == 0;
  else if (failed.load() == 0)
    blob_mats_[t] = top;
  if (--pending_[b] <= 0) blob_mats_[b].release();
  if (!pixels.empty()) --pending_[layer->tops[0]];
  for (size_t k = 0; k + 1 < pixels.size(); k++) --pending_[d.layers[chain[k]]->tops[0]];
  return failed.load();
}

int Extractor::run_layer(int li) {
  const Layer* layer = net_->d->layers[li];
  // A bottom may be overwritten in place only when no other layer still needs it and no one
  // else holds its data.
  auto take = [&](int b) -> Mat {
    Mat m = blob_mats_[b];
    const bool last_use = opt_.lightmode && pending_[b] == 1;
    if (last_use) blob_mats_[b].release();
    if (layer->support_inplace && (!last_use || (m.refcount && *m.refcount != 1) || !m.refcount))
      m = m.clone(opt_.blob_allocator);
    return m;
  };
  for (int b : layer->bottoms) {
    if (!blob_mats_[b].dims) return -1;
  }
  int r;
  if (layer->one_blob_only) {
    if (layer->bottoms.size() != 1 || layer->tops.size() != 1) return -1;
    const int b = layer->bottoms[0], t = layer->tops[0];
    if (layer->support_inplace) {
      Mat m = take(b);
      if (m.empty()) return -100;
      r = layer->forward_inplace(m, opt_);
      blob_mats_[t] = m;
    } else {
      Mat bottom = blob_mats_[b];
      Mat top;
      r = layer->forward(bottom, top, opt_);
      blob_mats_[t] = top;
    }
  } else {
    std::vector<Mat> bottoms;
    bottoms.reserve(layer->bottoms.size());
    if (layer->support_inplace) {
      for (int b : layer->bottoms) bottoms.push_back(take(b));
      r = layer->forward_inplace(bottoms, opt_);
      for (size_t i = 0; i < layer->tops.size() && i < bottoms.size(); i++)
        blob_mats_[layer->tops[i]] = bottoms[i];
    } else {
      for (int b : layer->bottoms) bottoms.push_back(blob_mats_[b]);
      std::vector<Mat> tops(layer->tops.size());
      r = layer->forward(bottoms, tops, opt_);
      for (size_t i = 0; i < layer->tops.size(); i++) blob_mats_[layer->tops[i]] = tops[i];
    }
  }
  for (int b : layer->bottoms) {
    if (--pending_[b] <= 0 && opt_.lightmode) blob_mats_[b].release();
  }
  if (r == 0) {
    for (int t : layer->tops)
      if (!blob_mats_[t].dims) return -1;
  }
  return r;
}

}  // namespace ncnn
