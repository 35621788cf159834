// Control ids of the common dialogs' templates (the classic file dialog's
// edit, lists and combos) and the id of its built-in template.
#pragma once

#define lst1 0x0460    // 1120 file list
#define lst2 0x0461    // 1121 folder list
#define cmb1 0x0470    // 1136 file-type combo
#define cmb2 0x0471    // 1137 drive combo
#define edt1 0x0480    // 1152 file name edit
#define stc1 0x0440
#define stc2 0x0441
#define stc3 0x0442
#define chx1 0x0410    // read-only check box
#define pshHelp 0x040e
#define FILEOPENORD 1536
#define MULTIFILEOPENORD 1537
