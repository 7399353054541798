/*
 * Checks that executableName adds ".exe" to a program name on Windows and changes nothing
 * elsewhere.
 */
#include <gtest/gtest.h>

#include "pelmar/Platform.h"

TEST(Platform, ExecutableNamesCarryThePlatformSuffix) {
#ifdef _WIN32
  EXPECT_EQ(pelmar::executableName("PelMar"), "PelMar.exe");
#else
  EXPECT_EQ(pelmar::executableName("PelMar"), "PelMar");
  EXPECT_EQ(pelmar::executableName("Update_Pelmar"), "Update_Pelmar");
#endif
}
