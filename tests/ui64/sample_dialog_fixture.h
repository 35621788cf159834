// The sample printer's pages and dialogs as the engine opens them, shown and
// run until idle, each window destroyed and forgotten after the test; message
// boxes are answered OK.
#pragma once

#include <vector>

#include "engine_dialogs.h"
#include "pg_page_fixture.h"

class PgSampleDialogTest : public PgPageTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PgPageTest::SetUp());
        Prepare();
        PgStartEngine(ctx_, nullptr);
        PlatSetMessageBoxPolicy(PLAT_MSGBOX_FIXED, IDOK);
    }
    void TearDown() override {
        for (HWND w : opened_) DestroyWindow(w);
        for (uint16_t id : dialogs_) ForgetEngineDialog(ctx_, id);
        PgPageTest::TearDown();
    }
    // What a test needs of the printer before the engine starts.
    virtual void Prepare() {}
    HWND Open(uint16_t id) {
        dialogs_.push_back(id);
        HWND w = OpenEngineDialog(ctx_, id, nullptr, &opened_);
        if (w != nullptr) ShowWindow(w, SW_SHOW);  // pages and modal templates are made hidden
        UiDriver::RunUntilIdle();
        return w;
    }
    std::vector<HWND> opened_;
    std::vector<uint16_t> dialogs_;
};
