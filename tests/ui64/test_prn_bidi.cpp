// The bidirectional decision of the document settings, the marker of the
// applied default trays and the short refresh.

#include <string>

#include "plat_test.h"
#include "ui_fixture.h"

namespace {

const WCHAR kFlagsIni[] = u"C:\\_quma\\QM00T171.ini";

class PrnBidi : public UiPrinterTest {};

TEST_F(PrnBidi, StoredConfigurationOrLiveQuery) {
    // No module answers the live query here: it answers 0 and leaves
    // qdmBiDirect alone; the stored configuration answers 1 and sets it.
    const struct {
        bool client;
        const WCHAR* iniFlag;  // null: no key
        DWORD dataFlag;
        bool stored;
    } cases[] = {
        {false, nullptr, 0, false}, {false, nullptr, 1, true}, {false, u"0", 1, false}, {false, u"1", 0, true},
        {true, u"1", 0, false},  // a client: the printer data counts
        {true, nullptr, 1, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        if (cases[i].client) PrnSetEnvItem(ctx, ITEM_qdmServerClientMode);
        ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"BidiFlag", cases[i].iniFlag, kFlagsIni));
        Write(u"BidiFlag", REG_BINARY, &cases[i].dataFlag, 4);
        const BYTE func = 0x5A;
        Write(u"BidiFunc", REG_BINARY, &func, 1);
        PrnClearEnvItem(ctx, ITEM_qdmBiDirect);
        EXPECT_EQ(PrnDecideBidiConfiguration(ctx, nullptr) != 0, cases[i].stored);
        EXPECT_EQ(PrnGetEnvItem(ctx, ITEM_qdmBiDirect), cases[i].stored ? 1 : 0);
        if (cases[i].stored && !(cases[i].iniFlag != nullptr && !cases[i].client)) {
            EXPECT_EQ(PrnGetEnvItem(ctx, ITEM_qdmBidiFunc), 0x5A);
        }
    }
    // The model switch off: nothing is decided.
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    WCHAR settings[MAX_PATH];
    lstrcpynW(settings, OptGetSettingsIniPath(ctx), MAX_PATH);
    ASSERT_TRUE(WritePrivateProfileStringW(StgGetLanguageSectionName(ctx), u"bIsBIDISupportForQUMA", u"0", settings));
    PrnClearEnvItem(ctx, ITEM_qdmBiDirect);
    EXPECT_TRUE(PrnDecideBidiConfiguration(ctx, nullptr));
    EXPECT_EQ(PrnGetEnvItem(ctx, ITEM_qdmBiDirect), 0);
}

TEST_F(PrnBidi, DefaultTraysAreAppliedOnceUntilTheMarkerIsSet) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const DWORD zero = 0, one = 1;
    Write(u"BidiExFlag", REG_BINARY, &zero, 4);
    Write(u"BidiFlag", REG_BINARY, &one, 4);  // printer data that can be written
    OptSetItemValue(ctx, ITEM_qdmChapterDefTray1, 7);
    EXPECT_FALSE(PrnIsBidiExFlagSet(ctx));
    PrnApplyDeviceDefaultTrays(ctx);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_wdmChapterTray, nullptr), 7);
    EXPECT_EQ(Narrow(Ini(u"P1", u"wdmChapterTray")), "7");

    ASSERT_TRUE(PrnSetBidiExFlag(ctx));
    EXPECT_TRUE(PrnIsBidiExFlagDataSet(printer_));
    EXPECT_TRUE(PrnIsBidiExFlagSet(ctx));
    OptSetItemValue(ctx, ITEM_qdmChapterDefTray1, 9);
    PrnApplyDeviceDefaultTrays(ctx);
    EXPECT_EQ(OptGetItemValue(ctx, ITEM_wdmChapterTray, nullptr), 7);

    // A printer that is no client with the key in its flags INI keeps the
    // marker there.
    ASSERT_TRUE(WritePrivateProfileStringW(u"P1", u"BidiExFlag", u"0", kFlagsIni));
    EXPECT_TRUE(PrnHasFlagsIniBidiExFlag(ctx));
    EXPECT_FALSE(PrnGetFlagsIniBidiExFlag(ctx));
    ASSERT_TRUE(PrnSetBidiExFlag(ctx));
    EXPECT_EQ(Narrow(Ini(u"P1", u"BidiExFlag", kFlagsIni)), "1");
}

TEST_F(PrnBidi, AShortRefreshWithoutBidirectionalSupportEmptiesTheVersions) {
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmSystemVersion), u"1.0");
    OptSetItemText(ctx, OptFindItem(ctx, ITEM_qdmEmulationVersion), u"2.0");
    EXPECT_FALSE(PrnRefreshBidiWithProgress(ctx, nullptr));
    EXPECT_EQ(Narrow(Text(ctx, ITEM_qdmSystemVersion)), "");
    EXPECT_EQ(Narrow(Text(ctx, ITEM_qdmEmulationVersion)), "");
    EXPECT_FALSE(PrnQueryDeviceThroughModules(ctx, nullptr));  // nobody answers event 17
}

// The refresh reads a version text into a buffer of 64 characters: an 8-bit
// text of more characters than that is left alone, one that fits (64 bytes
// of a wide text are 32 characters) is emptied.
TEST_F(PrnBidi, TheShortRefreshReadsOnlyTextsThatFitItsBuffer) {
    struct Case {
        uint32_t kind, width;
        bool emptied;
    };
    const Case cases[] = {
        {ITEM_KIND_ANSI_TEXT, 64, true},
        {ITEM_KIND_ANSI_TEXT, 100, false},
        {ITEM_KIND_WIDE_TEXT, 128, true},
        {ITEM_KIND_WIDE_TEXT, 130, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        DriverContext* ctx = Context();
        ASSERT_NE(ctx, nullptr);
        ItemRecord* item = OptFindItem(ctx, ITEM_qdmSystemVersion);
        ASSERT_NE(item, nullptr);
        item->type = MakeItemType(cases[i].kind, cases[i].width, ItemTypeSection(item->type));
        ASSERT_NE(OptSetItemText(ctx, item, u"1.0"), nullptr);
        EXPECT_FALSE(PrnRefreshBidiWithProgress(ctx, nullptr));
        WCHAR text[160] = {};
        ASSERT_NE(OptGetItemText(ctx, item, text), nullptr);
        EXPECT_EQ(Narrow(text), cases[i].emptied ? "" : "1.0");
    }
}

}  // namespace
