// Prints the language type that readLanguageType gives for the file named by its argument.
#include <QCoreApplication>
#include <cstdio>

#include "QTranslatorInstance.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc != 2) return 2;
  std::printf("%s\n", readLanguageType(QString::fromLocal8Bit(argv[1])).constData());
  return 0;
}
