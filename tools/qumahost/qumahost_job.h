// qumahost's print commands: printing a job on the sample printer through
// the print harness, and listing a job file's blocks.
#pragma once

// qumahost print ROOT OUT [--pages N] [--doc NAME] [--user NAME]
//                         [--escape CODE=VALUE]...
int HostPrint(int argc, char** argv);
// qumahost job OUT
int HostJob(const char* path);
