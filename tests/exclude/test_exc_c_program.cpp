// Runs the C caller's cases of exc_c_cases.c.

#include "exc_fixture.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"

extern "C" {
// Each case returns null when it passes, or else a text telling what failed, which the loop at the
// end prints.
const char* ExcCaseBaseWithoutTray(void);
const char* ExcCaseBufferProtocol(void);
const char* ExcCaseUpdates(void);
const char* ExcCaseStoredBase(void);
const char* ExcCaseChangeTexts(void);
const char* ExcCaseQueries(void);
}

namespace {

// The cases take no arguments, so the printer settings they rely on are stored before the first
// one runs.
TEST_F(ExcTest, CallerProgramInC) {
    // The printer's stored settings: a sample job, one text and one image
    // stamp; the duplex unit installed, so that the bases may print on both sides.
    const DWORD installed = 1;
    Write(u"Duplex", REG_BINARY, &installed, sizeof installed);
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const EnumeratorEntry* sample = OptFindEnumeratorByName("IDS_JOBTYPE_SAMPLE");
    ASSERT_NE(sample, nullptr);
    // The enumerator carries a UI value, hence this setter and not OptSetItemValue, which takes
    // the stamp kinds below.
    OptSetItemUiValueById(ctx, ITEM_qdmPrnMethod, sample->value);
    ASSERT_TRUE(StgSaveItems(ctx->printer, ctx, VALUE_SECTION_DEVMODE, 0));
    const struct {
        int64_t kind;
        uint16_t item;
        const WCHAR* text;
    } stamps[] = {{1, ITEM_wdmWmChar, u"DRAFT"}, {2, ITEM_wdmWmImage, u"C:\\stamps\\logo.bmp"}};
    // Both stamps are built in the one context: StgSaveStamp stores its current stamp fields under
    // index i, so kind and text are set first. Index 0 becomes kind 1 with DRAFT, index 1 kind 2
    // with the image path.
    for (uint32_t i = 0; i < std::size(stamps); ++i) {
        OptSetItemValue(ctx, ITEM_qdmWmKind, stamps[i].kind);
        OptSetItemText(ctx, OptFindItem(ctx, stamps[i].item), stamps[i].text);
        ASSERT_TRUE(StgSaveStamp(ctx, i));
    }

    struct Case {
        const char* name;
        const char* (*run)(void);
    } cases[] = {
        {"base without TRAY", ExcCaseBaseWithoutTray},
        {"buffer protocol", ExcCaseBufferProtocol},
        {"updates", ExcCaseUpdates},
        {"stored base", ExcCaseStoredBase},
        {"change texts", ExcCaseChangeTexts},
        {"queries", ExcCaseQueries},
    };
    // A failing case does not stop the later ones, and all run in this order without the settings
    // being stored afresh in between.
    for (const Case& c : cases) {
        const char* failure = c.run();
        EXPECT_EQ(failure, nullptr) << c.name << ": " << (failure != nullptr ? failure : "");
    }
}

}  // namespace
