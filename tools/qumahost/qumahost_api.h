// qumahost's application-interface command: the exports of the installed
// qumaexc library, loaded from the driver directory and called as a program
// calls them.
#pragma once

// qumahost api ROOT VERB [ARGS] [VERB [ARGS] ...]: the verbs run in order in
// one process, on one session and one PJL handle. 0 done, 1 failed, 2 bad arguments.
int HostApi(int argc, char** argv);
