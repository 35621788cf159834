// The machine root every qumahost verb but install works on.
#pragma once

// Makes root the current machine root when it is one already (a folder
// holding the spooler's and the registry's folders, as install lays out);
// otherwise says "no machine root at ROOT" on stderr and answers false,
// having made nothing.
bool HostOpenRoot(const char* root);
