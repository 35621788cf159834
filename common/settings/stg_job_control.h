// The job-control binding: the maker's job-control module of the driver
// directory (JOB_CONTROL_MODULE_NAME), its interface table, one connection per
// printer, and the transfer of the job fields (user code, owner, document
// name, passwords, fax number and line, authentication) between the module
// and the option items of a context.
//
// The module is outside input: both exports are looked up before use, every
// slot of its interface is checked before it is called, a size it answers is
// bounded (JOB_VALUE_MAX_BYTES) and every text it hands back is cut to the
// destination with a terminator in its last character.
//
// State: one JobControlModule per context (StgGetJobControlModule), used by
// the context's one thread. The records are kept in a table of this copy of
// the core beside the contexts (the work area has no slot for them), so a
// context's owner calls StgReleaseJobControl before the context is freed.
// The direct read keeps all its state in the call. No settings lock is taken.
#pragma once

#include <cstddef>
#include <cstdint>

#include "option/opt_context.h"
#include "windef.h"

// The module file in the driver directory and its two exports.
inline constexpr WCHAR JOB_CONTROL_MODULE_NAME[] = TEXT("VOVAZ64.DLL");
inline constexpr char JOB_CONTROL_GET_INTERFACE_EXPORT[] = "PWGetInterface";
inline constexpr char JOB_CONTROL_DISPOSE_INTERFACE_EXPORT[] = "PWDisposeInterface";

// The interface version this binding offers (the only one).
constexpr uint16_t JOB_CONTROL_VERSION = 517;

// Results of the module and of this binding: 0 is success. JOB_RESULT_SIZE_ONLY
// is the module's "only the size was given back" of get value, and this
// binding's answer for a field number it does not handle.
constexpr DWORD JOB_RESULT_SIZE_ONLY = 0x20000001;
// The module's answer of the direct read's size query that means "no value".
constexpr DWORD JOB_RESULT_NO_VALUE = 13;

// Value types of get value and set value.
constexpr DWORD JOB_VALUE_TEXT = 1;    // UTF-16 text with its terminator
constexpr DWORD JOB_VALUE_NUMBER = 4;  // a 4-byte number

// Property 9 of the module (read by StgReadJobControlFlags) and its bit that
// keeps the authentication user name and password (fields 9 and 10) from
// being sent.
constexpr DWORD JOB_PROPERTY_FLAGS = 9;
constexpr DWORD JOB_FLAG_KEEP_CREDENTIALS = 0x100;

// Flag bit 0 of query field: the module has the field.
constexpr DWORD JOB_FIELD_AVAILABLE = 0x1;

// The largest value this binding takes from the module, in bytes; a larger
// size answers ERROR_INVALID_DATA.
constexpr DWORD JOB_VALUE_MAX_BYTES = 0x10000;

// Field numbers and their bits in a field mask (one row each in the field
// table of stg_job_control.cpp, processed in that table's order).
enum JobField : uint32_t {
    JOB_FIELD_USER_CODE = 1,          // 0x1     qdmUserCode
    JOB_FIELD_OWNER_NAME = 2,         // 0x2     qdmOwnerName
    JOB_FIELD_JOB_PASSWORD = 3,       // 0x4     qdmJOBPassword
    JOB_FIELD_USER_ID = 4,            // 0x8     qdmUserID
    JOB_FIELD_DOCUMENT_NAME = 5,      // 0x10    qdmDocumentName
    JOB_FIELD_TEL_NO = 6,             // 0x20    qdmTelNo
    JOB_FIELD_TEL_LINE = 7,           // 0x40    qdmTelLine (a number sent as decimal text)
    JOB_FIELD_STORED_PASSWORD = 8,    // 0x80    qdmStoredPassword
    JOB_FIELD_AUTH_USER_NAME = 9,     // 0x800   wdmAuthenticationUserName
    JOB_FIELD_AUTH_PASSWORD = 10,     // 0x1000  wdmAuthenticationPassword
    JOB_FIELD_AUTH_NETWORK_KEY = 11,  // 0x2000  wdmAuthenticationNetworkKey
    JOB_FIELD_PRINTER_LANGUAGE = 256, // 0x100   written only: "QUMA"
    JOB_FIELD_DRIVER_VERSION = 257,   // 0x200   written only: wdmDriverVersion (module event 57 may adjust it)
    JOB_FIELD_UI_LANGUAGE = 258,      // 0x400   written only: the Windows language id of qdmLanguageID
};
constexpr uint32_t JOB_FIELD_MASK_ALL = 0x3FFF;

// Operations of StgJobControlDispatch.
enum JobControlOperation : uint32_t {
    JOB_OP_READ = 0x100,              // read the mask's fields into their items (connection open)
    JOB_OP_WRITE = 0x200,             // write the mask's fields from their items (connection open)
    JOB_OP_CLEAR = 0x400,             // clear the mask's items and write the cleared fields (connection open)
    JOB_OP_OPEN = 0x10004,            // load and open; both stay
    JOB_OP_OPEN_READ_ALL = 0x10010,   // load, open, read all fields, clear 716/719; the connection stays
    JOB_OP_CLOSE = 0x20008,           // close and unload
    JOB_OP_CLOSE_2 = 0x20020,         // the same
    JOB_OP_RESET_USER_CODE = 0x30001, // items 716 and 719 := 0
    JOB_OP_READ_ONCE = 0x30040,       // load, open, read, close, unload, clear 716/719
    JOB_OP_WRITE_ONCE = 0x30080,      // load, open, write, close, unload
};

// The module's interface table (the module's side of the contract; every
// result is 32-bit, 0 = success). Slots 4 and 5 belong to the printer
// interface library and are never called here. Layout: nine pointers.
struct JobControlInterface {
    // (printer name, out connection handle)
    DWORD (*pfnOpen)(const WCHAR* printerName, uint64_t* outConnection);
    // (connection)
    DWORD (*pfnClose)(uint64_t connection);
    // (connection, field, value type, buffer or null, buffer bytes, out needed
    // bytes) -> 0, JOB_RESULT_SIZE_ONLY when only the size was given, or an error
    DWORD (*pfnGetValue)(uint64_t connection, DWORD field, DWORD valueType, void* buffer, DWORD cbBuffer,
                         DWORD* cbNeeded);
    // (connection, field, value type, value, value bytes)
    DWORD (*pfnSetValue)(uint64_t connection, DWORD field, DWORD valueType, const void* value, DWORD cbValue);
    void* pfnInterface4;  // printer interface library only
    void* pfnInterface5;  // printer interface library only
    // (connection, two mode values)
    DWORD (*pfnSetMode)(uint64_t connection, DWORD mode1, DWORD mode2);
    // (connection, property id, value type, value bytes, out value, buffer
    // bytes, out returned bytes)
    DWORD (*pfnGetProperty)(uint64_t connection, DWORD propertyId, DWORD valueType, DWORD cbValue, void* value,
                            DWORD cbBuffer, DWORD* cbReturned);
    // (connection, field, out flags): JOB_FIELD_AVAILABLE
    DWORD (*pfnQueryField)(uint64_t connection, DWORD field, DWORD* outFlags);
};
static_assert(sizeof(JobControlInterface) == 9 * sizeof(void*));
static_assert(offsetof(JobControlInterface, pfnGetValue) == 16);
static_assert(offsetof(JobControlInterface, pfnSetMode) == 48);
static_assert(offsetof(JobControlInterface, pfnGetProperty) == 56);
static_assert(offsetof(JobControlInterface, pfnQueryField) == 64);

// The two exports: get-interface (version, out interface) -> 0 on success;
// dispose-interface (interface).
typedef DWORD (*JobGetInterfaceFn)(DWORD version, JobControlInterface** outInterface);
typedef DWORD (*JobDisposeInterfaceFn)(JobControlInterface* iface);

// A context's binding: unloaded (module null), loaded (module and interface,
// no connection) or open (connection non-zero).
struct JobControlModule {
    HMODULE module;                         // the loaded module, or null
    uint64_t connection;                    // the printer's open connection, 0 when none
    JobGetInterfaceFn pfnGetInterface;      // export PWGetInterface
    JobDisposeInterfaceFn pfnDisposeInterface;  // export PWDisposeInterface
    JobControlInterface* iface;             // what get-interface handed out
    uint16_t version;                       // the version asked for last
};

// The context's record (made zeroed on first use), or null for a null
// context or when memory runs out.
JobControlModule* StgGetJobControlModule(const DriverContext* ctx);
// Closes the context's connection, unloads its module and forgets its
// record. Call it before the context is freed. Answers 1 (also when the
// context had no record).
BOOL StgReleaseJobControl(const DriverContext* ctx);
// Process detach, after the parked contexts are freed: the record table gives
// its memory back when it holds no record (the table itself is never
// destroyed, so a purge at process exit may still use it).
void StgReleaseJobControlTable();

// Loads JOB_CONTROL_MODULE_NAME of the context's driver directory, looks up
// both exports and asks for the interface version by version. Answers 0 (a
// record already loaded with an interface answers 0 at once), else the
// loader's error, ERROR_PROC_NOT_FOUND for a missing export, the module's
// last refusal, or ERROR_NOT_SUPPORTED for an interface handed out as null;
// on failure the record is unloaded again.
DWORD StgLoadJobControlModule(JobControlModule* rec, DriverContext* ctx);
// Disposes of the interface (when both exports and an interface are held)
// and frees the module. Does not close a connection. Answers 0.
DWORD StgUnloadJobControlModule(JobControlModule* rec, DriverContext* ctx);
// Opens the context's printer on the loaded module. 0 when a connection is
// already open; ERROR_INVALID_HANDLE without a loaded interface; else open's
// result (a refusal or a zero handle leaves no connection).
DWORD StgOpenJobControlConnection(DriverContext* ctx);
// Closes the connection and forgets it; answers close's result, or 0
// without a connection.
DWORD StgCloseJobControlConnection(DriverContext* ctx);

// One field from the module into its item. Without a connection 0; a field
// outside 1-11 JOB_RESULT_SIZE_ONLY. A field the module reports unavailable
// answers 0 and reads nothing; an empty text leaves the item unchanged; the
// text is cut to the item's width; field 7 takes a decimal number that fits
// the item (anything else leaves it unchanged). Answers the module's result
// otherwise.
DWORD StgReadJobField(DriverContext* ctx, uint32_t field);
// One field from its item to the module. mode JOB_OP_CLEAR first clears the
// item (field 7: the model's default of its feature). Without a connection
// 0; a field outside the table JOB_RESULT_SIZE_ONLY; fields 9 and 10 are not
// sent (answer 0) when property 9 has JOB_FLAG_KEEP_CREDENTIALS. Answers set
// value's result.
DWORD StgWriteJobField(DriverContext* ctx, uint32_t field, uint32_t mode);

// Runs an operation (JobControlOperation) on the fields of the mask. Answers
// 0, or the error of a failing load or open (see the operation list; the
// results of single fields are not combined). Unknown operations answer 0.
DWORD StgJobControlDispatch(DriverContext* ctx, uint32_t operation, uint32_t fieldMask);
// JOB_OP_READ_ONCE and JOB_OP_WRITE_ONCE: what the application interfaces call.
DWORD StgReadJobFields(DriverContext* ctx, uint32_t fieldMask);
DWORD StgWriteJobFields(DriverContext* ctx, uint32_t fieldMask);

// The size in bytes of the direct read's destination for a field: 34 for
// fields 2 and 5, 130 for 6, 18 for 1, 3, 4, 7 and 8, 258/386/66 for 9/10/11,
// 2 for any other field.
DWORD StgJobFieldDirectSize(uint32_t field);
// Reads one field of a printer without a context: loads the module of the
// printer's driver directory, opens the printer by its name, reads the value
// of valueType into destination (StgJobFieldDirectSize(field) bytes; a text
// is cut there with a terminator in its last character), closes and unloads.
// Answers 1 when a value was read; 0 with the destination untouched when
// anything fails or the module has no value (any result of the size query
// other than 0 and JOB_RESULT_SIZE_ONLY counts as no value).
BOOL StgReadJobControlFieldDirect(HANDLE printer, uint32_t field, DWORD valueType, void* destination);
// = StgGetPrinterInfo: a GlobalAlloc block of that level, or null.
BYTE* StgGetPrinterInfoJob(HANDLE printer, DWORD level);
