// Holds PelMar's single-instance key until its standard input closes (at most two minutes)
// or it is killed.
#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "SingleInstance.h"

int main() {
  SingleInstanceGuard guard(QStringLiteral("PelMar"));
  std::printf(guard.acquired() ? "held\n" : "busy\n");
  std::fflush(stdout);
  if (!guard.acquired()) return 1;
  pollfd in{STDIN_FILENO, POLLIN, 0};
  char c;
  while (poll(&in, 1, 120000) > 0 && read(STDIN_FILENO, &c, 1) > 0) {
  }
  return 0;
}
