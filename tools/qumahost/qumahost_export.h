// qumahost's settings export command: the printer's settings saved into a
// restore file with the settings export package beside it, as the
// interface library's file dialog saves them.
#pragma once

// qumahost export ROOT DIR (DIR: a Windows folder of the machine, made when
// missing). 0 done, 1 failed, 2 bad arguments.
int HostExport(int argc, char** argv);
