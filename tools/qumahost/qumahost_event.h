// qumahost's spooler events and a user's link on the machine.
#pragma once

// qumahost event ROOT EVENT: the printer event EVENT ("add-connection",
// "delete-connection", "initialise", "delete") or the driver upgrade
// ("upgrade") played on the installed interface library for "QUMA Sample"
// as the spooler plays it: connection events on the machine's user (the
// library turns to the spooler itself), the others on the spooler's own
// identity. Prints the entry point's answer. 0 when it answered TRUE, 1 on
// FALSE or a missing printer or library, 2 for bad arguments.
int HostEvent(int argc, char** argv);

// qumahost link ROOT AT TARGET [--dir]: the machine's user (as profile.ini
// says, a plain user too) removes the file or empty folder at the Windows
// path AT and lays there a symbolic link naming TARGET (a directory link
// with --dir), as a plain user may where the machine allows unprivileged
// links. 0 done, 1 refused (the error said), 2 bad arguments.
int HostLink(int argc, char** argv);
