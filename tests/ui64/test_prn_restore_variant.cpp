// The interface library's restore-file variant: warnings for files that do
// not fit (shown only once the settings mutex is released), result codes 1
// and 3, stamp transfers without the pattern items' class, and the plain
// import's job-control synchronisation.

#include <string>

#include "plat_test.h"
#include "plat_user_test.h"
#include "settings/settings.h"
#include "settings/stg_restore.h"
#include "ui_fixture.h"

namespace {

const WCHAR kFile[] = u"C:\\_quma\\saved.rsr";
const char kFileHost[] = "C/_quma/saved.rsr";

// The settings-mutex depth when a posted message reached the window: the
// message box dispatches what was posted before it is shown.
DWORD g_depthSeen = 99;
LRESULT depth_probe(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_APP) g_depthSeen = StgGetSettingsLockDepth();
    return DefWindowProcW(h, msg, w, l);
}

class PrnRestoreVariant : public UiPrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiPrinterTest::SetUp());
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
    }
    std::string Header(const std::string& machine) const {
        return "[P1]\r\nRstVersion=322\r\nRstMachine=" + machine +
               "\r\nRstLanguage=" + std::to_string(Value(ctx_, ITEM_qdmLanguageID)) + "\r\nRstOSKind=2\r\n";
    }
    std::u16string LastBox() {
        PLAT_MESSAGE_BOX box{};
        const DWORD n = PlatGetMessageBoxCount();
        if (n == 0 || !PlatGetMessageBox(n - 1, &box)) return u"<none>";
        return box.text;
    }
    DriverContext* ctx_ = nullptr;
};

TEST_F(PrnRestoreVariant, RefusedFilesWarnAfterTheMutexIsReleased) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = depth_probe;
    wc.lpszClassName = u"QDepthProbe";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND probe = CreateWindowExW(0, u"QDepthProbe", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(ctx_->work->useMutex, 0u);  // the import takes the settings mutex

    struct Case {
        const char* name;
        std::string file;
        DWORD flags;
        uint32_t code;
        const char16_t* box;  // part of the warning's text, or null for none
    } cases[] = {
        {"another machine", Header("95") + "dmOrientation=2\r\n", 0, RST_VERSION_MISMATCH, u"does not fit"},
        {"another machine as quality set", Header("95"), RST_CLASS_QUALITY, RST_VERSION_MISMATCH, nullptr},
        {"another machine, silent", Header("95"), RST_SILENT, RST_VERSION_MISMATCH, nullptr},
        {"locked tray differs", Header("96") + "dmDefaultSource=15\r\ndmOrientation=2\r\n", 0, RST_LOCK_MISMATCH,
         u"locked settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint16_t id = 10418; id <= 10433; ++id) OptSetItemValue(ctx_, id, 0);
        OptSetItemValue(ctx_, ITEM_qdmLock000InfoBitTray, 1);
        OptSetItemValue(ctx_, ITEM_dmDefaultSource, 7);
        OptSetItemValue(ctx_, ITEM_dmOrientation, 1);
        WriteHostFile(kFileHost, c.file);
        const DWORD boxes = PlatGetMessageBoxCount();
        g_depthSeen = 99;
        PostMessageW(probe, WM_APP, 0, 0);
        StgImportRestoreFile(printer_, kFile, c.flags, ctx_);
        EXPECT_EQ(OptGetRestoreResult(ctx_), c.code);
        EXPECT_EQ(Value(ctx_, ITEM_dmOrientation), 1);  // nothing imported
        if (c.box == nullptr) {
            EXPECT_EQ(PlatGetMessageBoxCount(), boxes);
            PlatUserRunUntilIdle();
        } else {
            ASSERT_EQ(PlatGetMessageBoxCount(), boxes + 1);
            const std::u16string text = LastBox();
            EXPECT_NE(text.find(c.box), std::u16string::npos) << Narrow(text);
            EXPECT_NE(text.find(kFile), std::u16string::npos) << Narrow(text);
            EXPECT_EQ(g_depthSeen, 0u);  // the mutex was free when the box came up
        }
    }
    DestroyWindow(probe);
}

TEST_F(PrnRestoreVariant, StampPatternItemsTravelOnlyWithTheirClass) {
    const WCHAR* key = OptGetItemName(ctx_, ITEM_wdmWmTilePattern);
    ASSERT_NE(key, nullptr);
    ItemRecord* pattern = OptFindItem(ctx_, ITEM_wdmWmTilePattern);
    pattern->flags &= ~ITEM_IN_STAMP_MASK;
    ASSERT_TRUE(StgExportRestoreFile(printer_, kFile, RST_CLASS_STAMP, ctx_));
    EXPECT_EQ(Ini(u"P1", key, kFile), u"<absent>");
    EXPECT_EQ(pattern->flags & ITEM_IN_STAMP_MASK, 0u);  // not marked by the transfer
    pattern->flags |= ITEM_IN_STAMP;
    ASSERT_TRUE(StgExportRestoreFile(printer_, kFile, RST_CLASS_STAMP, ctx_));
    EXPECT_NE(Ini(u"P1", key, kFile), u"<absent>");
    // The shared engine marks them itself.
    PrnRegisterRestoreVariant(FALSE);
    pattern->flags &= ~ITEM_IN_STAMP_MASK;
    ASSERT_TRUE(StgExportRestoreFile(printer_, kFile, RST_CLASS_STAMP, ctx_));
    EXPECT_NE(Ini(u"P1", key, kFile), u"<absent>");
    PrnRegisterRestoreVariant(TRUE);
}

TEST_F(PrnRestoreVariant, PlainImportKeepsAdjustModeAndSyncsJobControl) {
    InstallJobControl();
    Configure("");
    OptSetItemValue(ctx_, ITEM_qdmAdjustMode, 1);
    WriteHostFile(kFileHost, Header("96") + "dmOrientation=2\r\n");
    StgImportRestoreFile(printer_, kFile, 0, ctx_);  // 0: the file lacks most keys
    EXPECT_EQ(OptGetRestoreResult(ctx_), RST_OK);
    EXPECT_EQ(Value(ctx_, ITEM_dmOrientation), 2);
    EXPECT_EQ(Value(ctx_, ITEM_qdmAdjustMode), 1);
    std::string log;
    for (const std::string& line : JobLog()) log += line + "\n";
    EXPECT_NE(log.find("P1"), std::string::npos) << log;  // opened with the printer's name
}

}  // namespace
