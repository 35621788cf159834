// qumahost's print commands: printing a job on the sample printer through
// the print harness, and listing a job file's blocks.
#pragma once

// qumahost print ROOT OUT [--pages N] [--doc NAME] [--user NAME]
//                         [--escape CODE=VALUE]... [--banding] [--blank]
// Every page is the standard test page unless --blank.
int HostPrint(int argc, char** argv);
// qumahost job OUT
int HostJob(const char* path);
