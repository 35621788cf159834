// The sample printer for the interface library's tests.
//
// UiPrinterTest is SamplePrinterTest with the core running as the interface
// library (its variants registered as the library's attach does), plus the
// job-control module double: InstallJobControl copies it into the driver
// directory as VOVAZ64.DLL, Configure writes its answers and clears its call
// log, JobLog reads the log's lines.
#pragma once

#include <string>
#include <vector>

#include "prn.h"
#include "sample_printer_fixture.h"

class UiPrinterTest : public SamplePrinterTest {
protected:
    using SamplePrinterTest::SamplePrinterTest;
    void SetUp() override;
    void TearDown() override;

    void InstallJobControl() const;
    // A terminal server (5.2) with the configuration-sync switch on and the
    // sync module double installed; its script is the test's to write.
    void InstallConfigSyncOnTerminalServer() const;
    void Configure(const std::string& sections) const;
    std::vector<std::string> JobLog() const;

    // A host file of the build tree (the built libraries and doubles).
    static std::string BuiltFile(const std::string& rel);
};

// Appends a record to the context's copy of a dialog. The array is made
// anew as the dialog's own (GlobalAlloc), so the context frees it; the
// array it replaces is freed unless it lies in the context's block of
// copied arrays. Answers the new record.
inline ControlRecord* AppendControlRecord(DriverContext* ctx, DialogRecord* dialog, const ControlRecord& row) {
    const int16_t n = dialog->controlCount;
    auto* rows = static_cast<ControlRecord*>(GlobalAlloc(GPTR, sizeof(ControlRecord) * (n + 1)));
    for (int16_t i = 0; i < n; ++i) rows[i] = dialog->controls[i];
    rows[n] = row;
    if (dialog->controls != nullptr && !OptIsInControlBlock(ctx->dialogs, dialog->controls))
        GlobalFree(dialog->controls);
    dialog->controls = rows;
    dialog->controlCount = static_cast<int16_t>(n + 1);
    return &rows[n];
}

// UTF-16 to 8-bit for messages (non-ASCII as '?').
std::string Narrow(const std::u16string& s);
