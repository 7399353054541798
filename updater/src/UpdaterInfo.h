#pragma once
#include <string>

// Name of this program's file on the platform ("Update_Pelmar" here).
std::string updaterProgramName();
