/*
 * Forms a program's file name by appending kExeSuffix to it.
 */
#include "pelmar/Platform.h"

namespace pelmar {

std::string executableName(const std::string& program) { return program + kExeSuffix; }

}  // namespace pelmar
