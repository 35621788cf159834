// Secrets: which items and stored values are secrets, the one filter that
// keeps them out of every restore-file and item-range transfer, and the one
// pair through which every stored secret is sealed and opened
// (StgProtectSecret / StgUnprotectSecret over CryptProtectData /
// CryptUnprotectData), with its printer-data and INI forms.
//
// Secret items: the job, stored and print passwords (207, 208, 610, 682),
// the authentication password and network key and their confirmation copies
// (1113-1116), the job password's confirmation copy (1552, whose edit must
// take what the password's own edit takes), the user codes (203, 10003,
// 10273). Besides the items' own
// stored values, the printer data "UserCode" and the user-code INI's
// "UserCodeString" and "MRUUserCode" hold user codes.
//
// Scope: a value that another identity must open is sealed for the machine:
// printer data (the install's identity items, handed over by the spooler's
// events and read by every user's jobs; "UserCode" and "DllUserCode") and the
// user-code INI of the common settings directory (the code the installer
// sets for every user). A value only its own user reads back is sealed for
// that user: secret items of the settings INI (shared by the printer's users
// and rewritten by the spooler's events and set-up), the most recently used
// user code and the locked-job password (both in the user's own folder).
// Opening takes either scope (the blob names its own), so a value an earlier
// version sealed for the machine still opens, and its next write seals it in
// the writer's scope. A value sealed for another user (or for the spooler's
// own identity) opens for nobody else: it reads as absent and is kept.
//
// Stored forms:
//   printer data  REG_BINARY: the 4 bytes SECRET_VALUE_TAG, then the blob.
//                 The clear bytes inside are exactly the bytes the value
//                 held in clear (an item's stored bytes), so the size check a
//                 reader made on the clear value applies to the opened bytes.
//   INI text      SECRET_TEXT_PREFIX, then the blob in base64 (RFC 4648,
//                 with padding). The clear bytes inside are the UTF-16 text
//                 without its terminator; an empty text is stored as "".
// A value found in clear (an older install, an installer's key) is taken once
// and written back sealed in its scope; a value that does not open reads as
// absent and is left as it is.
//
// Values handed to a peer keep the peer's form: the device mode's passwords
// and the job-control module's fields stay in clear. A device mode the driver
// hands out to be kept (the printing preferences, the printer's default, the
// driver default) holds no password: the interface library clears them
// there (StgClearSecretItems), keeping the preferences' job passwords sealed
// for their user (StgWriteLockedJobPassword, StgWriteStoredJobPassword).
#pragma once

#include <cstdint>

#include "option/option.h"
#include "windef.h"

// Where a sealed value can be opened.
enum StgSecretScope : DWORD {
    STG_SECRET_MACHINE = 0,  // every user of the machine (CRYPTPROTECT_LOCAL_MACHINE)
    STG_SECRET_USER = 1,     // only the user who sealed it
};

inline constexpr BYTE SECRET_VALUE_TAG[4] = {0x00, 'Q', 'S', 0x01};
inline constexpr WCHAR SECRET_TEXT_PREFIX[] = TEXT("qsec1:");

// Whether the item is a secret (id 0 is not).
BOOL StgIsSecretItem(uint16_t id);
// The filter of every restore-file class (plain, preset, silent, quality,
// stamp, size, device, model text, default section, default restore
// rebuild) and of every item-range transfer, in both directions: 1 when the
// item may be transferred, 0 for id 0 and for a secret.
BOOL StgRstFilterNoSecrets(uint16_t id);
// Whether a printer-data or INI value name holds a secret: "UserCode",
// "UserCodeString", "MRUUserCode", and the names and keys of the secret
// items (compared without case). Such values are never copied from a print
// server.
BOOL StgIsSecretValueName(const WCHAR* name);

// Seals cb bytes (cb may be 0) in the scope. *blob := a LocalAlloc block of
// *cbBlob bytes, released with StgFreeSecret. Answers 1, or 0 with *blob
// null and *cbBlob 0 (the platform's last error kept).
BOOL StgProtectSecret(const void* data, DWORD cb, DWORD scope, BYTE** blob, DWORD* cbBlob);
// Opens a sealed blob. *data := a LocalAlloc block of *cb clear bytes,
// released with StgFreeSecret. Answers 1, or 0 with *data null and *cb 0
// for a damaged blob, another user's blob or another machine's.
BOOL StgUnprotectSecret(const BYTE* blob, DWORD cbBlob, BYTE** data, DWORD* cb);
// Clears cb bytes of a block of either call and frees it; null is ignored.
void StgFreeSecret(BYTE* block, DWORD cb);

// Writes cb clear bytes as a sealed REG_BINARY printer-data value (machine
// scope). Answers the write's result; 0 when sealing fails (nothing written).
BOOL StgWriteSecretPrinterData(HANDLE printer, const WCHAR* valueName, const void* data, DWORD cb);
// Reads a secret printer-data value whose clear form is exactly cb bytes of
// clearType into data (zeroed first). A sealed value must open to exactly cb
// bytes; a clear value of exactly cb bytes and clearType is taken and written
// back sealed (an ordinary user's refused write leaves it as it is). Answers
// 1 when taken; 0 for a missing value, one of another size or type, or one
// that does not open (data all zero).
BOOL StgReadSecretPrinterData(HANDLE printer, const WCHAR* valueName, void* data, DWORD cb, DWORD clearType);

// Writes text sealed in the scope under key of section in file (the profile
// functions, section names normalised); "" for an empty text, except over a
// sealed value that does not open for the caller (another user's, the
// spooler's own, a damaged one), which is kept as it is (answer 1): an empty
// text from a reader that could not open it never replaces it. Answers the
// write's result; 0 when sealing fails (nothing written).
BOOL StgWriteSecretIni(const WCHAR* section, const WCHAR* key, const WCHAR* text, DWORD scope, const WCHAR* file);
// Reads a secret INI value into text (cch characters with the terminator; a
// longer opened text is cut as the profile functions cut a clear one). A
// sealed value of either scope that opens for the caller is taken; one that
// does not reads as absent and is left as it is; a clear non-empty value is
// taken and written back sealed in the scope. Answers 1 when a non-empty text
// was taken; 0 otherwise (text "").
BOOL StgReadSecretIni(const WCHAR* section, const WCHAR* key, WCHAR* text, DWORD cch, DWORD scope, const WCHAR* file);

// Zeroes the bytes of every secret item in a block laid out as the
// context's value block: a whole one (VALUE_BLOCK_SIZE bytes), or its
// device mode alone (cbBlock DEVMODE_FULL_SIZE: the items within it).
// Answers 1 when any byte was not zero before.
BOOL StgClearSecretItems(const DriverContext* ctx, uint8_t* block, size_t cbBlock = VALUE_BLOCK_SIZE);
