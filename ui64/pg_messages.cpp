// The page engine's message boxes and wait dialog: texts from the UI
// resource module, the printer name as caption.
//
// The message string of a box is outside input (a resource module): its
// fields are filled by fill_fields, which reads only the arguments the
// request holds, into a text that grows as needed. Nothing here is kept
// between calls.

#include <string>

#include "prn.h"

namespace {

// Longest resource string taken for a body or caption, in characters.
constexpr int32_t kMessageCch = 1025;
constexpr int32_t kCaptionCch = 262;
constexpr uint16_t kMaxNumbers = 8;
// Ends the current line and leaves one empty line between the parts of a body.
const WCHAR kBreak[] = TEXT("\r\n\r\n");

// The buffer starts as all zeros, so a load that writes nothing gives an empty text. The cut at
// the first terminator drops the unused tail, which would otherwise end up inside the joined body.
std::basic_string<WCHAR> load_string(DriverContext* ctx, uint16_t id, int32_t cch) {
    std::basic_string<WCHAR> text(static_cast<size_t>(cch), TEXT('\0'));
    StgLoadUiString(ctx, id, text.data(), cch, TRUE);
    text.resize(static_cast<size_t>(lstrlenW(text.data())));
    return text;
}

// Digits come out lowest first and are then popped in reverse: 300 in hex gives 12, 2, 1 and
// prints as "12c". The loop runs once before its test, so 0 prints as "0". A 32-bit value needs at
// most 10 digits, so 16 places suffice.
void append_number(std::basic_string<WCHAR>* out, uint32_t value, bool hex, bool upper) {
    WCHAR digits[16];
    int n = 0;
    const uint32_t base = hex ? 16 : 10;
    do {
        uint32_t d = value % base;
        digits[n++] = static_cast<WCHAR>(d < 10 ? TEXT('0') + d : (upper ? TEXT('A') : TEXT('a')) + (d - 10));
        value /= base;
    } while (value != 0 && n < 16);
    while (n > 0) out->push_back(digits[--n]);
}

// The message string with its fields filled from the request's argument.
std::basic_string<WCHAR> fill_fields(const std::basic_string<WCHAR>& format, const MessageBoxRequest& r) {
    std::basic_string<WCHAR> out;
    // Zeroed so that a field beyond the given count prints 0.
    uint16_t numbers[kMaxNumbers] = {};
    if (r.argumentKind == MSG_ARG_NUMBERS && r.argument != nullptr) {
        // A count above the table's size takes the first number only.
        const uint16_t count = r.numberCount <= kMaxNumbers ? r.numberCount : 1;
        const auto* given = static_cast<const uint16_t*>(r.argument);
        for (uint16_t i = 0; i < count; ++i) numbers[i] = given[i];
    }
    // Stays empty for a number request, so that "%s" there adds nothing instead of reading the
    // number array as characters.
    const WCHAR* text = r.argumentKind == MSG_ARG_TEXT && r.argument != nullptr
                            ? static_cast<const WCHAR*>(r.argument)
                            : TEXT("");
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != TEXT('%')) {
            out.push_back(format[i]);
            continue;
        }
        // %[flags][width][h|l]type: flags and width are read over and dropped.
        size_t j = i + 1;
        // With "%04x" and the value 10 the result is "a", without padding. The "l" skipped below
        // widens nothing, since the numbers given are 16 bits each.
        while (j < format.size() && (format[j] == TEXT('-') || format[j] == TEXT('0') || format[j] == TEXT('#') ||
                                     (format[j] >= TEXT('1') && format[j] <= TEXT('9'))))
            ++j;
        while (j < format.size() && (format[j] == TEXT('h') || format[j] == TEXT('l'))) ++j;
        // The string ended inside a field, so the rest is kept from its percent sign on: "50%"
        // stays "50%".
        if (j >= format.size()) {
            out.append(format, i, std::basic_string<WCHAR>::npos);
            break;
        }
        const WCHAR type = format[j];
        if (type == TEXT('%')) {
            out.push_back(TEXT('%'));
        } else if (type == TEXT('s') || type == TEXT('S')) {
            // The inserted text is not scanned again, so a percent sign in it is plain text and
            // takes no number.
            out.append(text);
        } else if (type == TEXT('u') || type == TEXT('d') || type == TEXT('i') || type == TEXT('x') || type == TEXT('X')) {
            uint16_t value = next < kMaxNumbers ? numbers[next] : 0;
            ++next;
            append_number(&out, value, type == TEXT('x') || type == TEXT('X'), type == TEXT('X'));
        } else {
            out.append(format, i, j - i + 1);  // not a field of ours: kept as written
        }
        // Moves to the type character; the loop's own step then passes it.
        i = j;
    }
    return out;
}

// A null text leaves the request without an argument, so the string is shown unfilled and even
// "%%" stays doubled.
int box(DriverContext* ctx, HWND owner, uint16_t stringId, uint16_t icon, uint16_t buttons, const WCHAR* text) {
    MessageBoxRequest r{};
    r.messageId = stringId;
    r.icon = icon;
    r.buttons = buttons;
    r.argumentKind = MSG_ARG_TEXT;
    r.argument = text;
    return PgShowFormattedMessage(ctx, &r, owner != nullptr ? owner : GetActiveWindow());
}

}  // namespace

int PgShowFormattedMessage(DriverContext* ctx, const MessageBoxRequest* request, HWND owner) {
    if (request == nullptr) return 0;
    const MessageBoxRequest& r = *request;
    // The kind matters only with an argument, so the wrappers may pass the text kind with a null
    // one. The answer 0 is no button's id, and MessageBoxW also gives it on failure.
    if (r.argument != nullptr && r.argumentKind != MSG_ARG_TEXT && r.argumentKind != MSG_ARG_NUMBERS) return 0;
    if (r.argument != nullptr && r.argumentKind == MSG_ARG_NUMBERS && r.numberCount == 0) return 0;
    std::basic_string<WCHAR> caption;
    if (r.captionId != 0) {
        caption = load_string(ctx, r.captionId, kCaptionCch);
    } else {
        const WCHAR* name = OptGetPrinterName(ctx);
        // A string must not be assigned from a null pointer, hence the empty caption.
        caption = name != nullptr ? name : TEXT("");
    }
    std::basic_string<WCHAR> body;
    if (r.prefix != nullptr) {
        body += r.prefix;
        body += kBreak;
    }
    std::basic_string<WCHAR> message = load_string(ctx, r.messageId, kMessageCch);
    body += r.argument != nullptr ? fill_fields(message, r) : message;
    if (r.suffix != nullptr) {
        body += kBreak;
        body += r.suffix;
        body += kBreak;
    }
    // Buttons and icon use separate bits, so they combine: MB_OKCANCEL (0x1) with MB_ICONWARNING
    // (0x30) gives 0x31.
    return MessageBoxW(owner, body.c_str(), caption.c_str(), static_cast<UINT>(r.buttons) | r.icon);
}

int PgShowWarning(DriverContext* ctx, HWND owner, uint16_t stringId) {
    return box(ctx, owner, stringId, MB_ICONWARNING, MB_OK, nullptr);
}

// Compare the answer with IDOK: IDCANCEL is non-zero too, so a plain truth test would take a
// cancel for consent.
int PgAskOkCancel(DriverContext* ctx, HWND owner, uint16_t stringId) {
    return box(ctx, owner, stringId, MB_ICONWARNING, MB_OKCANCEL, nullptr);
}

int PgShowWarningButtons(DriverContext* ctx, HWND owner, uint16_t stringId, uint16_t buttons) {
    return box(ctx, owner, stringId, MB_ICONWARNING, buttons, nullptr);
}

int PgShowWarningWithText(DriverContext* ctx, HWND owner, uint16_t stringId, const WCHAR* text) {
    return box(ctx, owner, stringId, MB_ICONWARNING, MB_OK, text);
}

int PgShowMessage(DriverContext* ctx, HWND owner, uint16_t stringId, uint16_t icon, uint16_t buttons) {
    return box(ctx, owner, stringId, icon, buttons, nullptr);
}

// The dialog is modeless and stays open after the return, so the caller must pass the window to
// PgCloseWaitDialog.
HWND PgOpenWaitDialog(DriverContext* ctx, uint16_t stringId) {
    HWND window = CreateDialogParamW(StgGetUiResourceModule(ctx), MAKEINTRESOURCEW(WAIT_DIALOG_TEMPLATE),
                                     GetActiveWindow(), nullptr, 0);
    if (window == nullptr) return nullptr;
    const WCHAR* name = OptGetPrinterName(ctx);
    SetWindowTextW(window, name != nullptr ? name : TEXT(""));
    // This borrows the context's shared text buffer and overwrites what it held. Without a work
    // area the dialog still opens, with its text control left as the template has it.
    WCHAR* text = ctx != nullptr && ctx->work != nullptr ? ctx->work->textBuffer : nullptr;
    if (text != nullptr) {
        StgLoadUiString(ctx, stringId, text, static_cast<int32_t>(CONTEXT_TEXT_BUFFER_CCH), TRUE);
        SetDlgItemTextW(window, WAIT_DIALOG_TEXT_CONTROL, text);
    }
    return window;
}

// Must run on the thread that opened the dialog, because DestroyWindow refuses another thread's
// window.
BOOL PgCloseWaitDialog(HWND window) { return DestroyWindow(window); }
