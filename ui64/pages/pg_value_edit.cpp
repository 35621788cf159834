// The text edit and the number edit of the page engine (control types 61,
// 62 and 63): their limits, the value shown, what typing stores and what
// leaving the field checks; the number parser they share.
//
// Reads the bound feature's string or number description and the display
// unit; writes the bound item while the user types (without the rules) and
// runs the rules when a number edit loses the focus. The value a number
// edit held at focus gain is kept per thread. UI thread only; no lock.

#include <climits>
#include <string>
#include <vector>

#include "model/mdl_build.h"
#include "model/mdl_image.h"
#include "option/opt_mod_handlers.h"
#include "option/opt_modules.h"
#include "pg_controls.h"
#include "pg_value.h"
#include "settings/stg_ui_strings.h"

namespace {

using WideString = std::basic_string<WCHAR>;

// Longest text the edits read or write, in characters without the terminator.
constexpr int kTextCch = 1025;
// A text edit that names a path holds at most this many characters.
constexpr int kPathCch = 260;
// A number edit without a number description takes this many characters.
constexpr int kDefaultNumberCch = 6;
// The unit suffix is loaded into a buffer of this many characters.
constexpr int kSuffixCch = 16;
// The formatted value of a number edit (number and suffix).
constexpr int kFormattedCch = 32;
// Integer parts beyond these give more dots than an item can hold.
constexpr int64_t kMaxWholeMillimetres = 45455070;
constexpr int64_t kMaxWholeInches = 1789569;
constexpr uint16_t kMemberListKind = 4;
constexpr WCHAR kBackspace = 8;

// ---------------------------------------------------------------- descriptions

const uint8_t* node_values(const ControlRecord* control, uint16_t baseType) {
    if (control == nullptr || control->node == nullptr) return nullptr;
    if (MdlBaseFeatureType(MdlReadU16(control->node, MDL_NODE_TYPE)) != baseType) return nullptr;
    return MdlReadRef(control->node, MDL_NODE_VALUES);
}

// The fields of a number description the edits read.
struct Range {
    bool present = false;
    int16_t suffixId = 0;
    int16_t charLimit = 0;
    int32_t scale = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
};

Range range_of(const ControlRecord* control) {
    Range r;
    const uint8_t* v = node_values(control, MDL_TYPE_NUMERIC);
    if (v == nullptr) return r;
    r.present = true;
    r.suffixId = MdlReadI16(v, offsetof(NumericRange, p0));
    r.charLimit = MdlReadI16(v, offsetof(NumericRange, p1));
    r.scale = MdlReadI16(v, offsetof(NumericRange, p2));
    r.minimum = MdlReadI32(v, MDL_NUM_MINIMUM);
    r.maximum = MdlReadI32(v, MDL_NUM_MAXIMUM);
    return r;
}

bool display_units(const ControlRecord* c) { return (c->flags & CF_DISPLAY_UNITS) != 0; }

// A number edit in the feature's own units holds only numbers of its range:
// what lies outside (or is no number) never reaches the item.
bool keeps_to_range(const ControlRecord* c, const Range& r) {
    return r.present && !display_units(c) && r.minimum <= r.maximum;
}
bool in_range(const Range& r, int64_t value) { return value >= r.minimum && value <= r.maximum; }
bool hidden(const ControlRecord* c) { return (c->state & 3) != 0; }
bool has_focus(const ControlRecord* c) { return c->window != nullptr && GetFocus() == c->window; }
bool has_value_section(const ItemRecord* item) {
    return item != nullptr && ItemTypeSection(item->type) != VALUE_SECTION_NONE;
}
uint32_t kind_of(const ItemRecord* item) { return ItemTypeKind(item->type); }
uint32_t width_of(const ItemRecord* item) { return ItemTypeWidth(item->type); }
bool wide_kind(uint32_t kind) { return ItemKindIsWideText(kind); }
// The texts the item accessors read and write: 8-bit and UTF-16 text kinds.
bool text_kind(const ItemRecord* item) {
    return item != nullptr && (ItemKindIsAnsiText(kind_of(item)) || ItemKindIsWideText(kind_of(item)));
}

// The scale of a number edit's text: the display unit's under display
// units, else the description's (0 without one).
int32_t text_scale(DriverContext* ctx, const ControlRecord* c, const Range& r) {
    if (display_units(c)) return OptIsMetricUnit(ctx) ? 10 : 100;
    return r.present ? r.scale : 0;
}

WideString suffix_of(DriverContext* ctx, const Range& r) {
    if (!r.present || r.suffixId <= 0) return WideString();
    WCHAR text[kSuffixCch] = {};
    StgLoadUiString(ctx, static_cast<uint32_t>(r.suffixId), text, kSuffixCch, TRUE);
    return WideString(text);
}

// ---------------------------------------------------------------- window text

WideString window_text(HWND window, int maxCch = kTextCch) {
    if (window == nullptr || maxCch <= 0) return WideString();
    std::vector<WCHAR> buffer(static_cast<size_t>(maxCch) + 1, 0);
    const int n = GetWindowTextW(window, buffer.data(), maxCch + 1);
    return WideString(buffer.data(), static_cast<size_t>(n > 0 ? n : 0));
}

void set_text_if_different(HWND window, const WideString& text) {
    if (window != nullptr && window_text(window) != text) SetWindowTextW(window, text.c_str());
}

bool is_multiline(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & ES_MULTILINE) != 0; }

// Stored texts mark line breaks with a backslash and an n; a multi-line
// edit shows CR LF.
WideString stored_to_shown(const WideString& text) {
    WideString out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == TEXT('\\') && i + 1 < text.size() && text[i + 1] == TEXT('n')) {
            out += TEXT("\r\n");
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
WideString shown_to_stored(const WideString& text) {
    WideString out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == TEXT('\r') && i + 1 < text.size() && text[i + 1] == TEXT('\n')) {
            out += TEXT("\\n");
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

WideString item_text(const DriverContext* ctx, const ItemRecord* item) {
    if (!text_kind(item)) return WideString();
    // Wide items need width bytes, 8-bit ones width characters.
    std::vector<WCHAR> buffer(static_cast<size_t>(width_of(item)) + 2, 0);
    if (OptGetItemText(ctx, item, buffer.data()) == nullptr) return WideString();
    buffer.back() = 0;
    return WideString(buffer.data());
}

// What an item of that kind and width can hold of text: a wide item at
// most width/2 - 1 UTF-16 units, never ending inside a surrogate pair; an
// 8-bit item the text converted to the ANSI code page within width - 1
// bytes and back.
WideString fit_to_item(const ItemRecord* item, const WideString& text) {
    const uint32_t width = width_of(item);
    if (wide_kind(kind_of(item))) {
        size_t n = width / 2 > 0 ? width / 2 - 1 : 0;
        if (n >= text.size()) return text;
        if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
        return text.substr(0, n);
    }
    if (width == 0) return WideString();
    std::vector<char> ansi(width, 0);
    MdlWideToAnsi(ansi.data(), text.c_str(), static_cast<int>(width));
    std::vector<WCHAR> back(static_cast<size_t>(width) + 1, 0);
    MdlAnsiToWide(back.data(), ansi.data(), static_cast<int>(width));
    return WideString(back.data());
}

bool is_blank(WCHAR ch) { return ch == TEXT(' ') || ch == TEXT('\t'); }

// ---------------------------------------------------------------- number text

// A number text read as PgParseNumberText reads it; integer is the integer
// part as written (saturated); number is false for a text without digits
// or whose value left 32 bits (value 0).
struct ParsedNumber {
    int32_t value = 0;
    int64_t integer = 0;
    bool number = false;
};

ParsedNumber parse_number(const WCHAR* text, int32_t scale, DriverContext* ctx) {
    ParsedNumber out;
    if (text == nullptr) return out;
    int decimals = 0;
    for (int32_t s = scale; s > 1; s /= 10) ++decimals;
    const WCHAR separator = OptUsesDecimalComma(ctx) ? TEXT(',') : TEXT('.');
    auto digit = [](WCHAR ch) { return ch >= TEXT('0') && ch <= TEXT('9'); };

    size_t i = 0;
    bool negative = false;
    for (; text[i] != 0 && !digit(text[i]); ++i)
        if (text[i] == TEXT('-')) negative = true;
    if (text[i] == 0) return out;

    // Every step checks before it multiplies: a value past 32 bits gives 0.
    int64_t value = 0;
    bool overflow = false;
    auto push = [&](int d) {
        if (value > (INT32_MAX - d) / 10) overflow = true;
        if (!overflow) value = value * 10 + d;
    };
    int64_t integer = 0;
    for (; digit(text[i]); ++i) {
        const int d = text[i] - TEXT('0');
        push(d);
        if (integer <= INT64_MAX / 10 - 10) integer = integer * 10 + d;
    }
    int taken = 0;
    if (text[i] == separator)
        for (++i; taken < decimals && digit(text[i]); ++i, ++taken) push(text[i] - TEXT('0'));
    for (; taken < decimals; ++taken) push(0);

    out.integer = integer;
    if (!overflow) out.value = static_cast<int32_t>(negative ? -value : value);
    out.number = !overflow;
    return out;
}

// The item's value as a number edit shows it: in display units (clamped to
// the range shown when it lay inside the dot range) or as it is.
int32_t shown_value(DriverContext* ctx, ControlRecord* c, const Range& r, int64_t dots) {
    if (!display_units(c)) return static_cast<int32_t>(dots);
    int32_t value = OptDotsToDisplayUnits(ctx, 0, static_cast<int32_t>(dots));
    int32_t lo = 0;
    int32_t hi = 0;
    if (r.present && dots >= r.minimum && dots <= r.maximum && OptGetNodeRangeInDisplayUnits(ctx, c, &lo, &hi)) {
        if (value > hi) value = hi;
        if (value < lo) value = lo;
    }
    return value;
}

WideString format_number(DriverContext* ctx, ControlRecord* c, const Range& r, int32_t value) {
    WCHAR text[kFormattedCch] = {};
    if (r.present || display_units(c))
        StgFormatScaledNumber(text, text_scale(ctx, c, r), value, ctx);
    else
        wsprintfW(text, TEXT("%d"), static_cast<int>(value));
    WideString out(text);
    out += suffix_of(ctx, r);
    if (out.size() >= static_cast<size_t>(kFormattedCch)) out.resize(kFormattedCch - 1);
    return out;
}

// A module's display-unit value for event 38 or 40, in dots; false when no
// module answered.
bool module_value(DriverContext* ctx, ControlRecord* c, uint32_t event, int64_t* dots) {
    ModuleEventControlValue arg{c, 0};
    OptBroadcastModuleEvent(ctx, event, &arg);
    if (arg.value == 0) return false;
    *dots = OptDisplayUnitsToDots(ctx, 0, static_cast<int32_t>(arg.value));
    return true;
}

void announce(DriverContext* ctx, ControlRecord* c, uint32_t event, int64_t value) {
    ModuleEventControlValue arg{c, static_cast<uint64_t>(value)};
    OptBroadcastModuleEvent(ctx, event, &arg);
}

// The value a number edit held when it gained the focus.
struct FocusNote {
    HWND window = nullptr;
    const ControlRecord* control = nullptr;
    int64_t value = 0;
};
thread_local FocusNote t_focus;

// The number a range-keeping edit falls back to: the one it held when it
// gained the focus, else its item's, brought into the range.
int64_t last_good_number(const DriverContext* ctx, const ControlRecord* c, const Range& r) {
    int64_t good = OptGetItemUiValue(ctx, c->item);
    if (t_focus.control == c && t_focus.window == c->window && in_range(r, t_focus.value)) good = t_focus.value;
    return good < r.minimum ? r.minimum : good > r.maximum ? r.maximum : good;
}

}  // namespace

// ---------------------------------------------------------------- parsing

int32_t PgParseNumberText(const WCHAR* text, int32_t scale, DriverContext* ctx) {
    return parse_number(text, scale, ctx).value;
}

// ---------------------------------------------------------------- text edit

int PgEditInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    (void)ctx;
    (void)page;
    if (control == nullptr || control->item == nullptr || control->window == nullptr) return 0;
    int limit = 0;
    if (const uint8_t* spec = node_values(control, MDL_TYPE_STRING)) {
        limit = MdlReadU16(spec, MDL_STR_MAX_LENGTH);
        if ((control->flags & CF_PATH_EDIT) != 0 && limit > kPathCch) limit = kPathCch;
        if (MdlReadU16(spec, MDL_STR_SHOW_CLASS) == MDL_SHOW_PASSWORD &&
            SendMessageW(control->window, EM_GETPASSWORDCHAR, 0, 0) != TEXT('*'))
            SendMessageW(control->window, EM_SETPASSWORDCHAR, TEXT('*'), 0);
    } else {
        const int width = static_cast<int>(width_of(control->item));
        limit = wide_kind(kind_of(control->item)) ? width / 2 - 1 : width - 1;
    }
    // A limit of 0 would lift the limit; an item too narrow for text takes one character.
    if (limit < 1) limit = 1;
    SendMessageW(control->window, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
    return 1;
}

int PgEditUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    (void)page;
    if (control == nullptr || control->window == nullptr) return 0;
    if (PgGetControlMember(control, kMemberListKind) != nullptr) return 0;  // its page keeps the text
    // An item that holds no text leaves the window its own text.
    WideString text = has_value_section(control->item) && text_kind(control->item) ? item_text(ctx, control->item)
                                                                                     : window_text(control->window);
    if (text.size() > static_cast<size_t>(kTextCch)) text.resize(kTextCch);
    if (is_multiline(control->window)) text = stored_to_shown(text);
    set_text_if_different(control->window, text);
    return 1;
}

int PgEditCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam, LPARAM lParam) {
    (void)page;
    (void)lParam;
    if (control == nullptr || control->window == nullptr || !has_value_section(control->item)) return 0;
    ItemRecord* item = control->item;
    const bool multiline = is_multiline(control->window);
    switch (HIWORD(wParam)) {
    case EN_CHANGE:
    case EN_UPDATE: {
        // Typing stores at once, without the rules.
        if (!text_kind(item)) return 1;
        WideString text = window_text(control->window);
        if (multiline) text = shown_to_stored(text);
        const WideString fitted = fit_to_item(item, text);
        // The page writing the item's own text into the edit changes
        // nothing: not taken, so that the sheet is not marked changed.
        if (fitted == item_text(ctx, item)) return 0;
        OptSetItemText(ctx, item, fitted.c_str());
        return 1;
    }
    case EN_KILLFOCUS: {
        if (!text_kind(item)) return 0;
        WideString text = window_text(control->window, static_cast<int>(width_of(item)));
        if (multiline) text = shown_to_stored(text);
        if ((control->flags & CF_KEEP_BLANKS) != 0) return 0;
        size_t first = 0;
        size_t last = text.size();
        while (first < last && is_blank(text[first])) ++first;
        while (last > first && is_blank(text[last - 1])) --last;
        if (last - first == text.size()) return 0;
        const WideString trimmed = fit_to_item(item, text.substr(first, last - first));
        OptSetItemText(ctx, item, trimmed.c_str());
        SetWindowTextW(control->window, (multiline ? stored_to_shown(trimmed) : trimmed).c_str());
        return 0;
    }
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- number edit

int PgNumberEditInit(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    (void)page;
    if (control == nullptr || control->item == nullptr || control->window == nullptr) return 0;
    const Range r = range_of(control);
    size_t limit = r.present ? static_cast<size_t>(r.charLimit > 0 ? r.charLimit : 0) : kDefaultNumberCch;
    limit += suffix_of(ctx, r).size();
    if (limit < 1) limit = 1;
    SendMessageW(control->window, EM_LIMITTEXT, limit, 0);
    return 1;
}

int PgNumberEditUpdate(DriverContext* ctx, DialogRecord* page, ControlRecord* control) {
    (void)page;
    if (control == nullptr || control->item == nullptr || control->window == nullptr) return 0;
    ItemRecord* item = control->item;
    const Range r = range_of(control);
    const bool units = display_units(control);
    const bool focus = has_focus(control);
    const bool itemChanged = (item->flags & ITEM_CHANGED_MASK) != 0;

    // 1. The text as it stands; a new display unit rebuilds it. The unit
    // item keeps its change bits for the rest of the session (a preset
    // applied writes it too), and the unit is changed in a dialog of its
    // own: the edit the user is typing in keeps the text typed.
    WideString text = window_text(control->window);
    if (units && !focus) {
        const ItemRecord* unit = OptFindItem(ctx, ITEM_qdmDspUnit);
        if (unit != nullptr && (unit->flags & ITEM_CHANGED_MASK) != 0) text.clear();
    }
    int64_t typed = PgParseNumberText(text.c_str(), text_scale(ctx, control, r), ctx);
    if (units) typed = OptDisplayUnitsToDots(ctx, 0, static_cast<int32_t>(typed));

    // 2. The value to show.
    int64_t current = 0;
    if (!module_value(ctx, control, OPT_EVENT_NUMBER_EDIT_SHOW, &current)) current = OptGetItemUiValue(ctx, item);

    // 3. Inches: a module may let the typed text stand for the item's value.
    bool equal = current == typed;
    if (units && !OptIsMetricUnit(ctx)) {
        ModuleEventControlValue arg{control, 0};
        OptBroadcastModuleEvent(ctx, OPT_EVENT_NUMBER_EDIT_KEEP_TEXT, &arg);
        if (arg.value != 0 &&
            PgParseNumberText(text.c_str(), 100, ctx) ==
                OptDotsToDisplayUnits(ctx, 0, static_cast<int32_t>(OptGetItemUiValue(ctx, item))))
            equal = true;
    }

    // 4. What the user is typing stays. A field the user emptied stays empty
    // while it has the focus; one never filled (a dialog opening with the
    // focus on it) is filled and selected whole, as the dialog manager
    // selects the text of the control it gives the first focus, so that
    // what the user types replaces it.
    const bool emptiedByUser = focus && SendMessageW(control->window, EM_GETMODIFY, 0, 0) != 0;
    const bool firstFill = focus && !emptiedByUser && text.empty();
    if ((!text.empty() || emptiedByUser) && (!itemChanged || focus) && equal) return 1;

    // 5. An emptied field under display units comes back inside the range.
    int64_t value = current;
    if (r.present && units && text.empty() && !hidden(control)) {
        if (value > r.maximum) value = r.maximum;
        if (value < r.minimum) value = r.minimum;
        if (value != current) OptSetItemUiValue(ctx, item, value);
    }
    // 6.
    const int32_t shown = units ? shown_value(ctx, control, r, value) : static_cast<int32_t>(value);
    set_text_if_different(control->window, format_number(ctx, control, r, shown));
    if (firstFill) SendMessageW(control->window, EM_SETSEL, 0, -1);
    return 1;
}

int PgNumberEditCommand(DriverContext* ctx, DialogRecord* page, ControlRecord* control, WPARAM wParam,
                        LPARAM lParam) {
    (void)page;
    (void)lParam;
    if (control == nullptr || control->window == nullptr || hidden(control)) return 0;
    ItemRecord* item = control->item;
    if (item == nullptr) return 0;
    const Range r = range_of(control);
    const bool units = display_units(control);
    switch (HIWORD(wParam)) {
    case EN_CHANGE: {
        const uint32_t kind = kind_of(item);
        if (kind < ITEM_KIND_I8 || kind > ITEM_KIND_U32) return 1;
        const WideString text = window_text(control->window);
        const ParsedNumber typed = parse_number(text.c_str(), text_scale(ctx, control, r), ctx);
        int64_t value = typed.value;
        if (units) {
            value = OptDisplayUnitsToDots(ctx, 0, typed.value);
            const int64_t wholeLimit = OptIsMetricUnit(ctx) ? kMaxWholeMillimetres : kMaxWholeInches;
            // Take the keystroke back: the item keeps its value.
            if (typed.value < 0 || (kind == ITEM_KIND_I16 && value > 0x7FFF) ||
                (kind == ITEM_KIND_U16 && value > 0xFFFF) || typed.integer > wholeLimit) {
                PostMessageW(control->window, WM_CHAR, kBackspace, 0);
                return 0;
            }
            const int32_t shownItem = OptDotsToDisplayUnits(ctx, 0, static_cast<int32_t>(OptGetItemUiValue(ctx, item)));
            if (typed.value == shownItem) return 0;
        }
        if (value == OptGetItemUiValue(ctx, item) && (typed.number || !keeps_to_range(control, r))) return 0;
        // Outside the range (or emptied) the item holds the last good number,
        // the one the field had when it gained the focus; the text stays as
        // typed until the focus leaves.
        if (keeps_to_range(control, r) && (!typed.number || !in_range(r, value))) {
            const int64_t good = last_good_number(ctx, control, r);
            if (good != OptGetItemUiValue(ctx, item)) OptSetItemUiValue(ctx, item, good);
            return 0;
        }
        announce(ctx, control, OPT_EVENT_NUMBER_EDIT_TYPED, typed.value);
        OptSetItemUiValue(ctx, item, value);
        return 1;
    }
    case EN_UPDATE: {
        if (!r.present) return 0;
        const WideString suffix = suffix_of(ctx, r);
        if (suffix.empty()) return 0;
        const WideString text = window_text(control->window);
        size_t limit = static_cast<size_t>(r.charLimit > 0 ? r.charLimit : 0);
        if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
            limit += suffix.size();
        if (limit < 1) limit = 1;
        SendMessageW(control->window, EM_LIMITTEXT, limit, 0);
        return 0;
    }
    default:
        return 0;
    }
}

void PgNoteNumberEditFocus(DriverContext* ctx, const ControlRecord* control) {
    if (control == nullptr || control->item == nullptr) {
        t_focus = FocusNote{};
        return;
    }
    t_focus.window = control->window;
    t_focus.control = control;
    t_focus.value = OptGetItemUiValue(ctx, control->item);
}

int PgNumberEditMessage(DriverContext* ctx, DialogRecord* page, ControlRecord* control, UINT message,
                        WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    (void)lParam;
    if (message != WM_KILLFOCUS || control == nullptr || control->item == nullptr || control->window == nullptr)
        return 0;
    ItemRecord* item = control->item;
    const Range r = range_of(control);
    const bool units = display_units(control);
    const int64_t itemValue = OptGetItemUiValue(ctx, item);

    // 1. The number the field holds; without a description the keystrokes
    // have stored it already.
    int64_t value = itemValue;
    if (r.present) {
        const WideString text = window_text(control->window);
        if (units) {
            if (text != format_number(ctx, control, r, shown_value(ctx, control, r, itemValue)))
                value = OptDisplayUnitsToDots(ctx, 0, PgParseNumberText(text.c_str(), text_scale(ctx, control, r), ctx));
        } else {
            const ParsedNumber typed = parse_number(text.c_str(), r.scale, ctx);
            value = typed.value;
            // An empty field or a number outside the range goes back to the
            // last good number.
            if (keeps_to_range(control, r) && (!typed.number || !in_range(r, value))) {
                value = last_good_number(ctx, control, r);
                set_text_if_different(control->window, format_number(ctx, control, r, static_cast<int32_t>(value)));
            }
        }
    }

    // 2.
    int64_t current = 0;
    const bool answered = module_value(ctx, control, OPT_EVENT_NUMBER_EDIT_READ, &current);
    if (!answered) current = itemValue;
    if (value != current) {
        if (answered) announce(ctx, control, OPT_EVENT_NUMBER_EDIT_FOCUS_LOST, value);
        OptSetItemUiValue(ctx, item, value);
    }

    // 3. The rules judge the number; a refusal puts back the value the
    // field had when it gained the focus.
    const bool noted = t_focus.control == control && t_focus.window == control->window;
    const int64_t atFocusGain = t_focus.value;
    if (noted) t_focus = FocusNote{};
    if (page != nullptr) PgCheckControlChangeEx(ctx, page, control, 0, 0, noted ? &atFocusGain : nullptr);

    // 4. A number in display units is kept inside the range shown, on every
    // dialog: a length beyond it would be taken and later reset by the merge.
    if (page != nullptr && r.present && units) {
        int32_t lo = 0;
        int32_t hi = 0;
        const int32_t shown = OptDotsToDisplayUnits(ctx, 0, static_cast<int32_t>(OptGetItemUiValue(ctx, item)));
        if (OptGetNodeRangeInDisplayUnits(ctx, control, &lo, &hi) && (shown < lo || shown > hi)) {
            const int64_t dots = OptDisplayUnitsToDots(ctx, 0, shown < lo ? lo : hi);
            announce(ctx, control, OPT_EVENT_NUMBER_EDIT_FOCUS_LOST, dots);
            OptSetItemUiValue(ctx, item, dots);
        }
    }

    // 5.
    InvalidateRect(control->window, nullptr, TRUE);
    return 1;
}
