// The application interfaces through qumaexc.dll, as a program calls them,
// on the sample printer "P1" of Wine's spooler: the C caller's cases of
// tests/exclude/exc_c_cases.c (the PJL command constraint interface) and
// the driver information interface's levels, session and status round
// trip. The printer's stored settings are prepared by the core linked into
// this program, which writes them where the DLL's core reads them (printer
// data, C:\_quma); the answers are those of the Linux build.

#include <cstring>
#include <iterator>

#include "core_flavour.h"
#include "model/model.h"
#include "option/option.h"
#include "qumaexc.h"
#include "settings/settings.h"
#include "settings/stg_user_lists.h"
#include "wine_printer_fixture.h"

extern "C" {
const char* ExcCaseBaseWithoutTray(void);
const char* ExcCaseBufferProtocol(void);
const char* ExcCaseUpdates(void);
const char* ExcCaseStoredBase(void);
const char* ExcCaseChangeTexts(void);
const char* ExcCaseQueries(void);
}

namespace {

// The printer with the core's process state started in this program, as
// the API library's attach starts it.
class WineApiTest : public WinePrinterTest {
protected:
    void SetUp() override {
        WinePrinterTest::SetUp();
        CoreSetFlavour(CoreFlavour::Api);
        StgInitProcessLocks();
        StgResetPlatformAnswers();
        OptInitContextCache();
        MdlFreeModelList();
    }
    void TearDown() override {
        for (DriverContext* ctx : contexts_) OptReleaseContext(ctx, 5);
        contexts_.clear();
        OptPurgeContextCache(1);
        MdlFreeModelList();
        StgFreeProcessLocks();
        CoreSetFlavour(CoreFlavour::None);
        WinePrinterTest::TearDown();
    }
    DriverContext* Context() {
        DriverContext* ctx = OptCreateContextEx(printer_, printer_, nullptr, 0, 0, 0, nullptr);
        EXPECT_NE(ctx, nullptr);
        if (ctx != nullptr) contexts_.push_back(ctx);
        return ctx;
    }

    std::vector<DriverContext*> contexts_;
};

TEST_F(WineApiTest, CallerProgramInC) {
    // The printer's stored settings: a sample job, one text and one image stamp.
    DriverContext* ctx = Context();
    ASSERT_NE(ctx, nullptr);
    const EnumeratorEntry* sample = OptFindEnumeratorByName("IDS_JOBTYPE_SAMPLE");
    ASSERT_NE(sample, nullptr);
    OptSetItemUiValueById(ctx, ITEM_qdmPrnMethod, sample->value);
    ASSERT_TRUE(StgSaveItems(ctx->printer, ctx, VALUE_SECTION_DEVMODE, 0));
    const struct {
        int64_t kind;
        uint16_t item;
        const WCHAR* text;
    } stamps[] = {{1, ITEM_wdmWmChar, L"DRAFT"}, {2, ITEM_wdmWmImage, L"C:\\stamps\\logo.bmp"}};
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
    for (const Case& c : cases) {
        const char* failure = c.run();
        EXPECT_EQ(failure, nullptr) << c.name << ": " << (failure != nullptr ? failure : "");
    }
}

}  // namespace
