#pragma once
// Failures inside the runtime: a status code for the caller and a reason for standard error.
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include <mmdeploy/common.h>

namespace pelmar::pose {

class StatusError : public std::runtime_error {
 public:
  StatusError(int status, const std::string& reason)
      : std::runtime_error(reason), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

inline void reportFailure(const char* call, const char* reason) {
  std::fprintf(stderr, "mmdeploy: %s failed: %s\n", call, reason);
}

// Runs `body`, turning every exception into a status code; the reason goes to standard error.
template <typename Body>
int guarded(const char* call, Body&& body) {
  try {
    body();
    return MMDEPLOY_SUCCESS;
  } catch (const StatusError& e) {
    reportFailure(call, e.what());
    return e.status();
  } catch (const std::bad_alloc&) {
    reportFailure(call, "out of memory");
    return MMDEPLOY_E_OUT_OF_MEMORY;
  } catch (const std::exception& e) {
    reportFailure(call, e.what());
    return MMDEPLOY_E_FAIL;
  } catch (...) {
    reportFailure(call, "unknown exception");
    return MMDEPLOY_E_FAIL;
  }
}

}  // namespace pelmar::pose
