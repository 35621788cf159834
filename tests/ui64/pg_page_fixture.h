// A page of the engine for tests of change handling and the refresh: the
// sample printer with its description file's rules edited as the test
// needs (EditModel, before the context compiles it), a dialog of the test's
// own resource script with its own records bound to the model, and
// extension modules that record the engine's events and refusal notices.
#pragma once

#include <string>
#include <vector>

#include "model/mdl_query.h"
#include "option/opt_modules.h"
#include "pg_controls.h"
#include "pg_engine.h"
#include "plat_test.h"
#include "plat_user_test.h"
#include "ui_driver.h"
#include "ui_fixture.h"

struct PgPageRecorder {
    std::vector<uint32_t> events;               // every event broadcast, in order
    std::vector<std::pair<uint32_t, uint64_t>> uiMessages;  // engine messages offered (message, wParam)
    int Count(uint32_t event) const {
        int n = 0;
        for (uint32_t e : events) n += e == event ? 1 : 0;
        return n;
    }
};
inline PgPageRecorder* g_pageRecorder = nullptr;

inline int RecordEvent(DriverContext*, uint32_t event, void*, void*) {
    if (g_pageRecorder != nullptr) g_pageRecorder->events.push_back(event);
    return 0;
}
inline int RecordUiMessage(DriverContext*, DialogRecord*, ControlRecord*, uint32_t message, uint64_t wParam, uint64_t,
                           void*) {
    if (g_pageRecorder != nullptr && message >= WM_APP) g_pageRecorder->uiMessages.push_back({message, wParam});
    return 0;
}

class PgPageTest : public UiPrinterTest {
protected:
    static constexpr uint16_t kDialogId = 9001;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiPrinterTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(EditModel());
        ctx_ = Context();
        ASSERT_NE(ctx_, nullptr);
        g_pageRecorder = &recorder_;
        int32_t count = 0;
        const ExtensionModule* table = OptGetExtensionModuleTable(&count);
        std::vector<ExtensionModule> rows(table, table + count);
        rows[0].pfnOnEvent = RecordEvent;
        rows[0].pfnOnUiMessage = RecordUiMessage;
        ASSERT_TRUE(OptLoadExtensionModules(ctx_, rows.data(), count));
    }

    void TearDown() override {
        if (page_.window != nullptr) DestroyWindow(page_.window);
        if (engineWindow_ != nullptr) DestroyWindow(engineWindow_);
        if (engineDialog_ != nullptr) {
            engineDialog_->controls = savedControls_;
            engineDialog_->controlCount = savedCount_;
            engineDialog_->window = nullptr;
        }
        g_pageRecorder = nullptr;
        UiPrinterTest::TearDown();
    }

    // The description file's rules as the test needs them.
    virtual void EditModel() {}
    void ReplaceInModel(const std::string& from, const std::string& to) const {
        const std::string path = "C/Windows/System32/spool/drivers/x64/3/QMSAMPLE.QPD";
        std::string text = ReadHostFile(path);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        WriteHostFile(path, text);
    }

    // A control record of the page: bound to the item (and its feature's
    // node when node is true).
    ControlRecord Control(uint16_t id, uint16_t type, uint16_t itemId, bool node = true) const {
        ControlRecord c{};
        c.controlId = id;
        c.secondId = id;
        c.type = type;
        if (itemId != 0) {
            c.item = OptFindItem(ctx_, itemId);
            if (node) c.node = const_cast<ModelNode*>(MdlGetActiveFeatureNode(itemId, ctx_));
        }
        return c;
    }

    // Shows the dialog of script (registered for the host program) with the
    // page's records; the dialog procedure shows the deferred alerts of
    // number edits, as the page procedure does. The dialog carries the
    // context in DWLP_USER, as the engine's dialogs do (the help buttons and
    // the controls' window procedure find it there), and the test in
    // GWLP_USERDATA.
    void ShowPage(const char* script, std::vector<ControlRecord> controls) {
        DWORD bad = 0;
        ASSERT_TRUE(PlatRegisterResourceScript(u"", script, &bad)) << "line " << bad;
        controls_ = std::move(controls);
        page_.templateId = kDialogId;
        page_.controls = controls_.data();
        page_.controlCount = static_cast<int16_t>(controls_.size());
        page_.window = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kDialogId), nullptr, PageProc,
                                          reinterpret_cast<LPARAM>(this));
        ASSERT_NE(page_.window, nullptr);
        for (ControlRecord& c : controls_) c.window = GetDlgItem(page_.window, c.controlId);
    }

    static INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
            SetWindowLongPtrW(window, DWLP_USER,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<PgPageTest*>(lParam)->ctx_));
            return TRUE;
        }
        auto* self = reinterpret_cast<PgPageTest*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr && message == PG_WM_DEFERRED_ALERT) {
            PgShowAlert(self->ctx_, reinterpret_cast<const AlertRule*>(lParam), window);
            return TRUE;
        }
        return FALSE;
    }

    // Shows the model's dialog through the engine's own page procedure with
    // records (which must outlive the page) in place of the model's, which
    // come back at TearDown; answers the dialog window, the messages of its
    // creation played and the recorder emptied.
    HWND ShowEnginePage(DialogRecord* dialog, std::vector<ControlRecord>& records) {
        engineDialog_ = dialog;
        savedControls_ = dialog->controls;
        savedCount_ = dialog->controlCount;
        dialog->controls = records.data();
        dialog->controlCount = static_cast<int16_t>(records.size());
        ctx_->activeDialog = dialog->templateId;
        engineWindow_ = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(dialog->templateId), nullptr, PgPageDialogProc,
                                           reinterpret_cast<LPARAM>(ctx_));
        UiDriver::RunUntilIdle();
        recorder_ = PgPageRecorder{};
        return engineWindow_;
    }

    ControlRecord* Find(uint16_t id) {
        for (ControlRecord& c : controls_)
            if (c.controlId == id) return &c;
        return nullptr;
    }

    static std::vector<PLAT_MESSAGE_BOX> Boxes() {
        std::vector<PLAT_MESSAGE_BOX> out(PlatGetMessageBoxCount());
        for (DWORD i = 0; i < out.size(); ++i) PlatGetMessageBox(i, &out[i]);
        return out;
    }

    DriverContext* ctx_ = nullptr;
    DialogRecord page_{};
    std::vector<ControlRecord> controls_;
    PgPageRecorder recorder_;

private:
    DialogRecord* engineDialog_ = nullptr;  // ShowEnginePage's dialog and the records it had
    ControlRecord* savedControls_ = nullptr;
    int16_t savedCount_ = 0;
    HWND engineWindow_ = nullptr;
};
