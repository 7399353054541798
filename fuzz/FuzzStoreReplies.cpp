// Replies of the object store: a bucket listing and an error document, both XML from outside.
// The parsers are private to the client, so its source is compiled into this program to reach
// them without widening the client's interface.
#include "../common/src/ObjectStore.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
  pelmar::ListObjectsResult listing;
  pelmar::parseListing(body, &listing);
  pelmar::StoreError error;
  pelmar::parseErrorDocument(body, &error);
  return 0;
}
