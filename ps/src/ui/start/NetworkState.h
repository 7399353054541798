#pragma once
// Whether the platform reports the machine online right now, asked where a dialog decides
// between its online and offline paths.
#include <functional>

bool machineOnline();

// Replaces the platform's answer (tests); an empty function restores it.
void setMachineOnlineProbe(std::function<bool()> probe);
