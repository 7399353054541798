#include <ncnn/blob.h>

namespace ncnn {

Blob::Blob() : producer(-1), consumer(-1) {}

}  // namespace ncnn
