// The document and page flow of a print job (DrvStartDoc, DrvStartPage,
// DrvSendPage, DrvEndDoc) and the binding of the stream to its receiver:
// the model's output module, loaded by name from the driver directory at
// each document, or the first output-filter plug-in, which then receives
// the stream and the chain of names behind it.
//
// Order of one page: [output StartPage] JobStart text, JOBNAME line and
// device mode (first page or after a reset: every job header of a document
// carries the job name and document values of its first), PageStart text
// with the empty page body, records; at the page's end [output EndPage]
// before the record blocks, then the PageEnd text. Loads and frees the
// output library; adds the driver directory to the process PATH (unguarded
// process state).

#include <cstring>
#include <iterator>

#include "gr_private.h"
#include "model/mdl_eval.h"
#include "model/mdl_query.h"
#include "option/opt_park.h"
#include "settings/settings.h"

namespace {

constexpr uint16_t CORE_HOOK_PREVIEW_PRINT = 1420;
// qdmPrnMethod of locked print: held at the printer until its password is typed there.
constexpr int64_t kPrintMethodLocked = 1;

template <class T>
T export_of(HMODULE module, const char* name) {
    return module != nullptr ? reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

bool first_page_passthrough(const RenderDevice* d) { return d->passThrough != 0 && d->pageNumber == 1; }

// Forgets everything bound to the loaded output library and frees it.
void unbind_output(RenderDevice* d) {
    RecordWriter& w = d->writer;
    if (d->filterInterface != nullptr && d->filterDisposeInterface != nullptr)
        d->filterDisposeInterface(d->filterInterface);
    d->filterInterface = nullptr;
    d->filterGetInterface = nullptr;
    d->filterDisposeInterface = nullptr;
    if (w.outputModule != nullptr) FreeLibrary(w.outputModule);
    w.outputModule = nullptr;
    w.outputHandle = nullptr;
    w.writeFunction = nullptr;
}

// Ends the document on the bound output (the filter's EndDoc and Close, or
// the module's DrvSplEndDoc and DrvSplClose) and frees the output. A
// document whose output failed or lost bytes is not ended as a whole job:
// the output only closes its handle.
void end_output_document(RenderDevice* d) {
    RecordWriter& w = d->writer;
    const bool whole = (d->stateFlags & (DEV_OUTPUT_FAILED | DEV_OUTPUT_DROPPED)) == 0;
    if (d->filterActive != 0 && d->filterInterface != nullptr) {
        if (whole && d->filterInterface->pfnEndDoc != nullptr) d->filterInterface->pfnEndDoc(w.outputHandle);
        if (d->filterInterface->pfnClose != nullptr) d->filterInterface->pfnClose(w.outputHandle);
    } else {
        GrSplHandleCall end = export_of<GrSplHandleCall>(w.outputModule, "DrvSplEndDoc");
        if (whole && end != nullptr) end(w.outputHandle);
        GrSplHandleCall close = export_of<GrSplHandleCall>(w.outputModule, "DrvSplClose");
        if (close != nullptr) close(w.outputHandle);
    }
    // The interface is disposed of and the library freed; nothing keeps a
    // pointer into it.
    unbind_output(d);
}

// The output failed to bind, start or end a page: the last error names
// why. The module's own last error is not kept: a module may leave one of
// its own unrelated calls there (a log file opened, "already exists").
BOOL output_failed(DWORD error) {
    SetLastError(error);
    return FALSE;
}

void drop_filters(RenderDevice* d) {
    StgFreePluginList(d->filterPlugins);
    d->filterPlugins = nullptr;
    GrFreeFilterChain(d->filterChain);
    d->filterChain = nullptr;
    d->filterActive = 0;
}

// Forgets the document's header values (secrets among them are wiped).
void free_document_fields(RenderDevice* d) {
    if (d->documentFields == nullptr) return;
    SecureZeroMemory(d->documentFields, sizeof *d->documentFields);
    GrFreeBlock(d->blockList, d->documentFields);
    d->documentFields = nullptr;
}

void free_job_name(RenderDevice* d) {
    if (d->jobName != nullptr) GrFreeBlock(d->blockList, d->jobName);
    d->jobName = nullptr;
    d->jobNameLength = 0;
}

// The document name of a spooled job, or none: GetJobW level 2 into a
// buffer of the device's block list; the caller frees *block.
const WCHAR* spooler_document_name(RenderDevice* d, void** block) {
    *block = nullptr;
    DWORD needed = 0;
    GetJobW(d->printer, d->jobId, 2, nullptr, 0, &needed);
    if (needed < sizeof(JOB_INFO_2W) || needed > 0x100000) return nullptr;
    *block = GrAllocBlock(d->blockList, needed);
    if (*block == nullptr) return nullptr;
    if (!GetJobW(d->printer, d->jobId, 2, static_cast<LPBYTE>(*block), needed, &needed)) return nullptr;
    JOB_INFO_2W info;
    std::memcpy(&info, *block, sizeof info);
    return info.pDocument;
}

// The 8-bit job name of the device from a document name.
void set_job_name(RenderDevice* d, const WCHAR* name) {
    if (name == nullptr || name[0] == 0) return;
    const uint32_t units = static_cast<uint32_t>(lstrlenW(name));
    if (units > 0x7FFF) return;
    auto* text = static_cast<char*>(GrAllocBlock(d->blockList, (units + 1) * 2));
    if (text == nullptr) return;
    const uint32_t n = GrWideToDeviceText(text, name, units * 2);
    text[n] = 0;
    d->jobName = text;
    d->jobNameLength = static_cast<uint16_t>(n);
}

// Loads the output (filter or module) and starts the document on it.
BOOL bind_and_start(RenderDevice* d, DWORD jobIdArgument) {
    WCHAR path[MAX_PATH] = {};
    const bool havePath = GrGetOutputModulePath(d, d->printer, path, TRUE) != FALSE;
    RecordWriter& w = d->writer;
    unbind_output(d);
    GrFreeFilterChain(d->filterChain);
    d->filterChain = nullptr;
    if (d->filterActive != 0) {
        char path8[2 * MAX_PATH + 1] = {};
        GrWideToDeviceString(path8, sizeof path8, havePath ? path : TEXT(""));
        d->filterChain = GrBuildFilterChain(d->filterPlugins, path8);
        if (d->filterChain == nullptr) {
            StgFreePluginList(d->filterPlugins);
            d->filterPlugins = nullptr;
            d->filterActive = 0;
        }
    }
    if (d->filterActive != 0) {
        w.outputModule = LoadLibraryA(d->filterChain->names[0]);
        if (w.outputModule == nullptr) {
            drop_filters(d);
            if (havePath) w.outputModule = LoadLibraryW(path);
        }
    } else if (havePath) {
        w.outputModule = LoadLibraryW(path);
    }
    if (d->filterActive != 0) {
        if (!GrBindOutputFilter(d)) {
            drop_filters(d);
            unbind_output(d);
            return output_failed(ERROR_PROC_NOT_FOUND);
        }
        w.writeFunction = d->filterInterface->pfnWrite;
        if (d->filterInterface->pfnOpen == nullptr ||
            !d->filterInterface->pfnOpen(&w.outputHandle, d->filterChain->names)) {
            unbind_output(d);
            return output_failed(ERROR_OPEN_FAILED);
        }
        if (d->filterInterface->pfnStartDoc != nullptr)
            d->filterInterface->pfnStartDoc(w.outputHandle, d->printer, jobIdArgument);
        return TRUE;
    }
    if (w.outputModule == nullptr) return output_failed(ERROR_MOD_NOT_FOUND);
    w.writeFunction = export_of<GrWriteFunction>(w.outputModule, "DrvSplWritePrinter");
    GrSplStartDoc start = export_of<GrSplStartDoc>(w.outputModule, "DrvSplStartDocEx");
    if (start == nullptr) start = export_of<GrSplStartDoc>(w.outputModule, "DrvSplStartDoc");
    if (start != nullptr) w.outputHandle = start(d->printer, jobIdArgument);
    return TRUE;
}

// The output's start or end of a page: the filter's slot, or the module's
// export when it has it. Answers the filter's EndPage result, else TRUE.
BOOL output_page_call(RenderDevice* d, bool end) {
    RecordWriter& w = d->writer;
    if (d->filterActive != 0 && d->filterInterface != nullptr) {
        if (!end) {
            if (d->filterInterface->pfnStartPage != nullptr) d->filterInterface->pfnStartPage(w.outputHandle);
            return TRUE;
        }
        if (d->filterInterface->pfnEndPage == nullptr) return TRUE;
        if (d->filterInterface->pfnEndPage(w.outputHandle)) return TRUE;
        return output_failed(ERROR_WRITE_FAULT);
    }
    GrSplHandleCall call = export_of<GrSplHandleCall>(w.outputModule, end ? "DrvSplEndPage" : "DrvSplStartPage");
    if (call != nullptr) call(w.outputHandle);
    return TRUE;
}

BOOL write_job_name_block(RenderDevice* d) {
    auto* line = static_cast<char*>(GrAllocBlock(d->blockList, 2 * GR_JOB_NAME_MAX + 64));
    if (line == nullptr) return TRUE;
    const uint32_t length = GrBuildJobNameLine(d->jobName, d->jobNameLength, line);
    uint8_t header[BLOCK_HEADER_SIZE];
    GrPutBlockHeader(header, BLOCK_JOB_START, length);
    if (!GrWriteOutput(&d->writer, header, sizeof header)) {
        GrFreeBlock(d->blockList, line);
        return FALSE;
    }
    GrWriteOutput(&d->writer, line, length);
    GrFreeBlock(d->blockList, line);
    return TRUE;
}

// The copy count of the document, after the settings were loaded again: a
// document taken over from a reset keeps the count its first job header
// carried; otherwise the count SETCOPYCOUNT set on the device, when it was
// sent, wins over the device mode's. The count becomes the document's.
void fix_document_copies(RenderDevice* d) {
    int16_t wanted = d->escapeCopies;
    if ((d->stateFlags & DEV_RESET_PENDING) != 0 && d->documentCopies != 0) wanted = d->documentCopies;
    if (wanted != 0) OptSetItemUiValueById(d->settings, ITEM_dmCopies, wanted);
    d->copies = static_cast<int16_t>(OptGetItemValue(d->settings, ITEM_dmCopies, nullptr));
    d->documentCopies = d->copies;
}

}  // namespace

// ---------------------------------------------------------------- hooks of later steps



// ---------------------------------------------------------------- output module and filters

BOOL GrGetOutputModulePath(RenderDevice* d, HANDLE printer, WCHAR* path, BOOL withName) {
    if (path == nullptr) return FALSE;
    path[0] = 0;
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed < sizeof(DRIVER_INFO_2W) || needed > 0x100000) return FALSE;
    void* block = GrAllocBlock(d->blockList, needed);
    if (block == nullptr) return FALSE;
    BOOL ok = GetPrinterDriverW(printer, nullptr, 2, static_cast<LPBYTE>(block), needed, &needed);
    DRIVER_INFO_2W info{};
    if (ok) std::memcpy(&info, block, sizeof info);
    const WCHAR* driverPath = ok ? info.pDriverPath : nullptr;
    const int length = driverPath != nullptr ? lstrlenW(driverPath) : 0;
    int cut = -1;
    for (int i = 0; i < length; ++i)
        if (driverPath[i] == TEXT('\\')) cut = i;
    ok = driverPath != nullptr && length <= static_cast<int>(GR_DRIVER_PATH_MAX) && cut >= 0;
    if (ok) {
        std::memcpy(path, driverPath, static_cast<size_t>(cut) * sizeof(WCHAR));
        path[cut] = 0;
    }
    GrFreeBlock(d->blockList, block);
    if (!ok) return FALSE;

    // The driver directory joins the process PATH unless the value holds it.
    // PATH may grow between two reads (another thread sets it): a read that
    // answers a larger size is made again with that size, a few times; PATH
    // is left as it is when it never fits.
    WCHAR small[GR_PATH_BUFFER_CCH];
    WCHAR* value = small;
    DWORD capacity = GR_PATH_BUFFER_CCH;
    const DWORD dirLength = static_cast<DWORD>(cut);
    DWORD got = GetEnvironmentVariableW(TEXT("PATH"), small, capacity);
    for (uint32_t attempt = 0; value != nullptr && (got >= capacity || got + dirLength + 2 > capacity); ++attempt) {
        // got is the size the value needs (its NUL included) when it did not fit.
        const uint64_t need = static_cast<uint64_t>(got >= capacity ? got : got + 1) + dirLength + 2;
        if (value != small) GrFreeBlock(d->blockList, value);
        value = nullptr;
        if (attempt == GR_PATH_READ_ATTEMPTS || need > GR_PATH_VALUE_MAX_CCH) break;
        capacity = static_cast<DWORD>(need);
        value = static_cast<WCHAR*>(GrAllocBlock(d->blockList, capacity * static_cast<uint32_t>(sizeof(WCHAR))));
        if (value != nullptr) got = GetEnvironmentVariableW(TEXT("PATH"), value, capacity);
    }
    if (value != nullptr) {
        if (got == 0) value[0] = 0;
        bool present = false;
        for (DWORD i = 0; i + dirLength <= got && !present; ++i)
            present = std::memcmp(value + i, path, dirLength * sizeof(WCHAR)) == 0;
        if (!present) {
            if (got > 0) value[got++] = TEXT(';');
            std::memcpy(value + got, path, dirLength * sizeof(WCHAR));
            value[got + dirLength] = 0;
            SetEnvironmentVariableW(TEXT("PATH"), value);
        }
        if (value != small) GrFreeBlock(d->blockList, value);
    }
    if (!withName) return TRUE;
    const int nameLength = lstrlenW(d->outputModuleName);
    if (nameLength == 0 || cut + 1 + nameLength >= MAX_PATH) {
        path[0] = 0;
        return FALSE;
    }
    path[cut] = TEXT('\\');
    std::memcpy(path + cut + 1, d->outputModuleName, (static_cast<size_t>(nameLength) + 1) * sizeof(WCHAR));
    return TRUE;
}

FilterChainNames* GrBuildFilterChain(const PluginList* plugins, const char* modulePath) {
    if (modulePath == nullptr) return nullptr;
    uint32_t paths = 0;
    size_t textBytes = std::strlen(modulePath) + 1;
    for (uint32_t i = 0; plugins != nullptr && i < plugins->count; ++i) {
        const PluginRecord* p = plugins->records[i];
        if (p == nullptr || p->installPath == nullptr || p->installPath[0] == 0) continue;
        ++paths;
        textBytes += std::strlen(p->installPath) + 1;
    }
    const uint32_t count = paths + 2;
    const size_t bytes = sizeof(FilterChainNames) + count * sizeof(char*) + textBytes;
    auto* chain = static_cast<FilterChainNames*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes));
    if (chain == nullptr) return nullptr;
    chain->count = count;
    chain->names = reinterpret_cast<char**>(chain + 1);
    char* text = reinterpret_cast<char*>(chain->names + count);
    uint32_t at = 0;
    auto add = [&](const char* s) {
        const size_t n = std::strlen(s) + 1;
        std::memcpy(text, s, n);
        chain->names[at++] = text;
        text += n;
    };
    for (uint32_t i = 0; plugins != nullptr && i < plugins->count; ++i) {
        const PluginRecord* p = plugins->records[i];
        if (p != nullptr && p->installPath != nullptr && p->installPath[0] != 0) add(p->installPath);
    }
    add(modulePath);
    chain->names[at] = nullptr;
    return chain;
}

void GrFreeFilterChain(FilterChainNames* chain) {
    if (chain != nullptr) GlobalFree(chain);
}

BOOL GrBindOutputFilter(RenderDevice* d) {
    d->filterInterface = nullptr;
    d->filterGetInterface = nullptr;
    d->filterDisposeInterface = nullptr;
    HMODULE module = d->writer.outputModule;
    d->filterGetInterface = export_of<GrFilterGetInterface>(module, "IQUMAGetInterface");
    if (d->filterGetInterface == nullptr) return FALSE;
    d->filterDisposeInterface = export_of<GrFilterDisposeInterface>(module, "IQUMADisposeInterface");
    OutputFilterInterface* table = nullptr;
    if (!d->filterGetInterface(FILTER_INTERFACE_VERSION, &table) || table == nullptr) return FALSE;
    d->filterInterface = table;
    return TRUE;
}

// ---------------------------------------------------------------- DDI entries

BOOL APIENTRY DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
    RenderDevice* d = GrDeviceOfSurface(pso);
    if (d == nullptr) return FALSE;
    // A model without features or job commands (what a damaged description
    // file compiles to) would print a job without its header: the job
    // fails before anything reaches the output.
    if (!MdlModelIsUsable(d->settings)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    if (dwJobId != 0) d->jobId = dwJobId;
    // A document taken over from a reset after its first job header keeps
    // that header's job name and document values: the job-control module
    // is not asked again.
    const bool takenOver = (d->stateFlags & DEV_RESET_PENDING) != 0 && d->documentFields != nullptr;
    GrRefreshJobSettings(d->settings, d->devmodeCopy, GR_MERGE_START_DOC, d->printer, d->jobId,
                         takenOver ? FALSE : TRUE);
    d->apiUse = static_cast<uint32_t>(OptGetItemValue(d->settings, ITEM_qdmAPIUseFlag, nullptr));
    d->previewPrint = MdlEvalCoreHook(d->settings, CORE_HOOK_PREVIEW_PRINT) != 0 ? 1 : 0;
    if (d->apiUse != 0 || d->previewPrint != 0) d->reduceImagesOnHost = 0;
    fix_document_copies(d);

    // A print method that the user's own settings INI holds and that
    // differs from the job's: the stored settings are applied again. A
    // settings INI every user of the machine shares names another user's
    // pick, a method it does not hold names none, and a job asked to be
    // locked stays locked: none of them changes the job.
    ItemRecord* method = OptFindItem(d->settings, ITEM_qdmPrnMethod);
    if (method != nullptr && method->key != nullptr && OptIsSettingsIniPerUser(d->settings)) {
        const WCHAR* ini = OptGetSettingsIniPath(d->settings);
        WCHAR text[16] = {};
        const bool held = StgIniReadString(OptGetPrinterName(d->settings), method->key, TEXT(""), text,
                                           static_cast<DWORD>(std::size(text)), ini) != 0;
        const UINT stored = StgIniReadInt(OptGetPrinterName(d->settings), method->key, 0, ini);
        const int64_t current = OptReadItem(d->settings, method);
        if (held && current != kPrintMethodLocked && static_cast<int64_t>(static_cast<int32_t>(stored)) != current) {
            if (!GrMergeIncomingDevmode(d->settings, nullptr, GR_MERGE_START_DOC)) return FALSE;
            fix_document_copies(d);
        }
    }

    // A document still open (DrvStartDoc again without DrvEndDoc) is ended
    // on its output, and its library freed, before this one binds its own.
    if ((d->stateFlags & (DEV_IN_DOCUMENT | DEV_RESET_PENDING)) == DEV_IN_DOCUMENT) {
        end_output_document(d);
        d->stateFlags &= ~(DEV_IN_DOCUMENT | DEV_OUTPUT_DROPPED);
    }
    if ((d->stateFlags & DEV_RESET_PENDING) == 0 && !bind_and_start(d, dwJobId)) return FALSE;

    d->stateFlags |= DEV_IN_DOCUMENT;
    if ((d->stateFlags & DEV_RESET_PENDING) == 0) {
        d->pageNumber = 0;
        d->stateFlags &= ~DEV_PAGE_OPEN;
        free_job_name(d);
        free_document_fields(d);
    }
    const WCHAR* name = pwszDocName;
    void* jobBlock = nullptr;
    if (d->emfSpool != 0) {
        const WCHAR* spooled = spooler_document_name(d, &jobBlock);
        if (spooled != nullptr && spooled[0] != 0) name = spooled;
    }
    if (name != nullptr && name[0] != 0 && !(takenOver && d->jobName != nullptr)) {
        free_job_name(d);
        set_job_name(d, name);
    }
    if (jobBlock != nullptr) GrFreeBlock(d->blockList, jobBlock);
    return TRUE;
}

BOOL APIENTRY DrvStartPage(SURFOBJ* pso) {
    RenderDevice* d = GrDeviceOfSurface(pso);
    if (d == nullptr) return FALSE;
    d->pageStarted = 1;
    output_page_call(d, false);
    if (d->stateFlags & DEV_OUTPUT_FAILED) {
        SetLastError(d->outputError);
        return FALSE;
    }
    if (d->stateFlags & DEV_PAGE_OPEN) return TRUE;
    d->stateFlags |= DEV_PAGE_OPEN;
    ++d->pageNumber;
    RecordWriter* w = &d->writer;
    if (d->pageNumber == 1 || (d->stateFlags & DEV_RESET_PENDING)) {
        d->stateFlags &= ~DEV_RESET_PENDING;
        GrFreeRecordChunks(w);
        GrResetRecordWriter(w);
        // Every job header of a document carries the document's values of
        // its first: a later one puts them back over the device's settings.
        if (d->documentFields != nullptr) {
            GrPutDocumentFields(d->settings, d->documentFields);
        } else {
            d->documentFields = static_cast<DocumentFields*>(GrAllocBlock(d->blockList, sizeof(DocumentFields)));
            if (d->documentFields != nullptr) GrTakeDocumentFields(d->settings, d->documentFields);
        }
        if (!GrWriteJobStartBlock(w, d->settings)) return FALSE;
        if (d->jobName != nullptr && d->jobNameLength > 0 && !write_job_name_block(d)) return FALSE;
        if (d->previewPrint != 0 && !GrWriteDevmodeBlock(d)) return FALSE;
    }
    if (!first_page_passthrough(d) && !GrWritePageStartBlock(w, d->settings)) return FALSE;
    GrResetDrawingCaches(d);
    GrResetFontCache(d);
    if (!first_page_passthrough(d) &&
        GrPutPageStart(w, static_cast<uint32_t>(d->printableWidthDots), static_cast<uint32_t>(d->printableLengthDots),
                       d->resolution, d->resolution) == nullptr)
        return FALSE;
    return TRUE;
}

BOOL APIENTRY DrvSendPage(SURFOBJ* pso) {
    RenderDevice* d = GrDeviceOfSurface(pso);
    if (d == nullptr) return FALSE;
    GrEmptyGlyphCache(d);
    // The output hears of the page's end before its records are written.
    if (!output_page_call(d, true)) return FALSE;
    RecordWriter* w = &d->writer;
    if (!first_page_passthrough(d) && GrPutPageEnd(w) == nullptr) return FALSE;
    if (!GrFlushRecords(w)) return FALSE;
    if (!first_page_passthrough(d) && !GrWritePageEndBlock(w, d->settings)) return FALSE;
    if ((d->stateFlags & DEV_PAGE_OPEN) == 0) ++d->pageNumber;
    d->stateFlags &= ~DEV_PAGE_OPEN;
    return TRUE;
}

BOOL APIENTRY DrvEndDoc(SURFOBJ* pso, FLONG) {
    RenderDevice* d = GrDeviceOfSurface(pso);
    if (d == nullptr) return FALSE;
    // A document whose output failed, or whose bytes an output without a
    // write function dropped, ends as failed: the engine hears of it and
    // the job is not reported printed. DEV_OUTPUT_FAILED stays with the
    // device; the dropped mark is the document's own.
    const bool failed = (d->stateFlags & (DEV_OUTPUT_FAILED | DEV_OUTPUT_DROPPED)) != 0;
    const DWORD error = d->outputError;
    end_output_document(d);
    free_job_name(d);
    free_document_fields(d);
    d->stateFlags &= ~(DEV_IN_DOCUMENT | DEV_RESET_PENDING | DEV_OUTPUT_DROPPED);
    if ((d->stateFlags & DEV_OUTPUT_FAILED) == 0) d->outputError = 0;
    d->documentCopies = 0;
    if (failed) {
        SetLastError(error != 0 ? error : ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}
