// Per-printer settings kept outside the per-item store: the function switches
// of the administrator's user information file, the lock defaults and locked
// values of the settings lock, the custom media table and the user code.
//
// Files and values:
//   model INI [<printer name>] "UserInfomationFile" (spelled so by the
//     printers' set-up tools) names the user information file; its [Common]
//     "SectionName" ("User", "Driver" or "Printer", any case) picks the
//     section that holds "Function1".."Function16".
//   printer data "LockDefaultData": REG_BINARY, one whole value block
//     (VALUE_BLOCK_SIZE bytes).
//   printer data "LockTrayData", "LockMediaData", "LockPrnMethodData",
//     "LockColorData", "LockNUPPOSTKindData", "LockNUPTypeData",
//     "LockDuplexTypeData": 4 bytes each (REG_BINARY or REG_DWORD), written by
//     the printer interface, only read here.
//   printer data "CustomMediaDataNum" (REG_BINARY, u16) and "CustomMediaData"
//     (REG_BINARY, wdmCustomMediaMaxNum CustomMediaRecords).
//   USER_CODE_INI_NAME in the common settings directory: [<printer name>]
//     "UserCode", "UserCodeString" (sealed for the machine, stg_secrets.h),
//     "UserCodeFIX".
//   USER_CODE_INI_NAME in the user's settings folder (profile folder and
//     "_quma"): [VORNE UserCode] "MRUUserCode" (sealed for the user). An
//     older install's clear copy in the common file moves there on the first
//     read.
//
// Printer-data reads go into zero-filled buffers and take only values of the
// stored size the layout names; anything else reads as absent. Only
// StgLoadUserCodeIni takes the settings mutex itself; the item store calls
// the other routines under its own hold of it.
#pragma once

#include <cstdint>

#include "option/opt_context.h"
#include "windef.h"

// One custom media slot in "CustomMediaData" (little-endian, 268 bytes).
//   offset 0, 4 bytes    u32 base media type (wdmCustomMedia<n>Quot)
//   offset 4, 4 bytes    u32 character set of the name (wdmMedia<n>NameCharSet)
//   offset 8, 260 bytes  the name, 8-bit, NUL-terminated, zero-filled behind
//                        (wdmCustomMedia<n>Name)
constexpr uint32_t CUSTOM_MEDIA_RECORD_SIZE = 268;
constexpr uint32_t CUSTOM_MEDIA_QUOT_AT = 0;
constexpr uint32_t CUSTOM_MEDIA_CHARSET_AT = 4;
constexpr uint32_t CUSTOM_MEDIA_NAME_AT = 8;
constexpr uint32_t CUSTOM_MEDIA_NAME_SIZE = 260;
static_assert(CUSTOM_MEDIA_NAME_AT + CUSTOM_MEDIA_NAME_SIZE == CUSTOM_MEDIA_RECORD_SIZE);

// The user-code INI of the common settings directory and its shared section.
inline constexpr WCHAR USER_CODE_INI_NAME[] = TEXT("QM00T170.ini");
inline constexpr WCHAR USER_CODE_MRU_SECTION[] = TEXT("VORNE UserCode");
inline constexpr WCHAR USER_CODE_MRU_KEY[] = TEXT("MRUUserCode");
// The user-code INI of the common settings directory into dst (MAX_PATH),
// a link laid at its name removed first (StgUnlinkSettingsFile); dst "" when
// the path cannot be made or a link there cannot be removed.
WCHAR* StgBuildUserCodeIniPath(WCHAR* dst, DriverContext* ctx);

// The password of locked print kept with the user's stored preferences,
// which hold it only sealed: in the user's own user-code INI (the folder
// "_quma" of the user's profile), the printer's section, "LockedJobUserID"
// the user ID it belongs to and "LockedJobPassword" the password sealed for
// the user (StgWriteSecretIni, STG_SECRET_USER). The write with an empty
// password removes both keys. Answers 1 when written (or nothing was there
// to remove); 0 without a profile or when sealing or the write fails.
BOOL StgWriteLockedJobPassword(DriverContext* ctx, const WCHAR* userId, const WCHAR* password);
// The kept password into password (cch characters with the terminator) when
// it was kept for userId (compared with case); 1 when a non-empty password
// was taken, else 0 with password "".
BOOL StgReadLockedJobPassword(DriverContext* ctx, const WCHAR* userId, WCHAR* password, DWORD cch);
// The password of a job stored at the printer (stored print, saved with a
// password, saved and printed) kept the same way: "StoredJobName" names the
// job it belongs to (its tag, StgStoredJobTag), "StoredJobPassword" holds it
// sealed for the user. Answers as the two above.
BOOL StgWriteStoredJobPassword(DriverContext* ctx, const WCHAR* job, const WCHAR* password);
BOOL StgReadStoredJobPassword(DriverContext* ctx, const WCHAR* job, WCHAR* password, DWORD cch);
// Characters of a stored job's tag with the terminator.
constexpr DWORD STG_STORED_JOB_TAG_CCH = 64;
// The tag a stored job's password is kept under: for a job type that stores
// the job at the printer under a password (qdmPrnMethod 3, 9 or 10) with a
// document name, "<job type>:<document name>" into tag
// (STG_STORED_JOB_TAG_CCH characters) and 1; for any other job, or without
// a document name, "" and 0.
BOOL StgStoredJobTag(DriverContext* ctx, WCHAR (&tag)[STG_STORED_JOB_TAG_CCH]);
// Puts back what a stored device mode left out (the printing preferences
// hold the job passwords only sealed): for a locked job (qdmPrnMethod 1)
// with a user ID and no password, the password kept for the calling user
// with that user ID into qdmJOBPassword; for a stored job (StgStoredJobTag)
// with no password, the one kept for that job into qdmStoredPassword. The
// interface library runs it after a merge and the renderer at each
// document start. 1 when one was taken; 0 (the context unchanged)
// otherwise.
BOOL StgRestoreJobPasswords(DriverContext* ctx);

// Number of function switches (wdmSpecial1..wdmSpecial16).
constexpr uint32_t USER_INFO_SWITCH_COUNT = 16;

// Sets switch n (wdmSpecial<n>, item 1168 + n) for n = 1..16: 0 when feature
// bit n - 1 of the build is clear, else the integer "Function<n>" of the user
// information file's section (default 0). The file is found once, at the
// first switch that is read; when the model INI names no file, the name does
// not expand, "SectionName" is empty or none of the three names, or the
// user name cannot be had, that switch and every later one are 0. Answers 1
// when the file's section was used, 0 when every switch was set to 0 (also
// for a context without work area or value block, where nothing is written).
BOOL StgLoadUserInformation(DriverContext* ctx);

// Lock defaults: "LockDefaultData" into, or from, the context's lock-default
// copy (work->lockDefaults). The read takes only a REG_BINARY value of
// exactly VALUE_BLOCK_SIZE bytes; any other value is absent and the copy is
// left as it was. Answer 1 when read or written; 0 without a copy, for an
// absent value or a refused write.
BOOL StgReadLockDefaultData(HANDLE printer, DriverContext* ctx);
BOOL StgWriteLockDefaultData(HANDLE printer, DriverContext* ctx);

// Takes the locked values into the context, for each lock that is set, in
// this order: tray -> dmDefaultSource; media type -> qdmMediaType; print type
// -> qdmPrnMethod and qdmLockPrnMethod; colour -> dmColor; N-up kind ->
// qdmFuncSelectNup := 1, then qdmNUPPOSTKind and qdmNUPType; duplex ->
// qdmFuncSelectDuplex := 1, then qdmDuplexType; resolution ->
// qdmDstResolutionBoth := qdmLockDstResolutionBoth. Then offers
// OPT_ACTION_CAPTURE_LOCK_INFO and answers 1. A value of a set lock that is
// missing or not 4 bytes ends the walk with 0 at once: items written before
// it keep their new values and the action is not offered. 0 also for a
// context without work area or value block.
BOOL StgLoadLockData(HANDLE printer, DriverContext* ctx);

// wdmCustomMediaDataNum := wdmCustomMediaMaxNum; every slot of the custom
// media table: base media type 1, character set 0 (UI-value setter), name
// empty. Nothing for a context without value block.
void StgResetCustomMedia(DriverContext* ctx);

// Writes "CustomMediaDataNum" (the low 16 bits of wdmCustomMediaDataNum) and
// "CustomMediaData" (wdmCustomMediaMaxNum records, record n from slot n of the
// custom media table, zero records beyond the table). Both writes are tried;
// answers 1 when both succeeded, 0 when either was refused or the buffer
// cannot be had (nothing written then). A wdmCustomMediaMaxNum of 0 (the
// printer has no slots) writes nothing and answers 1.
BOOL StgSaveCustomMedia(HANDLE printer, DriverContext* ctx);

// StgResetCustomMedia, then reads the stored table. The count is taken only
// from a 2-byte REG_BINARY "CustomMediaDataNum" of 1 up to
// wdmCustomMediaMaxNum and the rows of the custom media table, and
// "CustomMediaData" only as REG_BINARY holding at least count records and at
// most wdmCustomMediaMaxNum. Then wdmCustomMediaDataNum := count and the
// first count slots take their records (a name up to its NUL within the 260
// bytes, cut at a character boundary to the item's width). Answers 1 when
// taken; 0 otherwise, with every slot as the reset left it.
BOOL StgLoadCustomMedia(HANDLE printer, DriverContext* ctx);

// The user code of the context's printer from the user-code INI (section:
// the printer name), under the settings mutex:
// An older install's shared "MRUUserCode" is settled first when the file
// exists (as StgReadMruUserCode does). Then:
// - the file exists and the section has a non-empty "UserCode": use code :=
//   that integer, text := "UserCodeString" (StgReadSecretIni, machine scope:
//   opened, or taken from clear and sealed; up to 260 characters);
// - the file exists without it: use code 0, text := the user's own
//   "MRUUserCode" (StgReadMruUserCode, or empty); "UserCode" = "0" and
//   "UserCodeString" = "" are written to the section, so that no user's code
//   reaches the section every user of the printer reads;
// - no file: "UserCode" = "0" and "UserCodeString" = "" are written (the
//   file is created), and the user's "MRUUserCode" = "" when the user has
//   none; use code 0, empty text.
// Then qdmLogCodeUse := use code, qdmLogCode and qdmDllLogCode := text (cut
// to their widths), qdmUserCodeFIX := the section's "UserCodeFIX" (default
// 0). Failed writes are not retried. Answers 1; 0 with nothing read or
// written when the context has no work area or value block or the file's
// path cannot be built.
BOOL StgLoadUserCodeIni(DriverContext* ctx);

// The user's most recently used user code ("MRUUserCode" of the user's own
// user-code INI, sealed for the user) into text (cch characters with the
// terminator). An older install's clear [VORNE UserCode] "MRUUserCode" in
// the common user-code INI is settled first: written sealed into the user's
// file when that has none, and the common section deleted. Under the
// settings mutex. Answers 1 when a non-empty code was
// taken; 0 otherwise (text "": no profile folder, no value, another user's
// or a damaged value).
BOOL StgReadMruUserCode(DriverContext* ctx, WCHAR* text, DWORD cch);
// Writes the user's most recently used user code, sealed for the user, into
// the user's own user-code INI (its folder is made when missing). Under the
// settings mutex. Answers 1 when written; 0 without a profile folder, when
// sealing fails or the write is refused.
BOOL StgWriteMruUserCode(DriverContext* ctx, const WCHAR* text);

// The per-printer user-code load of context start is switched off in this
// build (the printer interface calls StgLoadUserCodeIni itself): answers 1
// and changes nothing.
BOOL StgLoadUserCodeIfEnabled(DriverContext* ctx);
