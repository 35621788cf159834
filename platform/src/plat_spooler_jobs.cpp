// Print jobs: documents spooled through a printer handle, the queue of each
// printer, and the print-server impersonation calls.
//
// Reads and writes <root>/spool/jobs: <id>.job (the job's fields, one
// "Key<TAB>Value" line each), <id>.spl (the bytes WritePrinter appends),
// <id>.dm (the job's device mode) and next.txt (the next job id). Every
// export holds SplLock.
//
// The simulated port prints a job the moment its document ends, unless the
// job or its printer is paused: the job then stays in the queue with
// JOB_STATUS_PRINTED (its bytes are the .spl file) until it is deleted. A job
// whose document named an output file is also copied there when printed.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "errhandlingapi.h"
#include "plat_spooler_internal.h"
#include "timezoneapi.h"


namespace {

// StartDocPrinterW and SetJobW share this cap, so renaming a job follows the same length rule as
// starting one.
constexpr size_t kMaxDocName = 4096;  // characters

// In-memory copy of one <id>.job file. Functions load or copy a Job, change it and call save_job;
// a change that is not saved is lost. Queue position and size are not stored here, because
// pack_job gets them at the time of the query.
struct Job {
    DWORD id = 0;
    // Links the job to its queue: jobs_of matches on this value, not on the printer's name.
    std::string folder;  // the printer's folder
    std::u16string document, user, machine, datatype, output;
    // A set of JOB_STATUS_* bits, so several can hold at once, such as paused and printed.
    DWORD status = 0;
    DWORD priority = DEF_PRIORITY;
    DWORD totalPages = 0;
    DWORD pagesPrinted = 0;
    SYSTEMTIME submitted{};
};

// Tags start at 1 because 0 in t_threadTag means the thread has never called RevertToPrinterSelf.
std::atomic<DWORD> g_nextThreadTag{1};
thread_local DWORD t_threadTag = 0;
// The calling thread's identity: the client until RevertToPrinterSelf. A new
// machine root makes every thread a client again (the epoch changes).
thread_local PLAT_IDENTITY t_identity = PLAT_IDENTITY_CLIENT;
// Starts at 0 while g_identityEpoch starts at 1, so a thread that never set an identity does not
// match and counts as the client.
thread_local unsigned t_identityEpoch = 0;
std::atomic<unsigned> g_identityEpoch{1};
std::once_flag g_identityHook;

void new_identity_epoch() { ++g_identityEpoch; }

// Stores the identity together with the current epoch; PlatGetThreadIdentity trusts the pair only
// while the epoch still matches. The reset hook is registered on the first call, which is early
// enough because until then no thread has an identity to drop.
void set_identity(PLAT_IDENTITY identity) {
    std::call_once(g_identityHook, [] { PlatRegisterResetHook(new_identity_epoch); });
    t_identity = identity;
    t_identityEpoch = g_identityEpoch.load();
}

std::string job_file(DWORD id, const char* ext) { return SplDir("jobs") + "/" + std::to_string(id) + ext; }

// String fields of <id>.job: key, member. Printer is the folder and comes apart.
const SplTextField<Job> kJobText[] = {
    {"Document", &Job::document, false}, {"User", &Job::user, false},         {"Machine", &Job::machine, false},
    {"Datatype", &Job::datatype, false}, {"Output", &Job::output, false},
};
// load_job and save_job both walk these tables, so an entry added here is both read and written.
// The key strings are the on-disk format: renaming one stops existing job files from supplying
// that field.
const SplNumberField<Job> kJobNumbers[] = {
    {"Status", &Job::status},
    {"Priority", &Job::priority},
    {"TotalPages", &Job::totalPages},
    {"PagesPrinted", &Job::pagesPrinted},
};
// SYSTEMTIME fields, stored as "Submitted.<name>".
struct TimeField {
    // Key of the line in the job file, compared in full, prefix included.
    const char* key;
    WORD SYSTEMTIME::*field;
};
const TimeField kTimeFields[] = {
    {"Submitted.Year", &SYSTEMTIME::wYear},     {"Submitted.Month", &SYSTEMTIME::wMonth},
    {"Submitted.DayOfWeek", &SYSTEMTIME::wDayOfWeek}, {"Submitted.Day", &SYSTEMTIME::wDay},
    {"Submitted.Hour", &SYSTEMTIME::wHour},     {"Submitted.Minute", &SYSTEMTIME::wMinute},
    {"Submitted.Second", &SYSTEMTIME::wSecond}, {"Submitted.Milliseconds", &SYSTEMTIME::wMilliseconds},
};

// ERROR_SUCCESS, ERROR_INVALID_PARAMETER (no such job) or ERROR_INVALID_DATA.
DWORD load_job(DWORD id, Job* job) {
    std::string text;
    // Id 0 is refused without touching the disk, since a handle uses jobId 0 for "no open
    // document". A failed read of any kind counts as no such job.
    if (id == 0 || PlatReadHostFile(job_file(id, ".job"), &text) != ERROR_SUCCESS) return ERROR_INVALID_PARAMETER;
    std::vector<SplRecord> records;
    if (!SplParseRecords(text, &records)) return ERROR_INVALID_DATA;
    Job j;
    j.id = id;
    std::vector<bool> seen(std::size(kJobText), false);
    for (const SplRecord& r : records) {
        if (r.size() != 2) return ERROR_INVALID_DATA;
        if (r[0] == "Printer") j.folder = r[1];
        if (!SplTakeField<Job>(r, &j, kJobText, kJobNumbers, &seen)) return ERROR_INVALID_DATA;
        for (const TimeField& t : kTimeFields) {
            DWORD v;
            if (r[0] != t.key) continue;
            // The fields are 16 bits wide. Without the range check a stored 70000 would be cut to
            // 4464 and accepted.
            if (!SplParseDword(r[1], &v) || v > 0xFFFF) return ERROR_INVALID_DATA;
            j.submitted.*t.field = static_cast<WORD>(v);
        }
    }
    // A job without a printer folder would belong to no queue, so the file counts as damaged.
    if (j.folder.empty()) return ERROR_INVALID_DATA;
    *job = j;
    return ERROR_SUCCESS;
}

// Rewrites the whole .job file from the same tables load_job reads. The .spl and .dm files are not
// touched.
DWORD save_job(const Job& j) {
    std::vector<SplRecord> records = {{"Printer", j.folder}};
    SplPutFields<Job>(j, kJobText, kJobNumbers, &records);
    for (const TimeField& t : kTimeFields) records.push_back({t.key, std::to_string(j.submitted.*t.field)});
    return SplReplaceStateFile(job_file(j.id, ".job"), SplFormatRecords(records));
}

void remove_job_files(DWORD id) {
    unlink(job_file(id, ".job").c_str());
    unlink(job_file(id, ".spl").c_str());
    unlink(job_file(id, ".dm").c_str());
    // unlink changes the directory directly, so the change has to be noted here for lists kept
    // against the spooler change counter, such as g_jobs.
    SplNoteChange();
}

// Ids of every job file, ascending.
std::vector<DWORD> all_job_ids() {
    std::vector<DWORD> ids;
    DIR* d = opendir(SplDir("jobs").c_str());
    if (d == nullptr) return ids;
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        DWORD id;
        // Takes only names that are a non-zero number followed by ".job": "12.job" gives 12, while
        // ".job" alone, "12.spl" and "next.txt" are passed over.
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".job") == 0 && SplParseDword(n.substr(0, n.size() - 4), &id) &&
            id != 0)
            ids.push_back(id);
    }
    closedir(d);
    // readdir gives no useful order. The sort is numeric, so 10 follows 9, and next_job_id relies
    // on the last element being the highest id.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Every readable job in id order, as read at a spooler change counter value.
SplKept<std::vector<Job>> g_jobs;

// The readable jobs of a printer in queue order.
std::vector<Job> jobs_of(const std::string& folder) {
    // The kept list covers all printers and is filtered by folder below. Callers get copies, so
    // they can change or delete jobs while looping over the result.
    const std::vector<Job>* all = g_jobs.Get();
    if (all == nullptr) {
        uint64_t count = 0;
        // The counter is read before the files. A change made during the scan then has a later
        // count than the one kept with the list.
        bool counted = PlatChangeCount(PLAT_CHANGE_SPOOLER, &count);
        std::vector<Job> jobs;
        for (DWORD id : all_job_ids()) {
            Job j;
            // A job that cannot be read is left out instead of failing the whole queue, so one
            // damaged file does not block the others.
            if (load_job(id, &j) == ERROR_SUCCESS) jobs.push_back(std::move(j));
        }
        g_jobs.Keep(counted, count, std::move(jobs));
        all = &g_jobs.value;
    }
    std::vector<Job> out;
    for (const Job& j : *all)
        if (j.folder == folder) out.push_back(j);
    return out;
}

// Picks an id above both the stored counter and every existing job file, then stores the one after
// it. With 5 in next.txt and 9 as the highest job, the answer is 10 and 11 is written. The caller
// must check the result, because *id is set even when storing the counter fails.
DWORD next_job_id(DWORD* id) {
    std::string text;
    DWORD next = 1;
    // A missing or unparsable counter starts again from 1; the scan below then moves it past the
    // jobs still on disk.
    if (PlatReadHostFile(SplDir("jobs") + "/next.txt", &text) == ERROR_SUCCESS && !SplParseDword(text, &next)) next = 1;
    std::vector<DWORD> ids = all_job_ids();
    if (!ids.empty() && ids.back() >= next) next = ids.back() + 1;
    // Id 0 means "no job" throughout, so it is never handed out. It comes up when the highest job
    // is 0xFFFFFFFF and adding one overflows.
    if (next == 0) next = 1;  // wrapped
    *id = next;
    return SplReplaceStateFile(SplDir("jobs") + "/next.txt", std::to_string(next + 1));
}

// Prints a finished job unless something holds it back.
void print_job(Job* j, const SplPrinter& p) {
    // Any of these bits leaves the job as it is. Testing PRINTED lets SplRunQueue go over a whole
    // queue without printing finished jobs again. ERROR is not in the list, so a job whose output
    // copy failed is tried again on the next run.
    if (j->status & (JOB_STATUS_SPOOLING | JOB_STATUS_PAUSED | JOB_STATUS_DELETING | JOB_STATUS_PRINTED)) return;
    if (p.status & PRINTER_STATUS_PAUSED) return;
    j->status &= ~static_cast<DWORD>(JOB_STATUS_RESTART | JOB_STATUS_ERROR);
    j->status |= JOB_STATUS_PRINTED;
    j->pagesPrinted = j->totalPages;
    if (!j->output.empty()) {
        std::string bytes;
        std::string target;
        // PRINTED was set in advance. If reading the bytes, mapping the path or writing the target
        // fails, it is swapped for ERROR, so the saved status shows the failure.
        if (PlatReadHostFile(job_file(j->id, ".spl"), &bytes) != ERROR_SUCCESS ||
            PlatMapPath(j->output.c_str(), &target) != ERROR_SUCCESS || PlatReplaceFile(target, bytes) != ERROR_SUCCESS)
            j->status = (j->status & ~static_cast<DWORD>(JOB_STATUS_PRINTED)) | JOB_STATUS_ERROR;
    }
    save_job(*j);
}

// Removes a job, or marks it for deletion while its document is still open.
void delete_job(Job* j) {
    if (j->status & JOB_STATUS_SPOOLING) {
        j->status |= JOB_STATUS_DELETING;
        save_job(*j);
        return;
    }
    remove_job_files(j->id);
}

// Deletes a printer that waited for its last spooling job.
void finish_pending_deletion(const std::string& folder) {
    SplPrinter p;
    bool spooling = false;
    if (SplLoadPrinter(folder, &p) != ERROR_SUCCESS || !(p.status & PRINTER_STATUS_PENDING_DELETION)) return;
    SplCountJobs(folder, &spooling);
    if (!spooling) SplRemovePrinter(p);
}

// The job a handle's open document writes: ERROR_SPL_NO_STARTDOC when none.
DWORD open_job(HANDLE hPrinter, std::shared_ptr<SplHandle>* h, Job* job) {
    SplPrinter p;
    DWORD e = SplGetPrinterHandle(hPrinter, h, &p);
    if (e != ERROR_SUCCESS) return e;
    if ((*h)->jobId == 0) return ERROR_SPL_NO_STARTDOC;
    e = load_job((*h)->jobId, job);
    // Here an invalid parameter means the handle names a job whose file can no longer be read. To
    // the writing program that is a cancelled document, not a bad argument.
    return e == ERROR_INVALID_PARAMETER ? ERROR_PRINT_CANCELLED : e;
}

// A handle's open document as open_job answers it; error is ERROR_SUCCESS
// when h and j are valid.
struct OpenJob {
    // open_job fills h and j through their addresses while error is being initialised. Members are
    // built in declaration order, so h and j must stay declared before error.
    explicit OpenJob(HANDLE hPrinter) : error(open_job(hPrinter, &h, &j)) {}
    std::shared_ptr<SplHandle> h;
    Job j;
    DWORD error;
};

// An export on a handle's open document: enters, then finds the job.
struct JobCall : SplEntry, OpenJob {
    explicit JobCall(HANDLE hPrinter) : SplEntry(), OpenJob(hPrinter) {}
};

// Returns 0 for an unsupported level, which callers turn into ERROR_INVALID_LEVEL. pack_job
// depends on that check, since it treats anything other than level 1 as level 2.
size_t job_record_size(DWORD level) {
    return level == 1 ? sizeof(JOB_INFO_1W) : level == 2 ? sizeof(JOB_INFO_2W) : 0;
}

// Adds one job record of `level` at `base`; `position` is 1-based.
DWORD pack_job(SplPack* pack, size_t base, DWORD level, const Job& j, DWORD position, const SplPrinter& p) {
    if (level == 1) {
        JOB_INFO_1W rec{};
        rec.JobId = j.id;
        rec.Status = j.status;
        rec.Priority = j.priority;
        rec.Position = position;
        rec.TotalPages = j.totalPages;
        rec.PagesPrinted = j.pagesPrinted;
        rec.Submitted = j.submitted;
        // The record goes in with null string pointers; the String calls that follow address those
        // fields by their offset from base.
        pack->Record(base, &rec, sizeof rec);
        pack->String(base + offsetof(JOB_INFO_1W, pPrinterName), &p.name);
        pack->String(base + offsetof(JOB_INFO_1W, pMachineName), &j.machine);
        pack->String(base + offsetof(JOB_INFO_1W, pUserName), &j.user);
        pack->String(base + offsetof(JOB_INFO_1W, pDocument), &j.document);
        pack->String(base + offsetof(JOB_INFO_1W, pDatatype), &j.datatype);
        return ERROR_SUCCESS;
    }
    std::string devmode;
    // Read before anything is added, so a device mode that cannot be read fails the call without
    // leaving a half-filled record.
    DWORD e = SplReadDevmode(job_file(j.id, ".dm"), &devmode);
    if (e != ERROR_SUCCESS) return e;
    struct stat st;
    // The size comes from the file itself, so it includes what WritePrinter has appended even when
    // the job came from the kept list. A missing file counts as 0 bytes.
    uint64_t size = stat(job_file(j.id, ".spl").c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    JOB_INFO_2W rec{};
    rec.JobId = j.id;
    rec.Status = j.status;
    rec.Priority = j.priority;
    rec.Position = position;
    rec.StartTime = p.startTime;
    rec.UntilTime = p.untilTime;
    rec.TotalPages = j.totalPages;
    // Size is a 32-bit field. A 5 GiB spool file is reported as 0xFFFFFFFF, where a plain cast
    // would give 1 GiB.
    rec.Size = static_cast<DWORD>(std::min<uint64_t>(size, 0xFFFFFFFFu));
    rec.Submitted = j.submitted;
    rec.PagesPrinted = j.pagesPrinted;
    pack->Record(base, &rec, sizeof rec);
    const std::u16string empty;
    pack->String(base + offsetof(JOB_INFO_2W, pPrinterName), &p.name);
    pack->String(base + offsetof(JOB_INFO_2W, pMachineName), &j.machine);
    pack->String(base + offsetof(JOB_INFO_2W, pUserName), &j.user);
    pack->String(base + offsetof(JOB_INFO_2W, pDocument), &j.document);
    // A job stores no separate notify name, so the submitting user is reported.
    pack->String(base + offsetof(JOB_INFO_2W, pNotifyName), &j.user);
    pack->String(base + offsetof(JOB_INFO_2W, pDatatype), &j.datatype);
    pack->String(base + offsetof(JOB_INFO_2W, pPrintProcessor), &p.printProcessor);
    pack->String(base + offsetof(JOB_INFO_2W, pParameters), &empty);
    pack->String(base + offsetof(JOB_INFO_2W, pDriverName), &p.driver);
    pack->Blob(base + offsetof(JOB_INFO_2W, pDevMode), devmode);
    return ERROR_SUCCESS;
}

// Applies a JOB_CONTROL_* command.
DWORD job_control(Job* j, const SplPrinter& p, DWORD command) {
    switch (command) {
        case 0:
            return ERROR_SUCCESS;
        case JOB_CONTROL_PAUSE:
            j->status |= JOB_STATUS_PAUSED;
            return save_job(*j);
        case JOB_CONTROL_RESUME: {
            j->status &= ~static_cast<DWORD>(JOB_STATUS_PAUSED);
            DWORD e = save_job(*j);
            // Resuming does not print twice: a job that was paused after printing still has
            // PRINTED set, and print_job returns at once.
            if (e == ERROR_SUCCESS) print_job(j, p);
            return e;
        }
        case JOB_CONTROL_CANCEL:
        case JOB_CONTROL_DELETE:
            delete_job(j);
            return ERROR_SUCCESS;
        case JOB_CONTROL_RESTART: {
            // An open document has nothing complete to print yet, so only the flag is recorded.
            // SplEndOpenDocument clears it and prints the job in the normal way.
            if (j->status & JOB_STATUS_SPOOLING) {
                j->status |= JOB_STATUS_RESTART;
                return save_job(*j);
            }
            // PRINTED has to go, or print_job would skip the job. RESTART stays visible only while
            // something holds the job back, since print_job clears it.
            j->status &= ~static_cast<DWORD>(JOB_STATUS_PRINTED | JOB_STATUS_ERROR);
            j->status |= JOB_STATUS_RESTART;
            j->pagesPrinted = 0;
            DWORD e = save_job(*j);
            if (e == ERROR_SUCCESS) print_job(j, p);
            return e;
        }
        case JOB_CONTROL_SENT_TO_PRINTER:
        case JOB_CONTROL_LAST_PAGE_EJECTED:
            return ERROR_NOT_SUPPORTED;  // port monitor commands; no monitor runs here
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

}  // namespace

// ---------------------------------------------------------------- queue services

void SplResetJobs() { g_jobs.Forget(); }

// The count takes in every readable job of the printer, printed and paused ones included.
// *anySpooling is written in every case, false for an empty queue.
DWORD SplCountJobs(const std::string& folder, bool* anySpooling) {
    std::vector<Job> jobs = jobs_of(folder);
    *anySpooling = std::any_of(jobs.begin(), jobs.end(), [](const Job& j) { return (j.status & JOB_STATUS_SPOOLING) != 0; });
    return static_cast<DWORD>(jobs.size());
}

// A job whose document is still open survives this call, marked for deletion, until its handle
// ends the document.
void SplRemoveJobsOf(const std::string& folder) {
    for (Job& j : jobs_of(folder)) delete_job(&j);
}

// Offers each job to print_job in id order and leaves it to that function to skip the ones that
// are held or already printed.
void SplRunQueue(const std::string& folder) {
    SplPrinter p;
    if (SplLoadPrinter(folder, &p) != ERROR_SUCCESS) return;
    for (Job& j : jobs_of(folder)) print_job(&j, p);
}

// Closes the handle's document: clears SPOOLING, then either removes a job that was deleted
// meanwhile or saves it and offers it for printing. A job that no longer loads is skipped, but the
// handle is still freed and a waiting printer deletion still gets its chance.
void SplEndOpenDocument(SplHandle* handle) {
    DWORD id = handle->jobId;
    handle->jobId = 0;
    handle->inPage = false;
    Job j;
    if (load_job(id, &j) == ERROR_SUCCESS) {
        // SPOOLING must be cleared before print_job runs, since that bit alone would hold the job
        // back.
        j.status &= ~static_cast<DWORD>(JOB_STATUS_SPOOLING);
        if (j.status & JOB_STATUS_DELETING) {
            remove_job_files(id);
        } else {
            j.status &= ~static_cast<DWORD>(JOB_STATUS_RESTART);
            save_job(j);
            SplPrinter p;
            if (SplLoadPrinter(j.folder, &p) == ERROR_SUCCESS) print_job(&j, p);
        }
    }
    finish_pending_deletion(handle->folder);
}

// ---------------------------------------------------------------- documents

extern "C" DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
    // Everything that can be refused is checked before next_job_id, so a rejected call uses up no
    // job id. The handle gets the id only after all files are written.
    SplPrinterCall call(hPrinter);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error), 0;
    if (Level != 1) return SplFail(ERROR_INVALID_LEVEL), 0;
    if (pDocInfo == nullptr) return SplFail(ERROR_INVALID_PARAMETER), 0;
    // A handle carries one document at a time; the current one must be ended or aborted first.
    if (call.h->jobId != 0) return SplFail(ERROR_INVALID_PRINTER_STATE), 0;
    if (call.p.status & PRINTER_STATUS_PENDING_DELETION) return SplFail(ERROR_PRINTER_DELETED), 0;
    DOC_INFO_1W in;
    // The structure is copied out, so the caller's buffer needs no particular alignment.
    std::memcpy(&in, pDocInfo, sizeof in);
    Job j;
    if (!SplCallerString(in.pDocName, kMaxDocName, &j.document) ||
        !SplCallerString(in.pOutputFile, MAX_PATH, &j.output) || !SplCallerString(in.pDatatype, 256, &j.datatype))
        return SplFail(ERROR_INVALID_PARAMETER), 0;
    // The datatype comes from the document, else from the handle, else from the printer. Whichever
    // is used must pass the check below.
    if (j.datatype.empty()) j.datatype = call.h->datatype.empty() ? call.p.datatype : call.h->datatype;
    if (!SplDatatypeKnown(j.datatype)) return SplFail(ERROR_INVALID_DATATYPE), 0;
    DWORD e = ERROR_SUCCESS;
    if (!j.output.empty()) {
        std::string target;
        // Only tests that the output path can be mapped, so a bad one fails now and not when the
        // document ends. The result is dropped; print_job maps the stored name again.
        e = PlatMapPath(j.output.c_str(), &target);
        if (e != ERROR_SUCCESS) return SplFail(e), 0;
    }
    // A device mode set on the handle wins over the printer's own. If both are empty, no .dm file
    // is written.
    std::string devmode = call.h->devmode;
    if (devmode.empty()) {
        e = SplReadPrinterDevmode(call.p.folder, "devmode.bin", &devmode);
        if (e != ERROR_SUCCESS) return SplFail(e), 0;
    }
    e = next_job_id(&j.id);
    if (e != ERROR_SUCCESS) return SplFail(e), 0;
    j.folder = call.p.folder;
    j.user = SplUserName();
    j.machine = u"\\\\" + SplComputerName();
    j.status = JOB_STATUS_SPOOLING;
    j.priority = DEF_PRIORITY;
    GetSystemTime(&j.submitted);
    // The .job file is written last because all_job_ids finds jobs by it: the job enters the queue
    // only once its .spl and .dm files exist. The empty .spl is also needed by WritePrinter, which
    // does not create it.
    e = SplReplaceStateFile(job_file(j.id, ".spl"), std::string());
    if (e == ERROR_SUCCESS && !devmode.empty()) e = SplReplaceStateFile(job_file(j.id, ".dm"), devmode);
    if (e == ERROR_SUCCESS) e = save_job(j);
    if (e != ERROR_SUCCESS) {
        remove_job_files(j.id);
        return SplFail(e), 0;
    }
    call.h->jobId = j.id;
    call.h->inPage = false;
    return j.id;
}

// The page is counted when it starts. The job is loaded afresh and saved on each call, so a status
// set meanwhile through another handle, such as PAUSED, is kept.
extern "C" BOOL StartPagePrinter(HANDLE hPrinter) {
    JobCall call(hPrinter);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    if (call.j.status & JOB_STATUS_DELETING) return SplFail(ERROR_PRINT_CANCELLED);
    ++call.j.totalPages;
    DWORD e = save_job(call.j);
    if (e != ERROR_SUCCESS) return SplFail(e);
    call.h->inPage = true;
    return TRUE;
}

extern "C" BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    // The entry and the job lookup are separate here, unlike in JobCall, so that *pcWritten is
    // checked and zeroed before the handle is looked at.
    SplEntry entry;
    if (pcWritten == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
    *pcWritten = 0;
    OpenJob job(hPrinter);
    if (job.error != ERROR_SUCCESS) return SplFail(job.error);
    if (job.j.status & JOB_STATUS_DELETING) return SplFail(ERROR_PRINT_CANCELLED);
    // Zero bytes succeed even with a null buffer, so this test has to come before the pointer
    // check.
    if (cbBuf == 0) return TRUE;
    if (pBuf == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
    DWORD fault;
    if (PlatFaultHit(PLAT_FAULT_WRITE_FILE, &fault)) return SplFail(fault);
    // Without O_CREAT, a spool file that has gone missing is an error instead of quietly starting
    // again with part of the document. O_APPEND puts each call's bytes after the earlier ones.
    int fd = open(job_file(job.j.id, ".spl").c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return SplFail(PlatErrorFromErrno(errno));
    const char* p = static_cast<const char*>(pBuf);
    size_t done = 0;
    DWORD e = ERROR_SUCCESS;
    // write may accept less than asked, so the loop goes on from done. For 10000 bytes of which
    // 4096 are taken, the next call offers the remaining 5904.
    while (done < cbBuf) {
        ssize_t n = write(fd, p + done, cbBuf - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            e = PlatErrorFromErrno(errno);
            break;
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
    *pcWritten = static_cast<DWORD>(done);
    // On failure *pcWritten still holds the bytes that reached the file before the error.
    return e == ERROR_SUCCESS ? TRUE : SplFail(e);
}

// Only the handle changes, as StartPagePrinter has already counted the page. A job marked for
// deletion does not fail here.
extern "C" BOOL EndPagePrinter(HANDLE hPrinter) {
    JobCall call(hPrinter);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    call.h->inPage = false;
    return TRUE;
}

extern "C" BOOL EndDocPrinter(HANDLE hPrinter) {
    // Uses the printer call rather than JobCall, so a document whose job file has vanished can
    // still be closed.
    SplPrinterCall call(hPrinter);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    if (call.h->jobId == 0) return SplFail(ERROR_SPL_NO_STARTDOC);
    SplEndOpenDocument(call.h.get());
    return TRUE;
}

extern "C" BOOL AbortPrinter(HANDLE hPrinter) {
    SplPrinterCall call(hPrinter);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    if (call.h->jobId == 0) return SplFail(ERROR_SPL_NO_STARTDOC);
    // Removes the files directly. delete_job would only mark the job, because its SPOOLING bit is
    // still set.
    remove_job_files(call.h->jobId);
    call.h->jobId = 0;
    call.h->inPage = false;
    finish_pending_deletion(call.h->folder);
    return TRUE;
}

// ---------------------------------------------------------------- queue

extern "C" BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
    SplPrinterCall call(hPrinter);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    size_t size = job_record_size(Level);
    if (size == 0) return SplFail(ERROR_INVALID_LEVEL);
    std::vector<Job> jobs = jobs_of(call.p.folder);
    auto it = std::find_if(jobs.begin(), jobs.end(), [&](const Job& j) { return j.id == JobId; });
    if (it == jobs.end()) {
        // The queue leaves out unreadable jobs, so the file is loaded once more to tell a damaged
        // job from an unknown one. A job of another printer loads fine and is reported as an
        // invalid parameter.
        Job probe;
        return SplFail(load_job(JobId, &probe) == ERROR_INVALID_DATA ? ERROR_INVALID_DATA : ERROR_INVALID_PARAMETER);
    }
    SplPack pack(size);
    // The position is the 1-based place in the id-ordered queue, so it drops as earlier jobs are
    // deleted.
    DWORD e = pack_job(&pack, 0, Level, *it, static_cast<DWORD>(it - jobs.begin() + 1), call.p);
    if (e != ERROR_SUCCESS) return SplFail(e);
    return SplAnswer(pack, pJob, cbBuf, pcbNeeded);
}

extern "C" BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned) {
    SplEntry entry;
    if (pcbNeeded == nullptr || pcReturned == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    SplPrinterRef printer(hPrinter);
    if (printer.error != ERROR_SUCCESS) return SplFail(printer.error);
    size_t size = job_record_size(Level);
    if (size == 0) return SplFail(ERROR_INVALID_LEVEL);
    std::vector<Job> jobs = jobs_of(printer.p.folder);
    // Both values are clamped, so a range past the end gives fewer records and no error. With 5
    // jobs, FirstJob 3 and NoJobs 10 return 2 records at positions 4 and 5; FirstJob 9 returns
    // none.
    size_t first = std::min<size_t>(FirstJob, jobs.size());
    size_t count = std::min<size_t>(NoJobs, jobs.size() - first);
    SplPack pack(size * count);
    for (size_t i = 0; i < count; ++i) {
        DWORD e = pack_job(&pack, i * size, Level, jobs[first + i], static_cast<DWORD>(first + i + 1), printer.p);
        if (e != ERROR_SUCCESS) return SplFail(e);
    }
    // *pcReturned stays 0 when the answer is refused, so the caller never sees a count without
    // records.
    if (!SplAnswer(pack, pJob, cbBuf, pcbNeeded)) return FALSE;
    *pcReturned = static_cast<DWORD>(count);
    return TRUE;
}

extern "C" BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
    SplPrinterCall call(hPrinter);
    if (call.error != ERROR_SUCCESS) return SplFail(call.error);
    Job j;
    DWORD e = load_job(JobId, &j);
    // A job of another printer gets the same answer as one that does not exist.
    if (e == ERROR_SUCCESS && j.folder != call.p.folder) e = ERROR_INVALID_PARAMETER;
    if (e != ERROR_SUCCESS) return SplFail(e);
    // Users may change their own jobs; anyone else needs a handle opened with
    // PRINTER_ACCESS_ADMINISTER.
    if (!SplSameName(j.user, SplUserName()) && !(call.h->access & PRINTER_ACCESS_ADMINISTER))
        return SplFail(ERROR_ACCESS_DENIED);
    if (Level > 2) return SplFail(ERROR_INVALID_LEVEL);
    // Level 0 carries no fields, so without a command there would be nothing to do.
    if (Level == 0 && Command == 0) return SplFail(ERROR_INVALID_PARAMETER);
    if (Level != 0) {
        if (pJob == nullptr) return SplFail(ERROR_INVALID_PARAMETER);
        // The document name and priority sit at the same places in both levels.
        LPWSTR document;
        DWORD priority;
        if (Level == 1) {
            JOB_INFO_1W in;
            std::memcpy(&in, pJob, sizeof in);
            document = in.pDocument;
            priority = in.Priority;
        } else {
            JOB_INFO_2W in;
            std::memcpy(&in, pJob, sizeof in);
            document = in.pDocument;
            priority = in.Priority;
        }
        // Priority 0 means "leave as it is". Other values must lie within MIN_PRIORITY to
        // MAX_PRIORITY, both ends allowed.
        if (priority != 0 && (priority < MIN_PRIORITY || priority > MAX_PRIORITY)) return SplFail(ERROR_INVALID_PARAMETER);
        std::u16string doc;
        if (!SplCallerString(document, kMaxDocName, &doc)) return SplFail(ERROR_INVALID_PARAMETER);
        // A null pDocument keeps the current name. Other members of the caller's record, such as
        // Status and Position, are ignored.
        if (document != nullptr) j.document = doc;
        if (priority != 0) j.priority = priority;
        e = save_job(j);
        if (e != ERROR_SUCCESS) return SplFail(e);
    }
    // Runs on the job that already holds the new name and priority. Those were saved above, so
    // they remain even if the command is then refused.
    e = job_control(&j, call.p, Command);
    return e == ERROR_SUCCESS ? TRUE : SplFail(e);
}

// ---------------------------------------------------------------- impersonation

extern "C" HANDLE RevertToPrinterSelf(void) {
    SplEntry entry;
    // A thread gets its tag once and keeps it. The tag goes into the token, which ties the token
    // to this thread.
    if (t_threadTag == 0) t_threadTag = g_nextThreadTag++;
    set_identity(PLAT_IDENTITY_SPOOLER);
    auto token = std::make_shared<SplHandle>();
    token->what = SplHandleKind::Token;
    token->tokenThread = t_threadTag;
    HANDLE h = PlatHandleAlloc(token);
    if (h == nullptr) return SplFail(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    return h;
}

extern "C" BOOL ImpersonatePrinterClient(HANDLE hToken) {
    SplEntry entry;
    auto obj = PlatHandleGetAs<SplHandle>(hToken, PlatObjectKind::Printer);
    // The token must come from this same thread. A thread that never reverted has tag 0, which
    // matches no token, as tags are handed out from 1.
    if (obj == nullptr || obj->what != SplHandleKind::Token || obj->tokenThread != t_threadTag)
        return SplFail(ERROR_INVALID_HANDLE);
    // The token is used up here. Calls do not nest: after two reverts, handing back either token
    // makes the thread a client again.
    PlatHandleClose(hToken, PlatObjectKind::Printer);
    set_identity(PLAT_IDENTITY_CLIENT);
    return TRUE;
}

// Needs no SplEntry, as it reads only the thread's own variables and one atomic. After a reset the
// epochs differ, so the answer is the client even if the thread had reverted.
extern "C" PLAT_IDENTITY PlatGetThreadIdentity(void) {
    return t_identityEpoch == g_identityEpoch.load() ? t_identity : PLAT_IDENTITY_CLIENT;
}
