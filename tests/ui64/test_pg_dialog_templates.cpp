// The generated dialog data against the sample resource module: every
// control record names a control of its dialog's template, in a window class
// that fits its control type, and the module's exported resource script is
// what the window system finds for the module (unless a test registers its
// own script for it).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/mdl_eval.h"
#include "model/mdl_image.h"
#include "option/opt_helpers.h"
#include "settings/stg_ui_strings.h"
#include "option/opt_model_tables.h"
#include "pages/pg_engine.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "ui_fixture.h"

namespace {

// The window classes a control type may be made of (a picture list is a
// list box or an owner-drawn drop list).
const char* fitting_classes(uint16_t type) {
    switch (type) {
    case CTL_BUTTON: case CTL_BUTTON_24: case CTL_CHECKBOX: case CTL_RADIO: return "BUTTON";
    case CTL_GROUP: return "BUTTON STATIC";
    case CTL_LISTBOX: case CTL_ICON_LIST: case CTL_PICTURE_LIST_49: return "LISTBOX";
    case CTL_PICTURE_LIST: return "LISTBOX COMBOBOX";
    case CTL_COMBOBOX: case CTL_DROPLIST: return "COMBOBOX";
    case CTL_EDIT: case CTL_EDIT_62: case CTL_NUMBER_EDIT: return "EDIT";
    case CTL_SPIN: case CTL_SPIN_81: case CTL_SLIDER: case CTL_SLIDER_84: return "SCROLLBAR";
    case CTL_TRACKBAR: return "msctls_trackbar32";
    case CTL_TAB: return "SysTabControl32";
    case CTL_TREE: return "SysTreeView32 SysListView32";
    default: return "STATIC";  // texts and pictures
    }
}

bool class_fits(uint16_t type, const std::string& cls) {
    const std::string list = std::string(" ") + fitting_classes(type) + " ";
    return !cls.empty() && list.find(" " + cls + " ") != std::string::npos;
}

std::string class_of(HWND window) {
    WCHAR name[64] = {};
    GetClassNameW(window, name, 64);
    return Narrow(name);
}

class PgDialogTemplates : public UiPrinterTest {
protected:
    // The installed sample resource module, as the engine loads it.
    HMODULE Module() {
        DriverContext* ctx = Context();
        return ctx != nullptr ? StgGetUiResourceModule(ctx) : nullptr;
    }
};

TEST_F(PgDialogTemplates, EveryRecordIsAControlOfItsTemplateWithAFittingClass) {
    HMODULE module = Module();
    ASSERT_NE(module, nullptr);
    int dialogs = 0;
    std::string unknownClass;  // dialogs with a control class the window system does not have yet
    for (uint16_t i = 0; i < g_dialogTable.count; ++i) {
        const DialogRecord& d = g_dialogTable.rows[i];
        if (d.controlCount == 0) continue;
        SCOPED_TRACE(d.templateId);
        HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(d.templateId), nullptr, nullptr, 0);
        if (dialog == nullptr && GetLastError() == ERROR_CANNOT_FIND_WND_CLASS) {
            unknownClass += " " + std::to_string(d.templateId);
            continue;
        }
        ASSERT_NE(dialog, nullptr);
        ++dialogs;
        for (int16_t k = 0; k < d.controlCount; ++k) {
            const ControlRecord& c = d.controls[k];
            SCOPED_TRACE(c.controlId);
            HWND window = GetDlgItem(dialog, c.controlId);
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(class_fits(c.type, class_of(window))) << class_of(window) << " for type " << c.type;
            if (c.type == CTL_SPIN) {
                EXPECT_NE(GetDlgItem(dialog, c.linkedId), nullptr);
            }
        }
        DestroyWindow(dialog);
    }
    if (!unknownClass.empty()) {
        GTEST_SKIP() << "the window system has no class yet for a control of dialogs" << unknownClass
                     << " (scroll bars); " << dialogs << " dialogs checked";
    }
    // The pages of both sheets, the save-preset dialog and the dialogs with
    // sample records.
    EXPECT_GE(dialogs, 25);
}

TEST_F(PgDialogTemplates, BasicPageOfTheInstalledModuleHasTheControlsOfItsRecords) {
    HMODULE module = Module();
    ASSERT_NE(module, nullptr);
    HWND page = CreateDialogParamW(module, MAKEINTRESOURCEW(1002), nullptr, nullptr, 0);
    ASSERT_NE(page, nullptr);
    // The preset list, the stamp preview and the preset save button, each in
    // the window class its record's type asks for, with the template's text.
    struct Row {
        int id;
        const char* cls;
        const char16_t* text;
    } rows[] = {{2036, "COMBOBOX", u""}, {2039, "STATIC", u""}, {2038, "BUTTON", u"Save..."},
                {2388, "EDIT", u""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        HWND c = GetDlgItem(page, r.id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(class_of(c), r.cls);
        WCHAR text[64] = {};
        GetWindowTextW(c, text, 64);
        EXPECT_EQ(std::u16string(text), r.text);
    }
    WCHAR caption[64] = {};
    GetWindowTextW(page, caption, 64);
    EXPECT_EQ(std::u16string(caption), u"Basic");
    // The old colour list's id now names the printer picture.
    EXPECT_EQ(class_of(GetDlgItem(page, 2067)), "STATIC");
    DestroyWindow(page);
}

TEST_F(PgDialogTemplates, RegisteredScriptWinsOverTheModulesOwn) {
    HMODULE module = Module();
    ASSERT_NE(module, nullptr);
    // The module's own script is read at the first use; a script registered
    // afterwards replaces it.
    HWND own = CreateDialogParamW(module, MAKEINTRESOURCEW(1002), nullptr, nullptr, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(GetDlgItem(own, 2036), nullptr);
    DestroyWindow(own);
    ASSERT_TRUE(PlatRegisterResourceScript(u"QX622DUS.DLL",
                                           "dialog 1002 0 0 100 50 0 \"Test\"\ncontrol EDIT 7 1 1 20 10 0 \"\"\nend\n",
                                           nullptr));
    HWND page = CreateDialogParamW(module, MAKEINTRESOURCEW(1002), nullptr, nullptr, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(GetDlgItem(page, 7), nullptr);
    EXPECT_EQ(GetDlgItem(page, 2036), nullptr);
    DestroyWindow(page);
    // The registered script replaces the whole of the module's: its other
    // templates are gone.
    EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCEW(1001), nullptr, nullptr, 0), nullptr);
}

// The DIB behind a bitmap of LoadBitmapW: its header fields and its pixel
// (x, y from the top-left) as 0xRRGGBB, for uncompressed DIBs.
struct Dib {
    std::vector<BYTE> bytes;
    int32_t width = 0, height = 0;
    uint16_t bpp = 0;
    uint32_t compression = 0;

    static uint32_t u32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
    bool Load(HBITMAP bitmap) {
        const BYTE* p = nullptr;
        DWORD size = 0;
        if (!PlatUserGetBitmapDib(bitmap, &p, &size) || size < 40) return false;
        bytes.assign(p, p + size);
        width = static_cast<int32_t>(u32(p + 4));
        height = static_cast<int32_t>(u32(p + 8));
        bpp = static_cast<uint16_t>(p[14] | p[15] << 8);
        compression = u32(p + 16);
        return true;
    }
    uint32_t Pixel(int x, int y) const {
        const size_t table = bpp <= 8 ? size_t{1} << bpp : 0;
        const size_t stride = (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
        const BYTE* row = bytes.data() + 40 + table * 4 + stride * static_cast<size_t>(height - 1 - y);
        const BYTE* rgb = nullptr;
        if (bpp == 24) {
            rgb = row + 3 * x;
        } else {
            const unsigned shift = 8 - bpp * (x % (8 / bpp) + 1);
            rgb = bytes.data() + 40 + 4 * ((row[x * bpp / 8] >> shift) & ((1u << bpp) - 1));
        }
        return static_cast<uint32_t>(rgb[2]) << 16 | rgb[1] << 8 | rgb[0];
    }
};

TEST_F(PgDialogTemplates, ModuleCarriesTheEnginesPicturesCursorsAndMenu) {
    HMODULE module = Module();
    ASSERT_NE(module, nullptr);
    // The drawn pictures in the forms the drawing code takes: 4-bit with white
    // at the bottom-left (the transparent colour), 8-bit, 24-bit and both
    // run-length encodings; an entry picture's id is its choice's value.
    struct Row {
        int id, width, height, bpp;
        uint32_t compression;
    } rows[] = {{7001, 13, 13, 4, 0}, {7002, 13, 13, 4, 0}, {7003, 13, 13, 4, 0}, {7004, 13, 13, 4, 0},
                {7005, 16, 16, 4, 0}, {6162, 64, 9, 8, 0},   {6163, 64, 9, 8, 0},   {6193, 11, 11, 24, 0},
                {6194, 11, 11, 24, 0}, {6534, 49, 42, 8, 1}, {6668, 49, 42, 8, 1}, {6703, 49, 42, 4, 2},
                {6769, 49, 42, 4, 2},  {7271, 77, 78, 8, 0}, {7272, 77, 78, 8, 0}, {7273, 91, 51, 24, 0},
                {7274, 91, 51, 24, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(r.id));
        ASSERT_NE(bitmap, nullptr);
        Dib dib;
        ASSERT_TRUE(dib.Load(bitmap));
        EXPECT_EQ(dib.width, r.width);
        EXPECT_EQ(dib.height, r.height);
        EXPECT_EQ(dib.bpp, r.bpp);
        EXPECT_EQ(dib.compression, r.compression);
        if (r.bpp == 4 && r.compression == 0) {
            EXPECT_EQ(dib.Pixel(0, r.height - 1), 0xFFFFFFu);
        }
    }
    // What the check-list pictures show: a sunken box, ticked in black, or in
    // grey on a grey face when disabled.
    Dib unticked, ticked, tickedOff;
    ASSERT_TRUE(unticked.Load(LoadBitmapW(module, MAKEINTRESOURCEW(7001))));
    ASSERT_TRUE(ticked.Load(LoadBitmapW(module, MAKEINTRESOURCEW(7003))));
    ASSERT_TRUE(tickedOff.Load(LoadBitmapW(module, MAKEINTRESOURCEW(7004))));
    EXPECT_EQ(unticked.Pixel(0, 0), 0x808080u);
    EXPECT_EQ(unticked.Pixel(6, 7), 0xFFFFFFu);
    EXPECT_EQ(ticked.Pixel(6, 7), 0x000000u);
    EXPECT_EQ(tickedOff.Pixel(6, 7), 0x808080u);
    EXPECT_EQ(tickedOff.Pixel(9, 9), 0xC0C0C0u);
    // The tray icons: an upright sheet and one on its side.
    Dib portrait, landscape;
    ASSERT_TRUE(portrait.Load(LoadBitmapW(module, MAKEINTRESOURCEW(6193))));
    ASSERT_TRUE(landscape.Load(LoadBitmapW(module, MAKEINTRESOURCEW(6194))));
    EXPECT_EQ(portrait.Pixel(2, 5), 0x000000u);
    EXPECT_EQ(portrait.Pixel(0, 5), 0xFFFFFFu);
    EXPECT_EQ(landscape.Pixel(0, 5), 0x000000u);
    EXPECT_EQ(landscape.Pixel(5, 0), 0xFFFFFFu);
    EXPECT_EQ(LoadBitmapW(module, MAKEINTRESOURCEW(7006)), nullptr);
    EXPECT_NE(LoadCursorW(module, MAKEINTRESOURCEW(8000)), nullptr);
    EXPECT_NE(LoadCursorW(module, MAKEINTRESOURCEW(8001)), nullptr);
    HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(20001));
    ASSERT_NE(menu, nullptr);
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(GetMenuItemCount(popup), 2);
    EXPECT_EQ(GetMenuItemID(popup, 0), 20003u);  // maintenance, then change: the order the page greys them by
    EXPECT_EQ(GetMenuItemID(popup, 1), 20002u);
    DestroyMenu(menu);
}

// The choice values of a node's list, in model order.
std::vector<uint16_t> choices_of(const ModelNode* node) {
    std::vector<uint16_t> out;
    if (node == nullptr) return out;
    for (auto c = reinterpret_cast<const ChoiceRecord*>(MdlReadRef(node, MDL_NODE_VALUES)); c != nullptr;
         c = OptGetNextChoice(node, c))
        out.push_back(MdlReadU16(c, MDL_CHOICE_VALUE));
    return out;
}

TEST_F(PgDialogTemplates, PageControlsEditTheFeatureOfTheirItem) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    PgStartEngine(ctx, nullptr);
    // A control edits the feature declared under its own symbol: the lists,
    // radios, edits and sliders of the pages get their item's feature, the
    // finishing defaults button a feature of its own.
    struct Row {
        uint16_t dialog, control, item;
        size_t choices;  // at least
    } rows[] = {{1001, 2007, ITEM_dmDefaultSource, 6}, {1001, 2017, ITEM_dmPaperSize, 12},
                {1001, 2026, ITEM_dmOrientation, 2},   {1001, 2027, ITEM_dmOrientation, 2},
                {1001, 2029, ITEM_dmCopies, 0},        {1001, 2030, ITEM_dmCopies, 0},
                {1003, 2088, ITEM_qdmFuncSelectWaterMark, 0}, {1004, 2100, ITEM_qdmStapleType, 14},
                {1004, 2102, ITEM_qdmPunchType, 14},   {1004, 2107, 0, 0},
                {1038, 2264, ITEM_qdmBrightness, 0},   {1038, 2275, ITEM_qdmColorBalanceG, 0},
                {1010, 2241, ITEM_qdmUserID, 0},       {1017, 2224, ITEM_wdmFreeSizeWidth, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.dialog) + "/" + std::to_string(r.control));
        const ControlRecord* c = OptFindControl(ctx, OptFindDialog(ctx, r.dialog), r.control);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->node, nullptr);
        EXPECT_EQ(MdlReadU16(c->node, MDL_NODE_FEATURE_ID), r.item);
        EXPECT_GE(choices_of(c->node).size(), r.choices);
    }
    // The staple list has the staple feature's rules: without the finisher
    // every staple is left out, with it the size rule greys them.
    const ModelNode* staple = OptFindControl(ctx, OptFindDialog(ctx, 1004), 2100)->node;
    OptSetItemValue(ctx, ITEM_qdmOutputOption2TypeFin_QB, 0);
    EXPECT_EQ(MdlIsChoiceExcluded(staple, 6534, ctx), 1);
    OptSetItemValue(ctx, ITEM_qdmOutputOption2TypeFin_QB, 1);
    EXPECT_EQ(MdlIsChoiceExcluded(staple, 6534, ctx), 0);
    EXPECT_EQ(MdlIsChoiceExcluded(staple, 6501, ctx), 0);
}

TEST_F(PgDialogTemplates, PictureListsHaveAnEntryPictureOfTheirSizeForEveryChoice) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    HMODULE module = Module();
    ASSERT_NE(module, nullptr);
    PgStartEngine(ctx, nullptr);
    // The lists that draw their entries as the bitmap of the choice value,
    // with the entry sizes they are drawn in.
    struct Row {
        uint16_t dialog, control;
        int width, height;
    } rows[] = {{1004, 2100, 49, 42}, {1004, 2102, 49, 42}};
    for (const Row& r : rows) {
        const ControlRecord* c = OptFindControl(ctx, OptFindDialog(ctx, r.dialog), r.control);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->type, CTL_PICTURE_LIST);
        const std::vector<uint16_t> values = choices_of(c->node);
        EXPECT_GE(values.size(), 2u) << r.control;
        for (uint16_t v : values) {
            SCOPED_TRACE(std::to_string(r.control) + " choice " + std::to_string(v));
            Dib dib;
            ASSERT_TRUE(dib.Load(LoadBitmapW(module, MAKEINTRESOURCEW(v))));
            EXPECT_EQ(dib.width, r.width);
            EXPECT_EQ(dib.height, r.height);
        }
    }
}

TEST_F(PgDialogTemplates, BalanceDialogCarriesSliderAndSteppingMembers) {
    const DialogRecord* balance = nullptr;
    for (uint16_t i = 0; i < g_dialogTable.count; ++i)
        if (g_dialogTable.rows[i].templateId == 1038) balance = &g_dialogTable.rows[i];
    ASSERT_NE(balance, nullptr);
    auto control = [&](uint16_t id) -> const ControlRecord* {
        for (int16_t k = 0; k < balance->controlCount; ++k)
            if (balance->controls[k].controlId == id) return &balance->controls[k];
        return nullptr;
    };
    // Brightness and contrast: steps 1 and 10 over the track pictures.
    struct Track {
        uint16_t id, bitmap;
    } tracks[] = {{2264, 6162}, {2267, 6163}};
    for (const Track& t : tracks) {
        const ControlRecord* c = control(t.id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->type, CTL_SLIDER_84);
        ASSERT_NE(c->member, nullptr);
        ASSERT_EQ(c->member->kind, 3);
        const auto* m = reinterpret_cast<const ControlMemberSlider*>(c->member);
        EXPECT_EQ(m->lineStep, 1);
        EXPECT_EQ(m->pageStep, 10);
        EXPECT_EQ(m->trackBitmap, t.bitmap);
    }
    // The held buttons step red, green and blue down or up, all controls of
    // the same dialog.
    struct Steps {
        uint16_t id;
        int16_t step;
    } buttons[] = {{2502, -1}, {2503, 1}};
    for (const Steps& b : buttons) {
        const ControlRecord* c = control(b.id);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c->member, nullptr);
        ASSERT_EQ(c->member->kind, 5);
        const auto* m = reinterpret_cast<const ControlMemberSteps*>(c->member);
        ASSERT_EQ(m->rowCount, 3);
        const uint16_t targets[] = {2273, 2275, 2277};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(m->rows[k].controlId, targets[k]);
            EXPECT_EQ(m->rows[k].step, b.step);
            EXPECT_NE(control(targets[k]), nullptr);
        }
    }
}

TEST_F(PgDialogTemplates, HiddenFunctionSwitchesTheOthersPageFeatureOff) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    // Of the sample model's pages only the others page (1005) has a dialog
    // feature; it is on by default and off with hidden function 15.
    const DialogRecord* others = nullptr;
    for (uint16_t i = 0; i < g_dialogTable.count; ++i) {
        const DialogRecord& d = g_dialogTable.rows[i];
        if (d.templateId == 1005) others = &d;
        if ((d.flags & (DLG_DOCUMENT_PAGE | DLG_DEVICE_PAGE)) != 0) {
            EXPECT_FALSE(OptIsFeatureDisabledBySymbol(ctx, static_cast<uint16_t>(d.symbol))) << d.templateId;
        }
    }
    ASSERT_NE(others, nullptr);
    ASSERT_NE(OptFindNodeBySymbol(ctx, static_cast<uint16_t>(others->symbol)), nullptr);
    OptSetItemValue(ctx, ITEM_qdmHiddenFunc15, 1);
    EXPECT_TRUE(OptIsFeatureDisabledBySymbol(ctx, static_cast<uint16_t>(others->symbol)));
    EXPECT_FALSE(OptIsFeatureDisabledBySymbol(ctx, 548));  // the basic page has no such rule
    OptSetItemValue(ctx, ITEM_qdmHiddenFunc15, 0);
    EXPECT_FALSE(OptIsFeatureDisabledBySymbol(ctx, static_cast<uint16_t>(others->symbol)));
}

}  // namespace
