/*
 * Builds this program's file name with the platform's naming helper.
 */
#include "UpdaterInfo.h"

#include "pelmar/Platform.h"

std::string updaterProgramName() { return pelmar::executableName("Update_Pelmar"); }
