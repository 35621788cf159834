// The installation INI's default restore file, the import helpers of a
// default restore file, the preset refresh after a package installation and
// the device set-up export (prn_install_restore.cpp).
#pragma once

#include "prn_sheets.h"

// Messages and the sub-dialog of the preset refresh.
constexpr uint16_t PRN_MSG_PRESET_REFRESH = 7004;     // the presets are refreshed (information, OK)
constexpr uint16_t PRN_MSG_PRESETS_DROPPED = 10017;   // presets will be dropped (warning, OK/Cancel)
constexpr uint16_t PRN_PRESET_REFRESH_DIALOG = 1011;  // the device option sub-dialog, mode 4
// Modes of PrnRefreshPresetsAfterPackage.
constexpr uint32_t PRN_PRESET_REFRESH_DOCUMENT = 0;     // the document sheets open
constexpr uint32_t PRN_PRESET_REFRESH_COMMITTED = 1;    // a device sheet applied or changes committed
constexpr uint32_t PRN_PRESET_REFRESH_DEVICE_OPEN = 2;  // the device sheets open

// The installation INI's default restore file (when the INI holds keys for
// the printer, or batch is 1 on a terminal server with "BatchInstallDone"
// set there): its values imported with the installer's identity kept, its
// presets and quality files installed (flags | 0x100), "DefaultRst" and
// "BatchInstRst" recorded, its user sizes and stamps, the identity fields
// handed to the job-control component, "DrvInstSet" := 1. Whenever a name was
// found the installation INI's "BatchInstallDone" := 1, "DefaultRstName" :=
// the name as stored and its "DefaultRst" deleted, the printer marked
// "BatchInstallDone". 0 when none was applied (an import that failed puts the
// values back).
BOOL PrnApplyInstallDefaults(uint32_t flags, DriverContext* ctx, uint32_t batch);
// The file's values (restore flags 8), its model-range items, then
// qdmPresentUIMode := qdmUIModeChange != 0. 1.
BOOL PrnImportDefaultRestoreValues(const WCHAR* file, const WCHAR* section, DriverContext* ctx);
// "FreeSizeCount" of section: each size read from "FreeSize%d<language>" of
// the file into cleared size items and, when read, saved at its index. 1.
BOOL PrnImportFreeSizesFromRestore(const WCHAR* file, const WCHAR* section, DriverContext* ctx);
// "StampCount" of section (the context's count grows to it): each stamp
// read from "Stamp%d<language>" of the file and saved; qdmWmID kept. 1.
BOOL PrnImportStampsFromRestore(const WCHAR* file, const WCHAR* section, DriverContext* ctx);
// The shared preset refresh; with a non-zero low byte of ask, when entries
// would be dropped the user is asked first (message 10017), and Cancel
// leaves the list as it is (0).
BOOL PrnRefreshPresetList(DriverContext* ctx, uint32_t ask);
// Once per package installation ("PresetRefresh" 0): mode 0 off a terminal
// server tells the user (7004), runs sub-dialog 1011 and refreshes when it
// was confirmed (becoming mode 1 when bidirectional or "PackInstallDone" is
// 1); mode 1 refreshes; mode 2 (nothing right after a package installation)
// tells and refreshes off a terminal server. A refresh marks "PresetRefresh"
// in the settings INI and printer data. 1.
BOOL PrnRefreshPresetsAfterPackage(DriverContext* ctx, uint32_t mode);
// The model INI's "DefaultRst" receives the restore header and the
// model-range items (10001-10434 without 10001-10003, 1453-1543) in its
// language section. 1 (0 without a context).
BOOL PrnExportDeviceSetupToDefaultRst(DriverContext* ctx);
// "QM00T172.txt" of the common settings directory (file is not used)
// receives the fixed section export with flags | 0x802, under the driver's
// name when flags hold no bit but 0x2 and 0x8000. The export's answer.
BOOL PrnTransferModelSettingsFile(HANDLE printer, const WCHAR* file, DWORD flags, DriverContext* ctx);

// The page engine's sub-dialog run (context, mode, dialog id, owner),
// pg_sub_dialog.cpp, inside one undo level (acceptFlag 1 keeps the changes,
// else they are undone): a file dialog by the dialog's flags (its system
// dialog's answer), a nested sheet for a mode with bits 0xF0 or a nested
// sheet page (PropertySheetW's answer), else the dialog modally (its end
// value); -1 without the UI resource module, 0 for an unknown dialog. Tests
// may put their own in place (null: the engine's).
typedef int (*PgRunSubDialogFn)(DriverContext* ctx, uint32_t mode, uint16_t dialogId, HWND owner);
int PgRunSubDialog(DriverContext* ctx, uint32_t mode, uint16_t dialogId, HWND owner);
void PgOverrideRunSubDialog(PgRunSubDialogFn fn);
