// Holds PelMar's single-instance key until it is killed (at most two minutes).
#include <unistd.h>

#include <cstdio>

#include "SingleInstance.h"

int main() {
  SingleInstanceGuard guard(QStringLiteral("PelMar"));
  std::printf(guard.acquired() ? "held\n" : "busy\n");
  std::fflush(stdout);
  if (!guard.acquired()) return 1;
  for (int i = 0; i < 120; ++i) sleep(1);
  return 0;
}
