// The interface library's operations on a printer's user lists: presets,
// quality sets, stamps and the ten user paper sizes, on top of the shared
// single-entry accessors of the settings storage.
//
// The settings INI is the context's (OptGetSettingsIniPath), the model INI
// the context's model INI (OptGetModelIniPath). Preset and quality keys live
// in the printer's section, "StampCount" and "FreeSizeCount" in the
// language section. File paths read from the settings INI are outside
// input: a file is read or written only where the settings storage allows
// it (StgConfineSettingsFile). Slots and indexes outside their lists do
// nothing.
#pragma once

#include <cstdint>

#include "prn.h"

// ---------------------------------------------------------------- presets

// The printer's section of the settings INI (the printer's name).
const WCHAR* PrnGetSettingsSection(DriverContext* ctx);
// The storage of wdmPresetName (37 bytes) and wdmPresetComment (513 bytes)
// in the value block, or null.
char* PrnGetPresetNameBuffer(DriverContext* ctx);
char* PrnGetPresetCommentBuffer(DriverContext* ctx);
// Applies the preset a "PresetList%d" key names: its snapshot when one is
// held; else its file (flags 0x8004), falling back to slot 0's file with
// warning 10023 and the key emptied when the file does not fit; then the
// key's name and comment, the stamp check, a new snapshot and event 11.
// TRUE unless there is no context or key.
BOOL PrnApplyPresetByKey(DriverContext* ctx, const WCHAR* key);
// Slot 0-15 applies its key; any other slot empties the name and comment.
void PrnApplyPresetSlot(DriverContext* ctx, int32_t slot);
// The ".rsd" companion (common settings directory, the preset file's leaf
// with the extension "rsd") of a slot's file, imported from the language
// section; nothing when the slot's file has no such companion.
void PrnApplyPresetSlotLanguageFile(DriverContext* ctx, int32_t slot);
// The preset class exported into the key's file, then key + "Name" and
// key + "Comment" from the items (not when the export failed: the restore
// result then says why); every snapshot dropped.
BOOL PrnSavePresetNameComment(DriverContext* ctx, const WCHAR* key);
BOOL PrnSavePresetSlot(DriverContext* ctx, int32_t slot);
// The export alone (name and comment untouched); snapshots dropped.
BOOL PrnExportPresetFile(DriverContext* ctx, const WCHAR* key);
BOOL PrnExportPresetSlot(DriverContext* ctx, int32_t slot);
// FALSE when the file's printer section holds "Readonly" = 1.
BOOL PrnIsRestoreFileWritable(DriverContext* ctx, const WCHAR* path);
// FALSE for a slot outside 0-15, else PrnIsRestoreFileWritable of its file.
BOOL PrnIsPresetSlotWritable(DriverContext* ctx, int32_t slot);
// The first free "user%04d.rst" (0000-9999; free: no file, or no non-zero
// "RstMachine") of the common settings directory, or of the per-user one on
// a terminal server without CTX_MODE_COMMON_SETTINGS, into out (MAX_PATH
// or more). FALSE with out emptied when every name is in use: handing out a
// used name would overwrite another preset's file.
BOOL PrnMakeUserRestoreFileName(DriverContext* ctx, WCHAR* out, DWORD size);
// A preset list lost with the settings INI ("Count" absent, 0 or no
// number) comes back from the files that are there, under the settings
// mutex: the presets the model's default restore file lists (the standard
// settings first, their per-user copies rebuilt), then the user's own
// "user%04d.rst" files of this printer in the order of their numbers, each
// under the name and comment it stores, up to 16 entries. TRUE when the
// list holds an entry; a list that holds one is left alone.
BOOL PrnRestorePresetList(DriverContext* ctx);
// A slot gets a per-user file before the user saves into it: an empty key,
// or one that names a printer-level ".rsr" set, is given a new per-user
// name. FALSE (the slot unchanged) when no free name is left.
BOOL PrnAssignUserPresetFile(DriverContext* ctx, int32_t slot);
// Every preset below "Count" read and saved again in the current format,
// keeping each file's "Readonly"; the values are put back afterwards.
void PrnRewritePresetFiles(DriverContext* ctx);

// ---------------------------------------------------------------- quality sets

// The quality class exported into the key's file, then key + "Name" :=
// wdmUserSetName.
BOOL PrnSaveQualitySetName(DriverContext* ctx, const WCHAR* key);
BOOL PrnSaveQualitySlot(DriverContext* ctx, int32_t slot);
BOOL PrnExportQualityFile(DriverContext* ctx, const WCHAR* key);
BOOL PrnExportQualitySlot(DriverContext* ctx, int32_t slot);
// "qualityname" of the language section of the set's per-user ".rsq" copy
// into wdmUserSetName ("" when absent); nothing is imported.
void PrnLoadQualitySetName(DriverContext* ctx, const WCHAR* key);
void PrnLoadQualitySetNameBySlot(DriverContext* ctx, int32_t slot);
// Every quality set below "QualityCount" imported and saved again.
void PrnRewriteQualityFiles(DriverContext* ctx);
// "QualityCount" := "0".
void PrnResetQualityCount(DriverContext* ctx);
// "qualityname" of section of file into out (MAX_PATH, "" when absent).
BOOL PrnReadQualityFileName(const WCHAR* file, const WCHAR* section, WCHAR* out);
// Appends {file, name or "NoName"}; 1.
BOOL PrnRegisterQualityFile(void* ignored, const WCHAR* file, const WCHAR* name, void* ignored2, DriverContext* ctx);
// n := "QualityCount"; "QualityList<n>" := file, its "Name" := name;
// "QualityCount" := n + 1.
BOOL PrnAppendQualityListEntry(DriverContext* ctx, const WCHAR* file, const WCHAR* name);
// "QualityList%d", with "Name" appended for kind 1. Answers buffer.
WCHAR* PrnFormatQualityKey(WCHAR* buffer, DWORD size, int32_t index, int kind);
// TRUE when the slot's "QualityList<slot>" key names a file.
BOOL PrnQualitySlotHasFile(DriverContext* ctx, int32_t slot);
// The first slot below limit whose key names no file, or -1 when every one
// does.
int32_t PrnFirstFreeQualitySlot(DriverContext* ctx, int32_t limit);
// A slot gets its set file before the user's first set is saved into it: a
// key that names no file is given a new per-user restore file
// (PrnMakeUserRestoreFileName) and "QualityCount" grows to take the slot
// in. Only the first slot without a file is given one, so that every slot
// below "QualityCount" keeps naming a file. TRUE when the slot names a file
// afterwards; FALSE (nothing written) for a slot after a free one, or when
// no file name is free.
BOOL PrnAssignQualitySetFile(DriverContext* ctx, int32_t slot);

// ---------------------------------------------------------------- stamps

// Removes stamp index, moving the later ones down; an index at or beyond
// "StampCount" does nothing (FALSE).
BOOL PrnDeleteStampEntry(DriverContext* ctx, int32_t index);
// Every stamp below "StampCount" loaded and saved again; values put back.
void PrnRewriteStampEntries(DriverContext* ctx);
// "StampCount" of the model INI's language section (0 when absent or
// negative, at most the stamps below the working one).
int32_t PrnGetModelStampCount(DriverContext* ctx);
// The stamp class of a section of the model INI imported; qdmWmID is left
// alone.
BOOL PrnLoadModelStampSection(DriverContext* ctx, const WCHAR* section);
BOOL PrnLoadModelStamp(DriverContext* ctx, int32_t index);
// "StampCount" of section of file (0 when absent or negative).
int32_t PrnReadStampCountOf(const WCHAR* file, const WCHAR* section, DriverContext* ctx);
// The stamp class of section ("Stamp%d%s" for an index) of file imported.
BOOL PrnImportStampSection(const WCHAR* file, void* ignored, const WCHAR* section, DriverContext* ctx);
BOOL PrnImportStamp(const WCHAR* file, void* ignored, int32_t index, DriverContext* ctx);

// ---------------------------------------------------------------- user sizes

// Cache entries 0-9 from the model INI: names from UI string 109 + i,
// width, length, tray and orientation from "FreeSize%d%s" (defaults A4
// portrait in tray 4: 9921, 14031, 4, 1).
void PrnLoadFreeSizeTable(DriverContext* ctx);
// Each of the ten cached sizes taken into the working items and saved into
// the settings INI; values put back.
void PrnRewriteFreeSizeEntries(DriverContext* ctx);
// The same, each size first read from the settings INI.
void PrnReloadAndSaveFreeSizes(DriverContext* ctx);
// "FreeSizeCount" of the model INI's language section when it is exactly
// 10, else 0.
int32_t PrnGetModelFreeSizeCount(DriverContext* ctx);
// "FreeSizeCount" := count in the settings INI's language section.
BOOL PrnSetFreeSizeCount(DriverContext* ctx, int32_t count);
// wdmFreeSizeName, Width and Length cleared, then the size class of a
// section ("FreeSize%d%s" for an index) of the model INI imported.
BOOL PrnApplyFreeSizeEntry(DriverContext* ctx, const WCHAR* section);
BOOL PrnApplyFreeSizeEntryBySlot(DriverContext* ctx, int32_t index);
