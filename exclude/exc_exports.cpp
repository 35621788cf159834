// The PJL command constraint interface: its twelve exports and the handle.
//
// An ExcHandle owns one API context (mode 0x100000, renewed by every base),
// the printer handle it was opened with, the slot table and the base and
// change texts. Getters follow one buffer protocol: needed first, then 1
// (nothing written) when the buffer is too small or null while the answer has
// bytes, else the answer copied and 0. The settings INI is only read here;
// context creation reads the stored settings.

#include <cstring>

#include "api.h"
#include "core_process.h"
#include "model/mdl_build.h"
#include "model/mdl_image.h"
#include "option/opt_undo.h"
#include "settings/settings.h"
#include "settings/stg_bidi_query.h"
#include "settings/stg_job_control.h"
#include "settings/stg_user_lists.h"

namespace {

constexpr int32_t kUserCodeBytes = 9;  // the stored user code in the ANSI code page, NUL included

// Copies answer (needed bytes, every NUL counted) by the buffer protocol.
int answer(const char* text, int32_t length, int32_t bufferSize, char* buffer, int32_t* needed) {
    // The length is reported before the tests, so a null buffer can be used to ask for the size.
    // For 12 bytes and a 10-byte buffer, needed is 12, the result 1 and the buffer untouched. An
    // empty answer gives 0 even with a null buffer; only needed tells it from a copied one.
    if (needed != nullptr) *needed = length;
    if (length <= 0) return 0;
    if (bufferSize < length || buffer == nullptr) return 1;
    std::memcpy(buffer, text, static_cast<size_t>(length));
    return 0;
}

// Pointer and length are cleared together, so a repeated call does nothing and the getters then
// see an empty answer.
void free_text(char** text, int32_t* length) {
    if (*text != nullptr) GlobalFree(*text);
    *text = nullptr;
    *length = 0;
}

}  // namespace

void ApiClearExcChange(ExcHandle* h) {
    if (h != nullptr) free_text(&h->changeText, &h->changeLength);
}

// Renews the context on the same printer handle. On -1 h->context is null, which the exports that
// use a context test for. Opening a handle passes 1 for bidiQuery, a renewal through
// ApiResetExcCommands() passes 0.
int ApiResetExcContext(ExcHandle* h, int bidiQuery) {
    if (h->context != nullptr) {
        DriverContext* old = h->context;
        h->context = nullptr;  // never left pointing at a released context
        OptFreeContext(old);
        OptPurgeContextCache(1);
    }
    DriverContext* ctx = OptCreateContext(h->printer, h->printer, nullptr, CTX_MODE_PJL_API);
    if (ctx == nullptr) return -1;
    h->context = ctx;
    StgDecideBidi(ctx, bidiQuery);
    WCHAR code[64] = {};
    if (StgReadJobControlFieldDirect(h->printer, 1, 1, code)) {
        // Ends the text whatever the read left in the last element, before the conversion walks
        // it.
        code[63] = 0;
        char ansi[kUserCodeBytes];
        MdlWideToAnsi(ansi, code, kUserCodeBytes);
        // The trip to the ANSI code page and back leaves the item only what that code page and the
        // nine-byte buffer can hold. A context without the item is still a success.
        WCHAR back[kUserCodeBytes] = {};
        MultiByteToWideChar(CP_ACP, 0, ansi, -1, back, kUserCodeBytes);
        ItemRecord* item = OptFindItem(ctx, ITEM_qdmUserCode);
        if (item != nullptr) OptSetItemText(ctx, item, back);
    }
    return 0;
}

// Empties the slots and both texts, and replaces the context only when recreate is nonzero. The
// slot arrays are tested because a handle whose opening failed midway may lack them.
int ApiResetExcCommands(ExcHandle* h, int recreate) {
    if (h->slotFlags != nullptr) std::memset(h->slotFlags, 0, static_cast<size_t>(h->slotCount));
    if (h->slotValues != nullptr) std::memset(h->slotValues, 0, static_cast<size_t>(h->slotCount) * sizeof(int32_t));
    free_text(&h->changeText, &h->changeLength);
    free_text(&h->baseText, &h->baseLength);
    return recreate ? ApiResetExcContext(h, 0) : 0;
}

// Also takes a partly built handle: ExcGetExclusive() allocates it zeroed, so a member that was
// never acquired is null and is passed over. The context was created on h->printer, so it is
// released before that handle is closed.
QUMA_EXPORT void ExcFreeExclusive(ExcHandle* h) {
    if (h == nullptr) return;
    ApiResetExcCommands(h, 0);
    if (h->slotFlags != nullptr) GlobalFree(h->slotFlags);
    if (h->slotValues != nullptr) GlobalFree(h->slotValues);
    if (h->context != nullptr) {
        OptFreeContext(h->context);
        OptPurgeContextCache(1);
    }
    if (h->printer != nullptr) ClosePrinter(h->printer);  // only a handle this call's open gave
    GlobalFree(h);
}

QUMA_EXPORT ExcHandle* ExcGetExclusive(const char* printerName) {
    WCHAR name[MAX_PATH] = {};
    if (!ApiWidenPrinterName(printerName, name, MAX_PATH)) return nullptr;
    ExcHandle* h = static_cast<ExcHandle*>(GlobalAlloc(GPTR, sizeof(ExcHandle)));
    if (h == nullptr) return nullptr;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name, &printer, nullptr)) goto fail;
    // Stored before the context is made: ApiResetExcContext() opens the context on h->printer, and
    // the fail path closes the printer through the handle.
    h->printer = printer;
    if (ApiResetExcContext(h, 1) != 0) goto fail;
    h->slotCount = PJL_SLOT_COUNT;
    h->slotFlags = static_cast<uint8_t*>(GlobalAlloc(GPTR, PJL_SLOT_COUNT));
    h->slotValues = static_cast<int32_t*>(GlobalAlloc(GPTR, PJL_SLOT_COUNT * sizeof(int32_t)));
    if (h->slotFlags == nullptr || h->slotValues == nullptr) goto fail;
    return h;
fail:
    ExcFreeExclusive(h);
    return nullptr;
}

QUMA_EXPORT int ExcSetCommandBase(ExcHandle* h, const char* text, int32_t* changeLength) {
    if (h == nullptr) return -1;
    if (changeLength != nullptr) *changeLength = 0;
    // The old state goes before the text is looked at, so even a null text (-2) drops the previous
    // base and change and renews the context.
    if (ApiResetExcCommands(h, 1) != 0) return -1;
    if (text == nullptr) return -2;
    char name[PJL_TOKEN_BYTES], value[PJL_TOKEN_BYTES];
    for (const char* p = text;;) {
        // The parser returns the bytes it used, 0 at the end and a negative value on an error.
        // Names without a matching row are passed over. Unlike ExcUpdateCommand(), a base is
        // applied without asking ApiIsPjlUpdateAllowed().
        const int used = ApiParsePjlLine(p, name, value);
        if (used < 0) return -1;
        if (used == 0) break;
        p += used;
        const PjlVarRow* row = ApiFindPjlRow(h, name, PJL_OP_UPDATE | PJL_OP_OPTION_LIST);
        if (row != nullptr) ApiApplyPjlValue(h, row, name, value, 0);
    }
    const size_t length = std::strlen(text) + 1;
    // The check for required variables can run only after the whole text is applied. If it fails,
    // or the text is empty or too long for a 32-bit length, a second full reset takes back the
    // values already applied and no base is stored.
    if (ApiCheckPjlRequired(h) != 0 || text[0] == 0 || length > INT32_MAX) {
        ApiResetExcCommands(h, 1);
        return -2;
    }
    h->baseText = static_cast<char*>(GlobalAlloc(GPTR, length));
    if (h->baseText == nullptr) return -1;
    std::memcpy(h->baseText, text, length);
    // Counts the NUL, as answer() copies exactly this many bytes: a text of 20 characters gives
    // 21.
    h->baseLength = static_cast<int32_t>(length);
    const int result = ApiBuildPjlChange(h, nullptr);
    if (changeLength != nullptr) *changeLength = h->changeLength;
    return result;
}

QUMA_EXPORT int ExcUpdateCommand(ExcHandle* h, const char* line, int32_t* changeLength) {
    if (h == nullptr) return -1;
    // Returns before *changeLength or the pending change is touched.
    if (line == nullptr) return 0;
    if (h->context == nullptr) return -1;  // a failed renewal left no context
    if (changeLength != nullptr) *changeLength = 0;
    // Dropped before the line is parsed, so a line that is malformed, unknown or not allowed also
    // discards a change nobody has read yet.
    ApiClearExcChange(h);
    char name[PJL_TOKEN_BYTES], value[PJL_TOKEN_BYTES];
    if (ApiParsePjlLine(line, name, value) < 0) return -1;
    const PjlVarRow* row = ApiFindPjlRow(h, name, PJL_OP_UPDATE);
    // An unknown or currently disallowed variable is no error: the result is 0 with a change
    // length of 0, and no value is applied.
    if (row == nullptr || !ApiIsPjlUpdateAllowed(h, row)) return 0;
    ApiApplyPjlValue(h, row, name, value, 1);
    const int result = ApiBuildPjlChange(h, line);
    if (changeLength != nullptr) *changeLength = h->changeLength;
    return result;
}

QUMA_EXPORT int ExcGetCommandChange(ExcHandle* h, int32_t bufferSize, char* buffer, int32_t* needed) {
    if (h == nullptr) return -1;
    const int rc = answer(h->changeText, h->changeLength, bufferSize, buffer, needed);
    // Result 1 keeps the text, so a caller can ask for the length, allocate and call again. After
    // the copy the next call reports a length of 0.
    if (rc == 0) ApiClearExcChange(h);  // read once
    return rc;
}

QUMA_EXPORT int ExcGetCommandBase(ExcHandle* h, int32_t bufferSize, char* buffer, int32_t* needed) {
    if (h == nullptr) return -1;
    // Unlike the change text, the base survives being read and stays until the next reset.
    return answer(h->baseText, h->baseLength, bufferSize, buffer, needed);
}

QUMA_EXPORT int ExcGetCommandValue(ExcHandle* h, const char* name, int32_t checkAllowed, int32_t bufferSize,
                                   char* buffer, int32_t* needed) {
    if (h == nullptr || h->context == nullptr) return -1;
    if (needed != nullptr) *needed = 0;
    const PjlVarRow* row = ApiFindPjlRow(h, name, PJL_OP_UPDATE);
    // *needed is already 0, so an unknown or disallowed name reads as an empty answer and not as
    // an error. With checkAllowed 0 the test is left out.
    if (row == nullptr || (checkAllowed && !ApiIsPjlUpdateAllowed(h, row))) return 0;
    if (row->valueType != PJL_TYPE_CHOICE && row->valueType != PJL_TYPE_BOOLEAN && row->valueType != PJL_TYPE_NUMBER)
        return 0;
    PjlTextBuffer list{};
    if (!PjlTextInit(&list)) return -1;
    int rc = ApiListPjlValues(h, row, name, checkAllowed, &list) != 0 ? -1 : 0;
    // An empty list leaves the result at 0 and *needed at 0; a listing that failed never reaches
    // the caller's buffer.
    if (rc == 0 && list.length > 0) rc = answer(list.text, list.length, bufferSize, buffer, needed);
    PjlTextFree(&list);
    return rc;
}

QUMA_EXPORT int ExcGetPrinterOption(ExcHandle* h, const char* name, int32_t bufferSize, char* buffer, int32_t* needed) {
    if (h == nullptr || h->context == nullptr) return -1;
    if (needed != nullptr) *needed = 0;
    const PjlVarRow* row = ApiFindPjlRow(h, name, PJL_OP_OPTION_LIST);
    int32_t count = 0;
    const PjlValueRow* rows = ApiPjlRows(row, &count);
    if (rows == nullptr) return 0;
    PjlTextBuffer list{};
    if (!PjlTextInit(&list)) return -1;
    // Builds NUL-ended texts closed by one more NUL: the values A4 and A3 give 3 + 3 + 1 = 7
    // bytes. When no value is offered, the closing NUL is left out too and the answer is empty.
    for (int32_t i = 0; i < count; ++i)
        if (ApiIsPjlValueOffered(h->context, row, &rows[i])) {
            PjlTextAppend(&list, rows[i].text);
            PjlTextAppendByte(&list, 0);
        }
    int rc = 0;
    // The appends record a failure in the buffer, so one test after the loop covers them.
    if (list.failed) rc = -1;
    else if (list.length > 0 && PjlTextAppendByte(&list, 0) == 0) rc = answer(list.text, list.length, bufferSize, buffer, needed);
    PjlTextFree(&list);
    return rc;
}

QUMA_EXPORT int ExcGetPrinterValue(ExcHandle* h, const char* name, int32_t bufferSize, char* buffer, int32_t* needed) {
    if (h == nullptr || h->context == nullptr) return -1;
    if (needed != nullptr) *needed = 0;
    const PjlVarRow* row = ApiFindPjlRow(h, name, PJL_OP_VALUE_QUERY);
    if (row == nullptr) return 0;
    return ApiGetPjlPrinterValue(h->context, row, bufferSize, buffer, needed);
}

QUMA_EXPORT int ExcGetIniFileName(const char* printerName, int32_t bufferSize, char* buffer, int32_t* needed) {
    WCHAR name[MAX_PATH] = {};
    if (!ApiWidenPrinterName(printerName, name, MAX_PATH)) return -1;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name, &printer, nullptr)) return -1;
    WCHAR path[MAX_PATH] = {};
    // The printer handle is needed only for this test and for building the path, so it is closed
    // on both ways out before the text is converted.
    const int kind = StgIsTerminalServer(printer) ? 1 : 0;
    if (!OptBuildIniFileName(path, nullptr, kind, printer)) {
        ClosePrinter(printer);
        return -1;
    }
    ClosePrinter(printer);
    char ansi[MAX_PATH + 1] = {};
    // An empty path skips the conversion and becomes an empty answer, while a path that does not
    // fit in MAX_PATH bytes is an error.
    if (path[0] != 0 && WideCharToMultiByte(GetACP(), 0, path, -1, ansi, MAX_PATH, nullptr, nullptr) <= 0) return -1;
    const int32_t length = ansi[0] != 0 ? static_cast<int32_t>(std::strlen(ansi)) + 1 : 0;
    return answer(ansi, length, bufferSize, buffer, needed);
}

QUMA_EXPORT int ExcGetDriverDevmode(const char* printerName, int32_t flags, int32_t bufferSize, QumaDevmodeA* buffer,
                                    int32_t* needed) {
    // The private part has the same size in both forms, so the ANSI size is the wide driver size
    // less the difference of the two public parts.
    const int32_t size = static_cast<int32_t>(OptGetDevmodeSize()) - (QUMA_DEVMODEW_SIZE - QUMA_DEVMODEA_SIZE);
    if (needed != nullptr) *needed = size;
    // Tested before the flags and the printer name, so a call with a null buffer gets the size in
    // *needed and 1 whatever the other arguments are.
    if (bufferSize < size || buffer == nullptr) return 1;
    if (flags != API_DEVMODE_PRINTER_DEFAULTS) return -1;
    WCHAR name[MAX_PATH] = {};
    if (!ApiWidenPrinterName(printerName, name, MAX_PATH)) return -1;
    uint8_t* wide = static_cast<uint8_t*>(GlobalAlloc(GPTR, OptGetDevmodeSize()));
    if (wide == nullptr) return -1;
    HANDLE printer = nullptr;
    DriverContext* ctx = nullptr;
    // Stays -1 unless each step succeeds; failures from here on run into the shared cleanup, which
    // frees the context before closing its printer.
    int rc = -1;
    if (OpenPrinterW(name, &printer, nullptr)) {
        ctx = OptCreateContext(printer, printer, nullptr, CTX_MODE_PJL_API);
        // The printer's defaults over its stored device configuration, as the
        // printer-defaults operation of the driver information interface
        // gives them (without a query of the printer).
        if (ctx != nullptr && ApiFillDevmode(ctx, API_DEVMODE_PRINTER_DEFAULTS, wide) > 0)
            rc = ApiWideToAnsiDevmode(reinterpret_cast<const DEVMODEW*>(wide), printerName, buffer) ? 0 : -1;
    }
    if (ctx != nullptr) {
        OptFreeContext(ctx);
        OptPurgeContextCache(1);
    }
    GlobalFree(wide);
    if (printer != nullptr) ClosePrinter(printer);
    return rc;
}

BOOL ApiWideToAnsiDevmode(const DEVMODEW* wide, const char* printerName, QumaDevmodeA* out) {
    // Offsets of the wide record: dmSpecVersion 64, dmFormName 102, dmLogPixels 166.
    constexpr size_t kWideSpecAt = offsetof(DEVMODEW, dmSpecVersion);
    constexpr size_t kWideFormAt = offsetof(DEVMODEW, dmFormName);
    constexpr size_t kWideLogPixelsAt = offsetof(DEVMODEW, dmLogPixels);
    static_assert(kWideSpecAt == 64 && kWideFormAt == 102 && kWideLogPixelsAt == 166, "DEVMODEW offsets");
    static_assert(kWideFormAt - kWideSpecAt == offsetof(QumaDevmodeA, dmFormName) - offsetof(QumaDevmodeA, dmSpecVersion),
                  "the block before the form name");
    // Both records are read and written byte-wise: the caller's may lie at
    // any address.
    if (wide == nullptr || out == nullptr) return FALSE;
    const uint8_t* w = reinterpret_cast<const uint8_t*>(wide);
    uint8_t* a = reinterpret_cast<uint8_t*>(out);
    WORD wideSize = 0, extra = 0;
    std::memcpy(&wideSize, w + offsetof(DEVMODEW, dmSize), sizeof wideSize);
    std::memcpy(&extra, w + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
    // Other layouts are refused before out is touched, because the offsets and the tail length
    // below hold only for these two sizes.
    if (wideSize != QUMA_DEVMODEW_SIZE || extra != QUMA_PRIVATE_DEVMODE_SIZE) return FALSE;
    // Zeroes the record so that short names end in NULs. The two records must not overlap, as wide
    // is still to be read.
    std::memset(a, 0, QUMA_DRIVER_DEVMODEA_SIZE);
    // Moves the 102 - 64 = 38 bytes up to the form name as one block, since they hold no text.
    // dmSize lies inside it and arrives with the wide size, so the ANSI size has to be written
    // afterwards.
    std::memcpy(a + offsetof(QumaDevmodeA, dmSpecVersion), w + kWideSpecAt, kWideFormAt - kWideSpecAt);
    const uint16_t size = QUMA_DEVMODEA_SIZE;
    std::memcpy(a + offsetof(QumaDevmodeA, dmSize), &size, sizeof size);
    // The extra element stays zero, so a form name that fills its whole field still ends in a NUL.
    WCHAR form[CCHFORMNAME + 1] = {};
    std::memcpy(form, w + kWideFormAt, CCHFORMNAME * sizeof(WCHAR));
    constexpr uint32_t kFormBytes = sizeof(QumaDevmodeA::dmFormName);
    ApiWideToAnsiSlot(reinterpret_cast<char*>(a + offsetof(QumaDevmodeA, dmFormName)), kFormBytes, form);
    // Runs from dmLogPixels through the end of the private part: the ANSI total less the offset of
    // dmLogPixels.
    const size_t tail = static_cast<size_t>(size) + extra - offsetof(QumaDevmodeA, dmLogPixels);
    std::memcpy(a + offsetof(QumaDevmodeA, dmLogPixels), w + kWideLogPixelsAt, tail);
    // At most kNameBytes - 1 bytes are copied, which leaves the last zero as the NUL. The name
    // comes from the caller, not from the wide record; null leaves it empty.
    constexpr size_t kNameBytes = sizeof(QumaDevmodeA::dmDeviceName);
    if (printerName != nullptr)
        std::memcpy(a + offsetof(QumaDevmodeA, dmDeviceName), printerName, strnlen(printerName, kNameBytes - 1));
    return TRUE;
}

// ---------------------------------------------------------------- stamps

namespace {

// Appends a command text, without a double quote at the end (atEnd) or at the start.
void append_trimmed(PjlTextBuffer* buf, const char* text, bool atEnd) {
    if (text == nullptr) return;
    size_t n = std::strlen(text);
    // Takes off a single quote on the side that faces the value: a prefix ending in =" then ends
    // in =, and a suffix loses its opening quote.
    if (atEnd && n > 0 && text[n - 1] == '"') --n;
    if (!atEnd && n > 0 && text[0] == '"') {
        ++text;
        --n;
    }
    PjlTextAppendBytes(buf, text, n);
}

// The lines of the loaded stamp for kind (0 text, 1 image), then a NUL when it wrote any.
int list_watermark_pjl(PjlTextBuffer* buf, DriverContext* ctx, uint32_t kind) {
    const WatermarkPjlField* rows = OptGetWatermarkPjlFields();
    const int32_t count = OptGetWatermarkPjlFieldCount();
    const int32_t start = buf->length;
    for (int32_t i = 0; i < count; ++i) {
        const WatermarkPjlField& f = rows[i];
        // A row counts when its mask equals the wanted kind or has one of the upper four bits set,
        // which admits it for either kind.
        if (f.kindMask != kind && (f.kindMask & 0xF0) == 0) continue;
        bool wrote = false;
        if (f.valueType == WATERMARK_TYPE_NAMES) {
            // For this type the field is an index into the name table: that entry is the
            // variable's name and the next one its value.
            const char* name = OptGetWatermarkPjlName(static_cast<int32_t>(f.itemOrName));
            const char* value = OptGetWatermarkPjlName(static_cast<int32_t>(f.itemOrName) + 1);
            if (name == nullptr || value == nullptr) continue;
            PjlTextAppendLine(buf, name, value);
            wrote = true;
        } else {
            const ModelNode* node = ApiFindModelNodeForItem(ctx, f.itemOrName, 0);
            if (node == nullptr) continue;
            const int32_t mark = buf->length;
            const uint8_t* cmds = MdlReadRef(node, MDL_NODE_COMMANDS);
            const char* prefix = cmds != nullptr ? reinterpret_cast<const char*>(MdlReadRef(cmds, MDL_CMDS_PREFIX)) : nullptr;
            const char* suffix = cmds != nullptr ? reinterpret_cast<const char*>(MdlReadRef(cmds, MDL_CMDS_SUFFIX)) : nullptr;
            append_trimmed(buf, prefix, true);
            char text[1300];
            const int32_t n = ApiFormatNodeValue(ctx, node, OptGetItemUiValueById(ctx, static_cast<uint16_t>(f.itemOrName), nullptr),
                                                 f.valueType, sizeof text, text);
            if (n <= 0 || n > static_cast<int32_t>(sizeof text)) {
                // Cutting back to mark removes the prefix as well, so no half line remains. The
                // row counts as not written, so the rows after it are not skipped.
                buf->length = mark;  // take back what the row appended
                if (buf->text != nullptr) buf->text[mark] = 0;
                continue;
            }
            PjlTextAppend(buf, text);
            append_trimmed(buf, suffix, false);
            wrote = true;
        }
        // A written row replaces the skipCount rows after it: with i = 4 and a count of 2, i
        // becomes 6 and the loop goes on with row 7. The page row skips nothing while its item is
        // not 0.
        if (wrote && f.skipCount > 0 &&
            !(f.itemOrName == ITEM_wdmWmPage && OptGetItemValue(ctx, ITEM_wdmWmPage, nullptr) != 0))
            i += static_cast<int32_t>(f.skipCount);
    }
    // A stamp that wrote no line adds no NUL, since an empty entry would look like the end of the
    // list.
    if (buf->length > start) PjlTextAppendByte(buf, 0);
    return buf->failed ? -1 : 0;
}

}  // namespace

QUMA_EXPORT int ExcGetWaterMarkList(ExcHandle* h, int32_t kind, int32_t bufferSize, char* buffer, int32_t* needed) {
    if (h == nullptr || h->context == nullptr) return -1;
    DriverContext* ctx = h->context;
    // Zeroed because PjlTextFree() below runs even when an allocation failed and PjlTextInit() was
    // not called.
    PjlTextBuffer list{};
    uint8_t* devmode = static_cast<uint8_t*>(GlobalAlloc(GPTR, OptGetDevmodeSize()));
    uint8_t* work = static_cast<uint8_t*>(GlobalAlloc(GPTR, OptGetSection3Size()));
    int rc = -1;
    if (devmode != nullptr && work != nullptr && PjlTextInit(&list)) {
        // The stamps are loaded into the context one by one; the device mode
        // and the working values (the stamp items) are put back afterwards.
        std::memcpy(devmode, OptGetValueBlock(ctx), OptGetDevmodeSize());
        std::memcpy(work, OptGetSection3(ctx), OptGetSection3Size());
        const uint32_t wanted = kind == 0 ? WATERMARK_KIND_TEXT : WATERMARK_KIND_IMAGE;  // any other kind lists images
        rc = 0;
        const int32_t stamps = StgGetStampCount(ctx);
        // A failed listing ends the loop but does not return, so the two copies below put the
        // context's values back in that case too.
        for (int32_t i = 0; i < stamps && rc == 0; ++i) {
            // The load's answer is not looked at: a stamp the printer
            // interface saved lacks the stamp pattern items, so its load
            // answers 0 although every item of the stamp was read.
            StgLoadStamp(ctx, static_cast<uint32_t>(i));
            const int64_t k = OptGetItemValue(ctx, ITEM_qdmWmKind, nullptr);
            // k is the kind stored with the stamp, 1 for text and 2 for image; a stamp with
            // another value is not listed.
            if ((k == 1 && wanted == WATERMARK_KIND_TEXT) || (k == 2 && wanted == WATERMARK_KIND_IMAGE))
                rc = list_watermark_pjl(&list, ctx, wanted);
        }
        std::memcpy(OptGetValueBlock(ctx), devmode, OptGetDevmodeSize());
        std::memcpy(OptGetSection3(ctx), work, OptGetSection3Size());
        if (needed != nullptr) *needed = 0;
        // Each stamp ended with its own NUL and one more closes the list: stamps with 40 and 50
        // bytes of lines give 41 + 51 + 1 = 93 bytes.
        if (rc == 0 && list.length > 0 && PjlTextAppendByte(&list, 0) == 0)
            rc = answer(list.text, list.length, bufferSize, buffer, needed);
        else if (list.failed)
            rc = -1;
    }
    PjlTextFree(&list);
    if (devmode != nullptr) GlobalFree(devmode);
    if (work != nullptr) GlobalFree(work);
    return rc;
}
