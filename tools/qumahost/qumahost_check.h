// qumahost's model check: the faults of a description file that the engine
// compiles without complaint but that a user or a job meets later.
#pragma once

// qumahost model ROOT --check: reads the printer's compiled model through the
// engine's interfaces (changing nothing stored) and prints each finding, one
// a line. 0 no finding, 1 findings (or no model to check).
int HostModelCheck(const char* root);
