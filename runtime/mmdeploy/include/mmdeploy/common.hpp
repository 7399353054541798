#pragma once
// C++ side of the runtime's status codes: an exception that carries one and names it.
#include <exception>

#include <mmdeploy/common.h>

namespace mmdeploy {

class Exception : public std::exception {
 public:
  explicit Exception(int ec) : ec_(ec) {}
  int code() const noexcept { return ec_; }
  const char* what() const noexcept override {
    switch (ec_) {
      case MMDEPLOY_SUCCESS:
        return "success";
      case MMDEPLOY_E_INVALID_ARG:
        return "invalid argument";
      case MMDEPLOY_E_NOT_SUPPORTED:
        return "not supported";
      case MMDEPLOY_E_OUT_OF_RANGE:
        return "out of range";
      case MMDEPLOY_E_OUT_OF_MEMORY:
        return "out of memory";
      case MMDEPLOY_E_FILE_NOT_EXIST:
        return "file not exist";
      case MMDEPLOY_E_FAIL:
        return "generic error";
      default:
        return "unknown error";
    }
  }

 private:
  int ec_;
};

}  // namespace mmdeploy
