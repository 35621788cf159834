// Scripted steps for the stand-in's modal dialog loops: a test hands a
// dialog id and the steps to PlatUserOnDialogShown(id, DialogSteps::run,
// &steps), and each idle turn of that dialog's loop plays the next step on
// the dialog window; the loop runs freely once the steps are spent.
#pragma once

#include <functional>
#include <vector>

#include "windows.h"

using DialogStep = std::function<void(HWND)>;

struct DialogSteps {
    std::vector<DialogStep> steps;
    static BOOL run(HWND window, UINT step, void* context) {
        auto* self = static_cast<DialogSteps*>(context);
        if (step >= self->steps.size()) return FALSE;
        self->steps[step](window);
        return TRUE;
    }
};
