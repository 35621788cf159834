// The page engine's state of a context (UiWorkArea): made by the first
// engine entry that asks for it, kept in the core's work area, and freed by
// the core when the context is released, through the release routine set
// here (the brushes made at engine start are deleted with it, and the
// device values a preset refresh kept are freed).

#include "pg_engine.h"

namespace {

void release_ui_work_area(DriverContext* ctx, void* state) {
    (void)ctx;
    auto* ui = static_cast<UiWorkArea*>(state);
    if (ui == nullptr) return;
    if (ui->faceBrush != nullptr) DeleteObject(ui->faceBrush);
    if (ui->whiteBrush != nullptr) DeleteObject(ui->whiteBrush);
    if (ui->savedDeviceValues != nullptr) GlobalFree(ui->savedDeviceValues);
    GlobalFree(ui);
}

}  // namespace

UiWorkArea* PgGetUiWorkArea(DriverContext* ctx) {
    if (ctx == nullptr || ctx->work == nullptr) return nullptr;
    ContextWorkArea* work = ctx->work;
    if (work->uiState != nullptr) return static_cast<UiWorkArea*>(work->uiState);
    auto* ui = static_cast<UiWorkArea*>(GlobalAlloc(GPTR, sizeof(UiWorkArea)));
    if (ui == nullptr) return nullptr;
    work->uiState = ui;
    work->pfnReleaseUiState = release_ui_work_area;
    return ui;
}
