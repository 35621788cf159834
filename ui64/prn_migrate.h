// The model INI's default user lists carried into a printer's settings INI
// (prn_migrate.cpp). PrnMigrateModelSettings, PrnMigrateModelSettingsEx and
// PrnRepairUserLists are declared in prn.h.
#pragma once

#include "prn.h"

// The full migration into target when it does not exist or its language
// section's "RstVersion" is absent or of another major version than the
// model's: user sizes, stamps (27 items), event 15 (list counters) and the
// version and bidirectional switches, copied as read. Otherwise only event
// 15 with the keep flag. FALSE without a printer name or language code.
BOOL PrnMigrateUserLists(const WCHAR* target, const WCHAR* source, DriverContext* ctx);
// "RstVersion" of the language section copied as read.
BOOL PrnCopyRestoreVersion(const WCHAR* target, const WCHAR* source, DriverContext* ctx);
// "VORNEINFO" of "PrinterInformation" copied as read. 1.
BOOL PrnCopyPrinterInformation(const WCHAR* target, const WCHAR* source);
// The non-empty user-size values of the model's default restore file
// copied into target, then "BatchInstallDone" := 1 in the model INI with its
// last-write time kept. FALSE (no mark) without a default restore file.
BOOL PrnApplyBatchUserSizes(const WCHAR* target, const WCHAR* modelIni, DriverContext* ctx);
// "BatchInstallDone": the section and key of the batch mark.
const WCHAR* PrnGetBatchInstallSection();
