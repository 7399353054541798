#pragma once
// Platform differences both programs share.
#include <string>

namespace pelmar {

// Suffix of program files: ".exe" on Windows, nothing elsewhere.
#ifdef _WIN32
inline constexpr const char kExeSuffix[] = ".exe";
#else
inline constexpr const char kExeSuffix[] = "";
#endif

// File name of a program: executableName("PelMar") is "PelMar" here, "PelMar.exe" on Windows.
std::string executableName(const std::string& program);

}  // namespace pelmar
