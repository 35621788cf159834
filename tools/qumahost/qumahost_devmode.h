// qumahost's device-mode and capability commands, played as an application
// without a window through the stand-in spooler.
#pragma once

#include <vector>

#include "windows.h"

// qumahost devmode ROOT [--out FILE] [--set NAME=VALUE ...] [--convert]
// 0 done, 1 failed, 2 bad arguments.
int HostDevmode(int argc, char** argv);
// qumahost caps ROOT [INDEX]
int HostCaps(int argc, char** argv);
// Shows a device mode field by field; with `before`, "*" marks the fields
// whose value differs from it.
void HostShowDevmode(const std::vector<BYTE>& dm, const std::vector<BYTE>* before);
