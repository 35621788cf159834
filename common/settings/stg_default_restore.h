// Default restore files ("rsd") and the presets they install.
//
// A default restore file may say for which printers it is meant: a
// [condition] section of expressions over the installed options (names of
// the choices of the description-file feature "QPD_ConditionOption", true
// while the model's rules exclude that choice), a [disable] section keyed by
// driver names, and a "Readonly" key in its language section. A printer's
// default restore file (key "DefaultRst" of the settings INI) lists default
// preset files ("NumDeficonfiles", "Deficonfiles<n>" of its language
// section); the installer copies each into the settings directory as the
// per-user preset file (extension "rsr"), keeps the copies in step with the
// driver directory and adds them to the preset list of the settings INI.
//
// Files named by the settings INI or a default restore file are only read
// from anywhere on a drive path; a file is copied over, deleted or written
// only when it lies inside the driver directory or a settings directory
// (the common one or the per-user one), names no "/" and climbs through no
// "." or ".." component. A default file outside those is still read but
// never synchronised; a default file whose per-user copy would fall outside
// them is passed over as if its name could not be expanded.
#pragma once

#include <cstdint>

#include "option/opt_context.h"
#include "windef.h"

// Sections and keys of default restore files.
inline constexpr WCHAR RSD_CONDITION_SECTION[] = TEXT("condition");
inline constexpr WCHAR RSD_DISABLE_SECTION[] = TEXT("disable");
inline constexpr WCHAR RSD_KEY_READONLY[] = TEXT("Readonly");
inline constexpr WCHAR RSD_KEY_FILE_COUNT[] = TEXT("NumDeficonfiles");
inline constexpr WCHAR RSD_KEY_INSTALL_DONE[] = TEXT("DrvInstPresetDone");
// Keys of the settings INI (printer section).
inline constexpr WCHAR RSD_KEY_DEFAULT_FILE[] = TEXT("DefaultRst");
inline constexpr WCHAR RSD_KEY_BATCH_FILE[] = TEXT("BatchInstRst");
// The description-file feature whose choices name the installed options.
inline constexpr char RSD_CONDITION_FEATURE[] = "QPD_ConditionOption";
// "NumDeficonfiles" when absent.
constexpr uint32_t RSD_NO_FILE_COUNT = 65535;
// Bytes of a condition line and of a term's name, with the terminator.
constexpr uint32_t RSD_CONDITION_LINE_SIZE = 260;
constexpr uint32_t RSD_CONDITION_NAME_SIZE = 260;
// Characters of a preset file's "setname" / "setcomment", with the terminator.
constexpr uint32_t RSD_SET_TEXT_CCH = 260;
// Characters of a preset record's name and comment, with the terminator.
constexpr uint32_t PRESET_RECORD_TEXT_CCH = 513;

// Installer flags; bits combine.
constexpr DWORD PRESET_INST_ADD = 0x1;          // add accepted files to the preset list
constexpr DWORD PRESET_INST_SYNC = 0x2;         // keep the default file and its copy in step with the driver directory
constexpr DWORD PRESET_INST_REBUILD = 0x10;     // rebuild the per-user copy of a file added in this run
constexpr DWORD PRESET_INST_DELETE = 0x20;      // delete the per-user copy at the end of its turn
constexpr DWORD PRESET_INST_CHECK = 0x40;       // accept only enabled files whose conditions and watermark rule hold
constexpr DWORD PRESET_INST_REFRESH = 0x80;     // keep the list; add only missing files, never the first
constexpr DWORD PRESET_INST_INSTALL = 0x100;    // install mode: "DrvInstPresetDone" at the end
constexpr DWORD PRESET_INST_KEEP_COPY = 0x1000; // with PRESET_INST_SYNC: an existing copy is not rebuilt
// The refresh's own run.
constexpr DWORD PRESET_INST_REFRESH_RUN = PRESET_INST_ADD | PRESET_INST_CHECK | PRESET_INST_REFRESH;

// ---------------------------------------------------------------- stg_default_restore.cpp
//
// Conditions, the disable list, the watermark rule and the rebuild of a
// restore file from another. Reads files through the profile functions;
// the rebuild writes its target through them and through the restore-file
// export, under the settings mutex that import and export take.

// One term of a condition line.
struct ConditionTerm {
    char name[RSD_CONDITION_NAME_SIZE];  // the name ("" ends the line)
    BOOL negated;                        // "!" before the name
    BOOL followedByAnd;                  // "&" follows ("|" or the end otherwise)
    BOOL overlong;                       // the name did not fit: it names nothing
};

// The installer's acceptance hook: 1 (any file is accepted).
BOOL StgIsRestoreFileAccepted(const WCHAR* file, DriverContext* ctx);
// 1 when the key named after the context's driver in [disable] of file reads
// 0 (absent counts as 0). 0 without a context or driver name.
BOOL StgIsRestoreFileEnabled(const WCHAR* file, DriverContext* ctx);
// The [condition] section of file. Groups 0-9 ("ConditionOption<g>_<l>")
// must all hold; a group holds when one of its lines 0-9 holds (lines are
// tried in order up to the first absent or empty one; a group without line
// 0 is passed over). A line is read left to right without precedence: a
// term after "|" is skipped while the value so far holds; a failing term
// followed by "&" fails the line; a line without a term does not hold. A
// term holds when its name is an enumerator of the model whose choice of the
// condition feature is excluded ("!" negates it); an unknown name never
// holds. 1 when the model has no condition feature.
BOOL StgEvalRestoreConditions(const WCHAR* file, DriverContext* ctx);
// Reads one term of a condition line at text into *term. Answers the bytes
// consumed (blanks and tabs, "!", the name, blanks and tabs, and the "|" or
// "&" that follows). A name of RSD_CONDITION_NAME_SIZE bytes or more is
// consumed whole, left empty in term->name and marked overlong (a term that
// names nothing, not the end of the line). 0 for null arguments (term then
// untouched).
DWORD StgNextConditionTerm(const char* text, ConditionTerm* term);
// 1 while qdmFunc2SelectTintBlockUI is 0. Otherwise the file's extension
// picks the section ("rsr": the printer-name slot, "rsd": the language
// section; any other: 0) and the answer is 1 when qdmFuncSelectWaterMark
// reads 0 there (absent counts as 0). 0 without either item.
BOOL StgCheckRestoreWatermarkRule(const WCHAR* file, DriverContext* ctx);
// Adds file with name ("NoName" when empty) and comment ("" when null) to
// the preset list, unless flags hold PRESET_INST_CHECK and file is disabled
// for this driver, fails its conditions or its watermark rule. Answers 1.
BOOL StgAcceptAndAddPreset(const WCHAR* file, const WCHAR* name, const WCHAR* comment, DWORD flags,
                           DriverContext* ctx);
// "RstVersion" present in the printer-name section of file.
BOOL StgHasRstVersion(const WCHAR* file, DriverContext* ctx);
// Rebuilds target from source without changing the context's settings:
// target's [condition] and [disable] become source's (removed when source
// has none), then source's language section is imported (flags |
// RST_LANGUAGE_LEVEL) and exported into target's printer-name section with
// the full header (flags | RST_LANGUAGE_LEVEL), and a non-empty "Readonly"
// of source's language section is written into that section. The import
// runs inside an undo level that is restored afterwards. Answers the
// export's result; 0 with nothing done when source does not exist, target
// may not be written or source read (StgConfineSettingsFile), either section
// of source cannot be read whole (its list needs more than 122,878
// characters, or no memory) or the undo level cannot be pushed; 0 when
// writing either section into target fails.
BOOL StgRewriteRestoreFile(const WCHAR* target, const WCHAR* source, DWORD flags, DriverContext* ctx);

// ---------------------------------------------------------------- stg_preset_install.cpp
//
// The preset installer and the refresh of the preset list. Reads the
// settings INI, the default restore file and the default preset files;
// writes the preset list, the per-user copies and "DrvInstPresetDone".

// One entry of the preset list as it was before a refresh.
struct PresetRecord {
    WCHAR rsdPath[MAX_PATH];               // path with the extension "rsd"
    WCHAR path[MAX_PATH];                  // "PresetList<i>"
    WCHAR name[PRESET_RECORD_TEXT_CCH];    // "PresetList<i>Name"
    WCHAR comment[PRESET_RECORD_TEXT_CCH]; // "PresetList<i>Comment"
    uint16_t dropped;                      // 1: left out of the refreshed list
};

// "DefaultRst" of the printer section of the settings INI into dst
// (MAX_PATH characters) when the settings INI is a drive path. 1 when it is
// not empty; otherwise 0 with dst "".
// "DefaultRst" of the printer-name section of the settings INI into dst
// (MAX_PATH): 1 when it names a file that may be read
// (StgConfineSettingsFile); else 0 with dst "".
BOOL StgGetDefaultRestoreFile(WCHAR* dst, DriverContext* ctx);
// 1 when "BatchInstRst" of the printer-name section of the settings INI of
// the common settings directory (its file name from the model) is not empty.
BOOL StgHasBatchInstallRestore(DriverContext* ctx);
// Called when the driver information API fetches the device mode: entries
// whose files no longer fit the model are dropped (a per-user copy of a
// default file whose conditions or watermark rule fail; another file that a
// trial import refuses), then the default presets that are missing are added
// (StgInstallDefaultPresets with PRESET_INST_REFRESH_RUN). 0 with the list
// untouched when there is no default restore file, it names no file count,
// or any of its default files is missing or cannot be expanded; else the
// installer's answer. An entry whose file may not be read stays, unread.
// Runs under the settings mutex (of the context's useMutex). reserved is not
// read.
BOOL StgRefreshPresetList(DriverContext* ctx, void* reserved);
// The refresh's judgement alone: *dropCount := the entries it would drop
// now; nothing is written. 0 (*dropCount 0) where the refresh answers 0
// before judging.
BOOL StgCountPresetsToDrop(DriverContext* ctx, uint32_t* dropCount);
// The installer over the default files listed in section (null: the
// language section) of file. count and records: the list before a refresh
// (0 and null otherwise). Answers 1 when there is nothing to install; 0
// when the settings INI is no drive path; with PRESET_INST_SYNC the last
// synchronisation's result; else 1. The loop ends when the list is full (16).
// A default file that may not be read (StgConfineSettingsFile) is passed
// over; the others are used under their full path. "DrvInstPresetDone" is
// written only into a file of a settings directory.
BOOL StgInstallDefaultPresets(const WCHAR* file, const WCHAR* section, DWORD flags, DriverContext* ctx,
                              uint32_t count, const PresetRecord* records);
// A trial import of a preset file (the preset class) on a copy of the
// context's values, which are put back: 1 when the import refused the file
// for its header or a lock (that is left to the loading), or when it was read
// (or could not be) and the feature of qdmPresetNo raises no alert; 0 when
// that alert is raised or the values cannot be copied.
BOOL StgIsPresetTrialAccepted(const WCHAR* file, DriverContext* ctx);
// 1 when the first 8 characters of the leaf of path equal, without case,
// those of the leaf of a record's path; *index := the first such record.
BOOL StgFindPresetByLeaf(const WCHAR* path, uint32_t count, const PresetRecord* records, uint32_t* index);
// "setname" and "setcomment" of section in file into name and comment
// (RSD_SET_TEXT_CCH characters each, "" when absent). 0 for a null argument
// or when neither was present.
BOOL StgReadPresetSetName(const WCHAR* file, const WCHAR* section, WCHAR* name, WCHAR* comment);
// key := value as decimal text in section of file. Answers the write's result.
BOOL StgIniWriteNumber(const WCHAR* file, const WCHAR* section, DWORD value, const WCHAR* key);
// 1 when path may be copied over, deleted or written by the installer: a
// file that StgConfineSettingsFile lets be written (a settings directory);
// with driverDir also a driver-directory file whose synchronisation source
// (StgSyncFile) is that file itself, which is left as it is.
BOOL StgIsInstallTargetAllowed(const WCHAR* path, BOOL driverDir, DriverContext* ctx);
