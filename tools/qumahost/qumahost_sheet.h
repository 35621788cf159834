// qumahost's property-sheet command, a scripted session through the sheet
// harness.
#pragma once

// qumahost sheet ROOT [--doc|--device] [--snap DIR] SCRIPT. SCRIPT: steps
// separated by commas, or @FILE with one step a line ('#' comments and blank
// lines skipped): apply, ok, cancel, page ID, show, press ID, help, answer
// BUTTON, pick ID TEXT|#N, click ID, type ID TEXT, clear ID, focus ID,
// scroll ID CODE [POS], snap. 0 done, 1 failed, 2 bad arguments or a bad
// script (nothing run), or a step the page could not take (the sheet
// cancelled).
int HostSheet(int argc, char** argv);
