// The interface library's completion of UI strings, reached as the pages
// reach it: StgLoadUiString with decorate on the sample printer, with the
// library's core variants registered.

#include <cstring>
#include <string>
#include <vector>

#include "option/opt_modules.h"
#include "pg_engine.h"
#include "prn_sheets.h"
#include "settings/stg_ui_strings.h"
#include "settings/stg_user_lists.h"
#include "ui_fixture.h"

namespace {

constexpr uint16_t kLanguageEnglish = 1;
constexpr uint16_t kLanguageFrench = 6;  // writes a decimal comma

class PgUiStrings : public UiPrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiPrinterTest::SetUp());
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        SetUnit(true, kLanguageEnglish);
    }

    void SetUnit(bool metric, uint16_t language) {
        OptSetItemValue(ctx_, ITEM_qdmDspUnit, metric ? 0 : 1);
        OptSetItemValue(ctx_, ITEM_qdmLanguageID, language);
    }

    // The string as a page loads it, checking that nothing is written past size.
    std::u16string Load(uint32_t id, int32_t size = 256) {
        std::vector<WCHAR> buf(static_cast<size_t>(size) + 1, u'#');
        StgLoadUiString(ctx_, id, buf.data(), size, TRUE);
        EXPECT_EQ(buf[static_cast<size_t>(size)], u'#') << "written past the buffer";
        return buf.data();
    }

    DriverContext* ctx_ = nullptr;
};

int g_hookCalls = 0;
void counting_expander(DriverContext*, int32_t, WCHAR* text, int32_t size) {
    ++g_hookCalls;
    lstrcpynW(text, u"hooked", size);
}

TEST_F(PgUiStrings, TheLibraryInstallsItsCompletionAsTheDecorateHook) {
    // The fixture registered the variants as the library's attach does.
    StgUiStringExpander mine = StgSetUiStringExpander(counting_expander);
    EXPECT_EQ(mine, &PgExpandUiString);
    g_hookCalls = 0;
    EXPECT_EQ(Load(813), u"hooked");
    WCHAR plain[32];
    StgLoadUiString(ctx_, 813, plain, 32, FALSE);  // undecorated: no hook
    EXPECT_EQ(std::u16string(plain), u"Tray 1");
    EXPECT_EQ(g_hookCalls, 1);
    StgSetUiStringExpander(mine);
    // Unregistered (the other libraries): the core's own table again.
    PrnRegisterCoreVariants(FALSE);
    EXPECT_EQ(StgSetUiStringExpander(nullptr), nullptr);
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmPrintPostTray1Name), u"Stacker");
    EXPECT_EQ(Load(813), u"Tray 1:Stacker");
    PrnRegisterCoreVariants(TRUE);
}

TEST_F(PgUiStrings, CustomSizesInTheDisplayUnit) {
    // Entry 0, "Card", 100.0 x 148.0 mm on tray 4 portrait (64-216 mm wide).
    FreeSizeEntry* entry = StgGetFreeSizeEntry(ctx_, 0);
    ASSERT_NE(entry, nullptr);
    std::strcpy(entry->userName, "Card");
    entry->tray = 4;
    entry->orientation = 1;
    entry->width = OptDisplayUnitsToDots(ctx_, 0, 1000);
    entry->length = OptDisplayUnitsToDots(ctx_, 0, 1480);
    const int32_t width = entry->width;
    const struct {
        int32_t width;
        bool metric;
        uint16_t language;
        const char16_t* shown;
    } cases[] = {
        {width, true, kLanguageEnglish, u"Card(100.0 x 148.0mm)"},
        {width, true, kLanguageFrench, u"Card(100,0 x 148,0mm)"},
        {width, false, kLanguageEnglish, u"Card(3.94 x 5.83inch)"},
        {99999, true, kLanguageEnglish, u"Card(216.0 x 148.0mm)"},  // above the range: its maximum
        {1, true, kLanguageEnglish, u"Card(64.0 x 148.0mm)"},       // below: its minimum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shown, c.shown + std::char_traits<char16_t>::length(c.shown)).c_str());
        entry->width = c.width;
        SetUnit(c.metric, c.language);
        EXPECT_EQ(Load(109), c.shown);
    }
    // A size the user never named keeps its label; a short buffer cuts the text.
    SetUnit(true, kLanguageEnglish);
    entry->width = width;
    std::memset(entry->userName, 0, sizeof entry->userName);
    EXPECT_EQ(Load(109), u"User Size 1(100.0 x 148.0mm)");
    EXPECT_EQ(Load(109, 8), u"User Si");
    // The device mode's custom paper size, after the loaded text.
    OptSetItemValue(ctx_, ITEM_qdmPaperFreeSizeWidth, 10200);
    OptSetItemValue(ctx_, ITEM_qdmPaperFreeSizeLength, 13200);
    EXPECT_EQ(Load(752), u"Custom Size (215.9 x 279.4mm)");
}

TEST_F(PgUiStrings, UnitNamesTrayNamesAndMediaNames) {
    EXPECT_EQ(Load(154), u"mm");  // the unit in use, whichever of the two is asked
    EXPECT_EQ(Load(153), u"mm");
    SetUnit(false, kLanguageEnglish);
    EXPECT_EQ(Load(153), u"inch");

    EXPECT_EQ(Load(813), u"Tray 1:");  // no name: just the colon
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmPrintPostTray1Name), u"Stacker");
    EXPECT_EQ(Load(813), u"Tray 1:Stacker");

    // Custom media names replace the label only with the model's custom media and a name.
    OptSetItemText(ctx_, OptFindItem(ctx_, ITEM_wdmCustomMedia3Name), u"Glossy");
    EXPECT_EQ(Load(13710), u"Custom Media 3");
    ctx_->work->modelFlags |= 1;
    EXPECT_EQ(Load(13710), u"Glossy");
    EXPECT_EQ(Load(13709), u"Custom Media 2");
}

TEST_F(PgUiStrings, SizeRangesOnTheCustomSizeDialogs) {
    // Tray 4 portrait: 64.0-216.0 mm wide, 139.7-432.0 mm long (whole
    // millimetres lose their ".0"); 2.52-8.50 inches wide.
    OptSetItemValue(ctx_, ITEM_wdmFreeSizeTray, 4);
    OptSetItemValue(ctx_, ITEM_wdmFreeSizeOrient, 1);
    OptSetItemValue(ctx_, ITEM_wdmInputFreeSizeType, 1);
    OptSetItemValue(ctx_, ITEM_qdmPaperFreeSizeTray, 4);
    OptSetItemValue(ctx_, ITEM_qdmPaperFreeSizeOrient, 1);
    const struct {
        uint16_t dialog;
        uint32_t id;
        bool metric;
        uint16_t language;
        const char16_t* shown;
    } cases[] = {
        {1017, 13275, true, kLanguageEnglish, u"Width (64 - 216)"},
        {1017, 13273, true, kLanguageEnglish, u"Length (139.7 - 432)"},
        {1017, 13273, true, kLanguageFrench, u"Length (139,7 - 432)"},
        {1017, 13276, false, kLanguageEnglish, u"2.52 to 8.50"},
        {1041, 13275, true, kLanguageEnglish, u"Width (64 - 216)"},
        {1001, 13273, true, kLanguageEnglish, u"Length (0 - 0)"},
        {1001, 13274, false, kLanguageEnglish, u"0.00 to 0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shown, c.shown + std::char_traits<char16_t>::length(c.shown)).c_str());
        ctx_->activeDialog = c.dialog;
        SetUnit(c.metric, c.language);
        EXPECT_EQ(Load(c.id), c.shown);
    }
    // Only a format of exactly two "%s" is filled.
    ctx_->activeDialog = 1017;
    SetUnit(true, kLanguageEnglish);
    const struct {
        const char16_t* in;
        const char16_t* out;
    } formats[] = {
        {u"%s-%s", u"64-216"},
        {u"100%% %s/%s", u"100% 64/216"},
        {u"%s only", u"%s only"},
        {u"%s %s %s", u"%s %s %s"},
        {u"%d %s", u"%d %s"},
    };
    for (const auto& f : formats) {
        WCHAR buf[32];
        lstrcpynW(buf, f.in, 32);
        PgExpandUiString(ctx_, 13275, buf, 32);
        EXPECT_EQ(std::u16string(buf), f.out);
    }
}

int g_profileCalls = 0;
int name_profile(DriverContext*, uint32_t event, void* argument, void*) {
    if (event != OPT_EVENT_EXPAND_UI_STRING) return 0;
    ++g_profileCalls;
    auto* arg = static_cast<ModuleEventExpandString*>(argument);
    wsprintfW(arg->buffer, u"Profile #%d", arg->stringId - 564);
    return 1;
}

TEST_F(PgUiStrings, ProfileNamesComeFromTheModulesAndOtherStringsStay) {
    int32_t count = 0;
    const ExtensionModule* table = OptGetExtensionModuleTable(&count);
    std::vector<ExtensionModule> rows(table, table + count);
    rows[0].pfnOnEvent = name_profile;
    ASSERT_TRUE(OptLoadExtensionModules(ctx_, rows.data(), count));
    g_profileCalls = 0;
    EXPECT_EQ(Load(567), u"Profile #3");
    EXPECT_EQ(Load(100), u"Printer Settings");  // no row: as loaded
    EXPECT_EQ(g_profileCalls, 1);
}

// Every button the engine labels from its label table shows a caption on
// the sample's pages: a label string the sample lacks would blank the
// template's own text.
TEST_F(PgUiStrings, EveryLabelledButtonOfTheSampleHasItsCaption) {
    for (uint16_t id : {2003, 2140, 2143, 2144, 2502, 2503, 2792, 2802, 2803}) {
        SCOPED_TRACE(id);
        ControlRecord button{};
        button.controlId = id;
        PrnSelectButtonLabelString(ctx_, &button);
        const uint16_t label = PrnGetButtonLabelString(ctx_);
        PrnClearButtonLabelString(ctx_);
        ASSERT_NE(label, 0);
        ASSERT_NE(label, 0xFFFF);
        EXPECT_NE(Load(label), u"");
    }
}

}  // namespace
