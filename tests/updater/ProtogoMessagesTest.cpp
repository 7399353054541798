/*
 * Pins the exact bytes and the schema of the generated protobuf messages, so that a change which
 * would break the exchange with a peer fails here. The wire tests either serialise a message and
 * compare the result as hex text, or parse hand-written bytes and read the fields back. The schema
 * test examines the descriptors built into the program. The tests share just a stateless helper,
 * so they can run alone and in any order.
 */
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <string>

#include "common.pb.h"
#include "upload.pb.h"
#include "version.pb.h"

namespace {

// Bytes 08 02 become "08 02" and no bytes become "". The loop variable is unsigned because a
// negative char would index in front of digits.
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

TEST(ProtogoWire, GetVerRequestEncodings) {
  struct Case {
    int pkgType;
    int binType;
    const char* expected;
  };
  // A tag is the field number times 8 plus the wire type: 08 is field 1 and 10 is field 2, both
  // varints. A zero value is left out, so {0, 0} gives an empty body.
  const Case cases[] = {
      {2, 0, "08 02"},
      {2, 1, "08 02 10 01"},
      {0, 0, ""},
      {0, 1, "10 01"},
      {-1, 0, "08 FF FF FF FF FF FF FF FF FF 01"},  // negative int32: ten-byte varint
  };
  for (const Case& c : cases) {
    protogo::GetVerRequest req;
    req.set_pkg_type(c.pkgType);
    req.set_bin_type(c.binType);
    std::string body;
    req.SerializeToString(&body);
    EXPECT_EQ(hex(body), c.expected) << c.pkgType << "/" << c.binType;
  }
}

TEST(ProtogoWire, VerNotifyRequestWritesFieldsInNumberOrder) {
  protogo::VerNotifyRequest req;
  req.set_res("0");
  req.set_version("1.2.3");
  req.set_pkg_type(2);
  req.set_machine("a&b&c");
  std::string body;
  req.SerializeToString(&body);
  // The setters ran in another order, yet the tags ascend: 0A machine, 10 pkg_type, 1A version, 22
  // res.
  EXPECT_EQ(hex(body), "0A 05 61 26 62 26 63 10 02 1A 05 31 2E 32 2E 33 22 01 30");
}

TEST(ProtogoWire, PresentEmptySubMessageIsWritten) {
  protogo::GetVerResponse resp;
  // Merely asking for the mutable sub-message makes it present, hence tag 0A with length 0.
  resp.mutable_base();
  std::string body;
  resp.SerializeToString(&body);
  EXPECT_EQ(hex(body), "0A 00");
}

TEST(ProtogoWire, EmptyBodyReadsAsDefaults) {
  protogo::GetVerResponse resp;
  EXPECT_TRUE(resp.ParseFromArray("", 0));
  // An absent base can still be read: base() then gives a default message.
  EXPECT_FALSE(resp.has_base());
  EXPECT_EQ(resp.base().err_code(), 0);
  EXPECT_EQ(resp.base().err_msg(), "");
  EXPECT_EQ(resp.data().version(), "");
}

// Tag 48 is 9 * 8 + 0. The literal is split because "\x05" followed directly by "1" would be read
// as one longer escape.
TEST(ProtogoWire, UnknownFieldIsKeptAndIgnored) {
  // base{err_code 3}, field 9 varint 7, data{version "1.0.1"}
  const std::string body(
      "\x0A\x02\x08\x03\x48\x07\x12\x07\x0A\x05"
      "1.0.1",
      15);
  protogo::GetVerResponse resp;
  ASSERT_TRUE(resp.ParseFromArray(body.data(), static_cast<int>(body.size())));
  EXPECT_EQ(resp.base().err_code(), 3);
  EXPECT_EQ(resp.data().version(), "1.0.1");
  std::string again;
  resp.SerializeToString(&again);
  EXPECT_NE(again.find("\x48\x07", 0, 2), std::string::npos);  // written out again
}

// C3 opens a two-byte sequence, but 28 is no continuation byte.
TEST(ProtogoWire, InvalidUtf8StringFailsToParse) {
  const std::string body("\x0A\x04\x12\x02\xC3\x28", 6);  // base{err_msg = C3 28}
  protogo::GetVerResponse resp;
  EXPECT_FALSE(resp.ParseFromArray(body.data(), static_cast<int>(body.size())));
}

TEST(ProtogoWire, RepeatedScalarTakesLastValue) {
  const std::string body("\x08\x01\x08\x05", 4);
  protogo::GetVerRequest req;
  ASSERT_TRUE(req.ParseFromArray(body.data(), static_cast<int>(body.size())));
  EXPECT_EQ(req.pkg_type(), 5);
}

TEST(ProtogoSchema, DescriptorSizesAndNames) {
  struct Case {
    const google::protobuf::FileDescriptor* file;
    const char* name;
    size_t bytes;
  };
  const Case cases[] = {
      {protogo::BaseResponse::descriptor()->file(), "common.proto", 82},
      {protogo::UploadResponse::descriptor()->file(), "upload.proto", 116},
      {protogo::GetVerRequest::descriptor()->file(), "version.proto", 556},
  };
  for (const Case& c : cases) {
    google::protobuf::FileDescriptorProto proto;
    c.file->CopyTo(&proto);
    EXPECT_EQ(c.file->name(), c.name);
    // The size counts names, numbers and types, so many edits to a .proto file change it.
    EXPECT_EQ(proto.ByteSizeLong(), c.bytes) << c.name;
    EXPECT_EQ(c.file->package(), "protogo");
  }
  const auto* upload = protogo::UploadResponse::descriptor();
  ASSERT_NE(upload->FindFieldByName("Path"), nullptr);
  EXPECT_EQ(upload->FindFieldByName("status")->message_type()->full_name(), "protogo.BaseResponse");
  EXPECT_EQ(protogo::VerNotifyRequest::descriptor()->full_name(), "protogo.VerNotifyRequest");
  const auto* file = protogo::GetVerRequest::descriptor()->file();
  ASSERT_EQ(file->message_type_count(), 7);
  const char* order[] = {"GetVerRequest",     "GetVerResponse", "VerInfo",       "VerNotifyRequest",
                         "VerNotifyResponse", "AddVerRequest",  "AddVerResponse"};
  // The position in the file is the message's index in the descriptor, so a reordering fails too.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(file->message_type(i)->name(), order[i]);
}
