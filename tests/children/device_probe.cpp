// Prints the device id for the route to its argument, in brackets ("[]" when there is none).
#include <cstdio>
#include <string>

#include "myutils.h"

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  std::string mac;
  readAdapterMacFor(argv[1], mac);
  std::printf("[%s]\n", mac.c_str());
  return 0;
}
