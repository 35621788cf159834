// qumahost's property-sheet command, a scripted session through the sheet
// host of the window system.
#pragma once

// qumahost sheet ROOT [--doc|--device] SCRIPT (SCRIPT: buttons pressed in
// order, "apply", "ok" or "cancel", comma-separated). 0 done, 1 failed, 2
// bad arguments.
int HostSheet(int argc, char** argv);
