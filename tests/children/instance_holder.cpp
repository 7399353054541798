// Holds a program's single-instance lock ("PelMar" unless a key is given) until its standard
// input closes (at most two minutes) or it is killed. With "spawn" it first starts a child that
// outlives it (sleep 120) and prints "child <pid>", as Update_Pelmar leaves PelMar running.
#include <poll.h>
#include <unistd.h>

#include <QProcess>
#include <cstdio>
#include <cstring>

#include "SingleInstance.h"

int main(int argc, char* argv[]) {
  SingleInstanceGuard guard(argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("PelMar"));
  std::printf(guard.acquired() ? "held\n" : "busy\n");
  if (!guard.acquired()) return 1;
  if (argc > 2 && std::strcmp(argv[2], "spawn") == 0) {
    // Its output goes nowhere, so the holder's pipe closes when the holder ends.
    QProcess child;
    child.setProgram(QStringLiteral("sleep"));
    child.setArguments({QStringLiteral("120")});
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!child.startDetached(&pid)) return 2;
    std::printf("child %lld\n", static_cast<long long>(pid));
  }
  std::fflush(stdout);
  pollfd in{STDIN_FILENO, POLLIN, 0};
  char c;
  while (poll(&in, 1, 120000) > 0 && read(STDIN_FILENO, &c, 1) > 0) {
  }
  return 0;
}
