// The common file dialogs: GetOpenFileNameW, GetSaveFileNameW and
// CommDlgExtendedError, in their classic form (a dialog template with the
// standard control ids of dlgs.h and an optional hook procedure).
//
// Headless: the dialog runs the window system's nested modal loop, whose
// script (PlatUserOnDialogShown, by template id; 1536 for the built-in
// template) plays the user: it sets the name edit 1152, picks in the lists
// and sends IDOK or IDCANCEL. With nothing scripted the wait is recorded
// and the dialog ends as a cancel. Folders and files are those of the
// machine root (Windows paths C:\...).
#pragma once

#include "windef.h"
#include "winuser.h"

typedef UINT_PTR (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

// OPENFILENAMEW, 152 bytes:
//   +0 lStructSize +8 hwndOwner +16 hInstance +24 lpstrFilter
//   +32 lpstrCustomFilter +40 nMaxCustFilter +44 nFilterIndex +48 lpstrFile
//   +56 nMaxFile +64 lpstrFileTitle +72 nMaxFileTitle +80 lpstrInitialDir
//   +88 lpstrTitle +96 Flags +100 nFileOffset +102 nFileExtension
//   +104 lpstrDefExt +112 lCustData +120 lpfnHook +128 lpTemplateName
//   +136 pvReserved +144 dwReserved +148 FlagsEx
typedef struct tagOFNW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;
static_assert(sizeof(OPENFILENAMEW) == 152);
static_assert(offsetof(OPENFILENAMEW, hwndOwner) == 8 && offsetof(OPENFILENAMEW, hInstance) == 16 &&
              offsetof(OPENFILENAMEW, lpstrFilter) == 24 && offsetof(OPENFILENAMEW, lpstrCustomFilter) == 32 &&
              offsetof(OPENFILENAMEW, nMaxCustFilter) == 40 && offsetof(OPENFILENAMEW, nFilterIndex) == 44 &&
              offsetof(OPENFILENAMEW, lpstrFile) == 48 && offsetof(OPENFILENAMEW, nMaxFile) == 56 &&
              offsetof(OPENFILENAMEW, lpstrFileTitle) == 64 && offsetof(OPENFILENAMEW, nMaxFileTitle) == 72 &&
              offsetof(OPENFILENAMEW, lpstrInitialDir) == 80 && offsetof(OPENFILENAMEW, lpstrTitle) == 88 &&
              offsetof(OPENFILENAMEW, Flags) == 96 && offsetof(OPENFILENAMEW, nFileOffset) == 100 &&
              offsetof(OPENFILENAMEW, nFileExtension) == 102 && offsetof(OPENFILENAMEW, lpstrDefExt) == 104 &&
              offsetof(OPENFILENAMEW, lCustData) == 112 && offsetof(OPENFILENAMEW, lpfnHook) == 120 &&
              offsetof(OPENFILENAMEW, lpTemplateName) == 128 && offsetof(OPENFILENAMEW, pvReserved) == 136 &&
              offsetof(OPENFILENAMEW, dwReserved) == 144 && offsetof(OPENFILENAMEW, FlagsEx) == 148);
// The size of the structure before the reserved members (also accepted).
#define OPENFILENAME_SIZE_VERSION_400W 136

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_NOLONGNAMES 0x00040000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000
#define OFN_ENABLEINCLUDENOTIFY 0x00400000
#define OFN_ENABLESIZING 0x00800000
#define OFN_DONTADDTORECENT 0x02000000
#define OFN_FORCESHOWHIDDEN 0x10000000

// CommDlgExtendedError codes.
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_NOHINSTANCE 0x0004
#define CDERR_LOADSTRFAILURE 0x0005
#define CDERR_FINDRESFAILURE 0x0006
#define CDERR_LOADRESFAILURE 0x0007
#define CDERR_LOCKRESFAILURE 0x0008
#define CDERR_MEMALLOCFAILURE 0x0009
#define CDERR_MEMLOCKFAILURE 0x000A
#define CDERR_NOHOOK 0x000B
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

#ifdef __cplusplus
extern "C" {
#endif

// Runs the Open (or Save As) dialog. The template is lpTemplateName of
// hInstance's resource script with OFN_ENABLETEMPLATE, else the built-in
// template 1536 of comdlg32.dll. Before the hook's WM_INITDIALOG (lParam:
// the structure) the dialog fills its controls: folder list 1121 with the
// components of the current folder ("C:" first, then each folder name; the
// last one selected) followed by its sub-folders, file list 1120 with the
// folder's files that match the current filter, file-type combo 1136 with
// the descriptions of the filter pairs (nFilterIndex selected), drive combo
// 1137 with the drive, and name edit 1152 with lpstrFile's name (or the
// filter's pattern). The current folder is lpstrInitialDir, else the folder
// of a path in lpstrFile, else C:\Windows\System32 (the current directory);
// one that does not exist is passed over.
//
// The hook sees every message first; a non-zero answer keeps the dialog's
// own processing away. The dialog's own IDOK takes the name of 1152: a
// name with '*' or '?' becomes the filter (a folder part before it is
// entered first) and the file list is filled anew; a name that is a folder
// is entered; any other name becomes the full path (a name beginning with
// '\' takes the drive of the current folder, one without "X:" the current
// folder) with lpstrDefExt added to a leaf without an extension, is stored
// in lpstrFile with nFileOffset and nFileExtension (and the leaf in
// lpstrFileTitle when given, cut to nMaxFileTitle), nFilterIndex is set to
// the filter picked, and the call answers TRUE. With OFN_ALLOWMULTISELECT a
// name holding blanks stands for several names: lpstrFile gets the folder
// and the names, each after one blank. A path longer than nMaxFile - 1
// answers FALSE with FNERR_BUFFERTOOSMALL and the characters needed
// (terminator included) in the first WORD of lpstrFile. Further own
// processing: 1136 CBN_SELCHANGE sets the filter, 1120 LBN_SELCHANGE puts
// the picked name into 1152 (LBN_DBLCLK also sends IDOK), 1121 LBN_DBLCLK
// enters the folder of the entry clicked.
//
// IDCANCEL, WM_CLOSE, an EndDialog of the hook and a loop that waits for
// input answer FALSE with CommDlgExtendedError 0 (lpstrFile untouched).
// Refused before anything is shown, FALSE with the code: a null structure
// or null lpstrFile or nMaxFile 0 (CDERR_INITIALIZATION), a size other than
// 152 or 136 (CDERR_STRUCTSIZE), OFN_ENABLEHOOK without a hook
// (CDERR_NOHOOK), OFN_ENABLETEMPLATE without an instance
// (CDERR_NOHINSTANCE), without a template name (CDERR_NOTEMPLATE) or with
// a template the script lacks (CDERR_FINDRESFAILURE). The Explorer-style
// dialog and the flags that ask the dialog to check or confirm names
// (OFN_EXPLORER, OFN_ENABLETEMPLATEHANDLE, OFN_PATHMUSTEXIST,
// OFN_FILEMUSTEXIST, OFN_CREATEPROMPT, OFN_OVERWRITEPROMPT) are not built:
// CDERR_INITIALIZATION, with a line on the standard error. The custom
// filter (lpstrCustomFilter) is neither read nor written.
BOOL GetOpenFileNameW(LPOPENFILENAMEW lpofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW lpofn);
// The code of the calling thread's last file dialog: 0 after success or a
// cancel.
DWORD CommDlgExtendedError(void);

#ifdef __cplusplus
}
#endif
