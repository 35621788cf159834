// Per-printer settings keys and the install-time values stored for a
// printer section (prn_settings_keys.cpp). PrnCopyPrinterSettingsKeys,
// PrnSetUserJobFolders and PrnInitPrinterSettings are declared in prn.h.
#pragma once

#include "prn.h"

// Key-table modes of PrnCopyPrinterSettingsKeys: 0 copies the class-0 keys
// from the model INI ("PresetRefresh" from printer data), 2 only empties
// the keys the model INI leaves empty ("PresetRefresh" 1); 1, 3 and 4 write
// the given value (null deletes) under "DefaultRst", "DefaultRst" and
// "BatchInstRst", and "BatchInstRst".

// The presets and quality sets a default restore file names: their
// "condition", "disable" and language sections copied from the source file
// entry 0 names into each target. TRUE unless there is no context.
BOOL PrnInstallDefaultSettingFiles(DriverContext* ctx);
// "DispLang", "DefPaper", "DefUnit" and the user-code keys written from the
// current items into the printer's section of the user-code INI, marked
// waiting and taken over at once. FALSE only without the INI's path.
BOOL PrnStoreInstallLocaleValues(DriverContext* ctx);
