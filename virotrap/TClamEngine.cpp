#include "virotrap/TClamEngine.h"
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>
#include "virotrap/TDatabaseView.h"
#include "virotrap/TFileWindow.h"
#include "virotrap/PictureSize.h"
#include "virotrap/HostText.h"
#include "virotrap/TReport.h"
#include "virotrap/TTempFolder.h"

namespace {
// What one scan's reads share with its callbacks: the file, and the first
// read that failed (an errno; -1: the file got shorter while it was read).
struct TScanContext {
    int Fd = -1;
    uint64_t Size = 0;
    int ReadError = 0;
    const char* Alert = nullptr;  // the last name the engine told of
    bool Looked = false;          // the engine looked at the file (or a part of it)
};
thread_local const TScanContext* currentScan = nullptr;

// libclamav's messages go into the report's errors, never raw onto the
// terminal. While the signatures load (one thread) its errors and warnings are
// kept, to be shown with the outcome: not when the outcome is "no database",
// which says it better. During a scan its errors are shown, except the one
// about a read that the scan's own line reports.
std::atomic<TReport*> messageReport{nullptr};
std::atomic<bool> loading{false};
// In a scan process: where its messages go, back to the worker with the verdict.
std::vector<std::string>* helperMessages = nullptr;
const TDatabaseView* loadingView = nullptr;
std::vector<std::string> loadMessages;

void OnMessage(enum cl_msg severity, const char*, const char* msg, void* context) {
    TReport* report = messageReport.load();
    if (!report || !msg) return;
    if (severity != CL_MSG_ERROR && !(severity == CL_MSG_WARN && loading.load())) return;
    if (context && context == currentScan && currentScan->ReadError) return;
    std::string text = msg;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (loading.load()) {
        loadMessages.push_back(loadingView ? loadingView->RealName(text) : text);
        return;
    }
    if (helperMessages) return helperMessages->push_back("LibClamAV: " + DisplayText(text));
    report->Error("LibClamAV: " + DisplayText(text));
}

// libclamav's box that says the signatures are more than a week old (a few
// lines of stars): the report's own last line says so, in the report's language.
bool OldDatabaseBox(const std::vector<std::string>& box) {
    for (const auto& line : box)
        if (line.find("older than") != std::string::npos) return true;
    return false;
}

void ShowLoadMessages(TReport& report, bool show) {
    loading = false;
    std::vector<std::string> messages;
    messages.swap(loadMessages);
    if (!show) return;
    for (size_t i = 0; i < messages.size();) {
        size_t end = i;
        while (end < messages.size() && messages[end].rfind("***", 0) == 0) ++end;
        if (end > i) {
            std::vector<std::string> box(messages.begin() + long(i), messages.begin() + long(end));
            if (!OldDatabaseBox(box))
                for (const auto& line : box) report.Error("LibClamAV: " + DisplayText(line));
            i = end;
            continue;
        }
        report.Error("LibClamAV: " + DisplayText(messages[i++]));
    }
}

// Some results come without their name (a file over the size limit): the
// engine tells it here all the same.
void OnFound(int, const char* name, void* context) {
    if (context && context == currentScan && name) static_cast<TScanContext*>(context)->Alert = name;
}

// Called for the file before anything else the engine does with it (its cache
// included). A scan that ends clean without it never looked at the file:
// libclamav answers so when it cannot make its per-scan folder.
cl_error_t OnPreCache(int, const char*, void* context) {
    if (context && context == currentScan) static_cast<TScanContext*>(context)->Looked = true;
    return CL_CLEAN;
}

// libclamav passes files this small by without a look, as clean.
constexpr uint64_t kTooSmallToLook = 5;

// A map's reads: the file through its descriptor, each failure kept for the verdict.
off_t ReadAt(void* handle, void* buf, size_t count, off_t offset) {
    auto* context = static_cast<TScanContext*>(handle);
    ssize_t n;
    do n = pread(context->Fd, buf, count, offset);
    while (n < 0 && errno == EINTR);
    if (n < 0 && !context->ReadError) context->ReadError = errno;
    if (n >= 0 && size_t(n) < count && uint64_t(offset) + uint64_t(n) < context->Size && !context->ReadError)
        context->ReadError = -1;
    return n;
}

// Reads the file from its start into buf, at most capacity bytes: until its
// end, which a read short of the size seen at the open is not taken for. The
// bytes read, or -1 with errno.
ssize_t ReadWhole(const TScanFile& file, unsigned char* buf, size_t capacity) {
    size_t size = 0;
    while (size < capacity) {
        ssize_t n = pread(file.Fd, buf + size, capacity - size, off_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        size += size_t(n);
        if (size >= file.Size && size < capacity) break;  // short at or past the end seen: the end
    }
    return ssize_t(size);
}

class TClamSession : public TEngineSession {
public:
    TClamSession(const cl_engine* engine, const cl_scan_options& options, TClamEngine::TScanFunction scan,
                 const TReportTexts& texts, const TLimitValues& limits, TScanMemory& memory, const TWorkFolder& work,
                 TFileWindow* window = nullptr)
        : work_(work),
          engine_(engine),
          options_(options),
          scan_(scan),
          texts_(texts),
          limits_(limits),
          memory_(memory),
          buffer_(memory.TakeBuffer()),
          bufferSize_(buffer_ ? memory.BufferSize() : 0),
          window_(window) {}
    ~TClamSession() override { memory_.GiveBuffer(buffer_); }

    TVerdict Scan(const TScanFile& file) override {
        // libclamav would write in the program's current folder.
        if (!work_.Ready()) return {TVerdict::vkError, "", cl_strerror(CL_ETMPDIR)};
        TTempWriter writer;  // held still while a signal's end removes the temporary folders
        TVerdict verdict = ScanWith(file, options_, true);
        if (verdict.Kind != TVerdict::vkNotWhole) return verdict;
        // A limit's alert takes the place of a heuristic finding made before
        // it (one in the first entries of a zip with too many): checked again
        // without the alert, as clamscan checks, that finding shows.
        cl_scan_options plain = options_;
        plain.heuristic &= ~uint32_t(CL_SCAN_HEURISTIC_EXCEEDS_MAX);
        TVerdict again = ScanWith(file, plain, false);
        return again.Kind == TVerdict::vkClean || again.Kind == TVerdict::vkNotWhole ? verdict : again;
    }

private:
    // A file that fits is read into the session's buffer, or into a piece of
    // the shared pool, and scanned from there; a larger one (or one that grew
    // past its piece) through libclamav's page map, which reads it as asked.
    // In a scan process, a file as large as the window is seen through it.
    // whole: the engine must have looked at the file for a clean verdict (not
    // so when a limit made it pass the file by, which the second look of a
    // file cut short may).
    TVerdict ScanWith(const TScanFile& file, cl_scan_options& options, bool whole) {
        TScanContext context{file.Fd, file.Size, 0};
        cl_fmap_t* map = nullptr;
        unsigned char* piece = nullptr;
        size_t pieceSize = 0;
        bool mapped = false, windowed = false;
        if (window_ && file.Size >= TFileWindow::kBytes) {
            uint64_t size = 0;
            if (const unsigned char* at = window_->Open(file.Fd, size)) {
                windowed = true;
                map = cl_fmap_open_memory(at, size_t(size));
                context.Size = size;
            }
        }
        if (!windowed && (file.Size < bufferSize_ || file.Size < memory_.LargestPiece())) {
            unsigned char* into = buffer_;
            size_t capacity = bufferSize_;
            if (file.Size >= bufferSize_) {
                pieceSize = size_t(file.Size) + 1;
                into = piece = memory_.Take(pieceSize);
                capacity = piece ? pieceSize : 0;
            }
            ssize_t n = into ? ReadWhole(file, into, capacity) : 0;
            if (n < 0) {
                int error = errno;
                if (piece) memory_.Give(piece, pieceSize);
                return {TVerdict::vkError, "", strerror(error)};
            }
            if (n == 0 && into) {
                if (piece) memory_.Give(piece, pieceSize);
                return {TVerdict::vkClean, "", ""};
            }
            if (size_t(n) < capacity) {
                map = cl_fmap_open_memory(into, size_t(n));
                context.Size = uint64_t(n);
            }
        }
        if (!map && !windowed) {
            if (piece) memory_.Give(piece, pieceSize);
            piece = nullptr;
            struct stat st;
            if (fstat(file.Fd, &st) != 0) return {TVerdict::vkError, "", strerror(errno)};
            context.Size = uint64_t(st.st_size);
            if (context.Size == 0) return {TVerdict::vkClean, "", ""};
            memory_.TakeMap();
            mapped = true;
            map = cl_fmap_open_handle(&context, 0, size_t(context.Size), ReadAt, 1);
        }
        const char* name = nullptr;
        unsigned long scanned = 0;
        currentScan = &context;
        cl_error_t result = map ? scan_(map, file.HostPath.c_str(), &name, &scanned, engine_, &options, &context)
                                : CL_EMEM;
        currentScan = nullptr;
        if (map) cl_fmap_close(map);
        if (windowed)
            if (int error = window_->Close(); error && !context.ReadError) context.ReadError = error;
        if (piece) memory_.Give(piece, pieceSize);
        if (mapped) memory_.GiveMap();
        if (whole && result == CL_CLEAN && !context.Looked && context.Size > kTooSmallToLook) result = CL_ETMPDIR;
        return Verdict(result, name ? name : context.Alert, context.ReadError);
    }

    // A finding stands whatever else happened; a failed read, a limit or an
    // engine error is never clean.
    TVerdict Verdict(cl_error_t result, const char* name, int readError) const {
        std::string found = name ? name : "";
        if (result == CL_VIRUS && !IsLimitName(found)) {
            if (found.empty()) found = "Unknown";
            return {IsHeuristicName(found) ? TVerdict::vkHeuristic : TVerdict::vkFound, found, ""};
        }
        if (readError) return {TVerdict::vkError, "", readError > 0 ? strerror(readError) : texts_.FileChanged};
        if (result == CL_VIRUS) return {TVerdict::vkNotWhole, "", LimitReason(texts_, found, limits_)};
        if (result == CL_CLEAN) return {TVerdict::vkClean, "", ""};
        return {TVerdict::vkError, "", cl_strerror(result)};
    }

    const TWorkFolder& work_;
    const cl_engine* engine_;
    cl_scan_options options_;  // each session its own copy: libclamav takes it non-const
    TClamEngine::TScanFunction scan_;
    const TReportTexts& texts_;
    const TLimitValues& limits_;
    TScanMemory& memory_;
    unsigned char* const buffer_;  // this session's own, for small files
    const size_t bufferSize_;
    TFileWindow* const window_;  // in a scan process, where there is one
};

// A worker's session through its scan process. The bytes the helper holds of
// a file are counted against the program's cap, as a piece or a share (a page
// map's, a window's, a picture's decoding; the program itself touches none
// of them). A helper that dies costs the file it had; the worker then scans
// in the program itself.
class TRemoteSession : public TEngineSession {
public:
    TRemoteSession(TScanHelper* helper, TScanMemory& memory, const TReportTexts& texts,
                   std::function<void(TScanHelper*)> giveBack,
                   std::function<std::unique_ptr<TEngineSession>()> inProgram)
        : helper_(helper),
          memory_(memory),
          texts_(texts),
          giveBack_(std::move(giveBack)),
          inProgram_(std::move(inProgram)) {}
    ~TRemoteSession() override {
        if (helper_) giveBack_(helper_);
    }

    TVerdict Scan(const TScanFile& file) override {
        return helper_ ? ScanWith(file, PictureShare(file)) : InProgram(file);
    }

    // Small files (in the helper's own buffer) go over together: the helper
    // wakes once for them, and its worker once. A picture goes alone, its
    // header read once.
    std::vector<TVerdict> ScanAll(const std::vector<const TScanFile*>& files) override {
        if (!helper_ || files.size() < 2 || files.size() > TScanHelper::kMostFiles)
            return TEngineSession::ScanAll(files);
        std::vector<size_t> pictures;
        bool small = true;
        for (const TScanFile* file : files) {
            pictures.push_back(PictureShare(*file));
            small = small && file->Size < memory_.BufferSize() && !pictures.back();
        }
        if (small) return Ask(files);
        std::vector<TVerdict> verdicts;
        for (size_t i = 0; i < files.size(); ++i)
            verdicts.push_back(helper_ ? ScanWith(*files[i], pictures[i]) : InProgram(*files[i]));
        return verdicts;
    }

private:
    // picture: the share of the cap decoding the file takes (0: no picture).
    TVerdict ScanWith(const TScanFile& file, size_t picture) {
        unsigned char* piece = nullptr;
        size_t pieceSize = 0, share = 0;
        if (file.Size >= memory_.BufferSize()) {
            if (file.Size >= TFileWindow::kBytes && helper_->Windows())
                share = TFileWindow::kBytes;
            else if (file.Size >= memory_.LargestPiece())
                share = TScanMemory::kMapBytes;
            else if (picture)
                share = size_t(file.Size) + 1;  // with the picture's, in one share: never two waits
            else
                piece = memory_.Take(pieceSize = size_t(file.Size) + 1);
        }
        share = picture > SIZE_MAX - share ? SIZE_MAX : share + picture;
        if (share) memory_.TakeMap(share);
        std::vector<TVerdict> verdicts = Ask({&file});
        if (piece) memory_.Give(piece, pieceSize);
        if (share) memory_.GiveMap(share);
        return verdicts.front();
    }

    // A picture is decoded whole, in memory by its pixels: that much of the
    // cap is taken while it is scanned, however small the file.
    static size_t PictureShare(const TScanFile& file) {
        uint64_t pixels = picturesize::Pixels(file.Fd);
        return size_t(std::min<uint64_t>(pixels, SIZE_MAX / picturesize::kBytesPerPixel)) * picturesize::kBytesPerPixel;
    }

    std::vector<TVerdict> Ask(const std::vector<const TScanFile*>& files) {
        std::vector<TVerdict> verdicts;
        std::vector<std::string> messages;
        TScanHelper::TAnswer answer = helper_->Scan(files, verdicts, messages);
        if (TReport* report = messageReport.load())
            for (const auto& line : messages) report->Error(line);
        if (answer == TScanHelper::aAnswered) return verdicts;
        helper_ = nullptr;
        verdicts.clear();
        // Gone before it took the files: they are checked here. Died on one
        // of them: none has an answer, and which one it died on is not known.
        for (const TScanFile* file : files)
            verdicts.push_back(answer == TScanHelper::aGone
                                   ? InProgram(*file)
                                   : TVerdict{TVerdict::vkNotChecked, "", texts_.EndedAHelper});
        return verdicts;
    }

    TVerdict InProgram(const TScanFile& file) {
        // Killed by the program's end: the file is not scanned here, in the
        // temporary folders being removed.
        if (TScanHelpers::Killed()) return {TVerdict::vkNotChecked, "", texts_.EndedAHelper};
        if (!local_) local_ = inProgram_();
        return local_->Scan(file);
    }

    TScanHelper* helper_;  // null once it died
    TScanMemory& memory_;
    const TReportTexts& texts_;
    std::function<void(TScanHelper*)> giveBack_;
    std::function<std::unique_ptr<TEngineSession>()> inProgram_;
    std::unique_ptr<TEngineSession> local_;
};

// In a scan process: its own buffer and pieces (given back after each file),
// its window for large files, and its session.
std::unique_ptr<TScanMemory> helperMemory;
std::unique_ptr<TFileWindow> helperWindow;
std::unique_ptr<TEngineSession> helperSession;

// The threads the process has now, from the kernel's count.
unsigned ThreadCount() {
    FILE* f = fopen("/proc/self/status", "re");
    if (!f) return 0;
    char line[256];
    unsigned n = 0;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "Threads: %u", &n) == 1) break;
    fclose(f);
    return n;
}

std::string Date(time_t t) {
    char buf[32];
    struct tm tm;
    gmtime_r(&t, &tm);
    strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

uint64_t Number(const cl_engine* e, cl_engine_field field) {
    int err = 0;
    long long n = cl_engine_get_num(e, field, &err);
    return err == CL_SUCCESS && n > 0 ? uint64_t(n) : 0;
}
}  // namespace

cl_error_t InitClamav() {
    static const cl_error_t initialised = cl_init(CL_INIT_DEFAULT);
    return initialised;
}

// One database file or folder into the engine; false with the report's lines
// written when it cannot be loaded.
bool TClamEngine::LoadDatabase(const std::string& path, TReport& report) {
    const TReportTexts& t = *texts_;
    // libclamav's own lines are shown with its reason, not with ours.
    auto error = [&](const std::string& where, const std::string& reason, bool ours = true) {
        ShowLoadMessages(report, !ours);
        report.Error(std::string(t.DatabaseError) + " (" + DisplayText(where) + "): " + reason);
        return false;
    };
    auto none = [&](const std::string& where) {
        ShowLoadMessages(report, false);
        report.Error(std::string(t.NoDatabase) + " " + DisplayText(where) + ".");
        report.Error(t.HowToGetDatabase);
        return false;
    };
    report.Transient(std::string(t.Loading) + " " + DisplayText(path) + "...");
    TDatabaseView view;
    int reason = 0;
    static unsigned views = 0;
    bool opened = view.Open(path, work_->Path() + "/databases-" + std::to_string(++views), reason);
    for (const auto& skipped : view.Skipped) report.Error(FillText(t.NotRegularDatabase, DisplayText(skipped)));
    if (!opened) {
        if (reason == ENOENT || reason == ENOTDIR) return none(path);
        return error(path, reason == EINVAL ? t.NotAFileOrFolder : strerror(reason));
    }
    unsigned before = signatures_;
    loadingView = &view;
    cl_error_t result = cl_load(view.LoadPath().c_str(), engine_, &signatures_, CL_DB_STDOPT);
    loadingView = nullptr;
    if (result == CL_EOPEN && !view.Unreadable.empty()) return error(view.Unreadable, strerror(view.UnreadableError));
    if (result == CL_EOPEN) return none(path);  // a folder without a database in it
    if (result != CL_SUCCESS) return error(path, cl_strerror(result), false);
    struct stat st;
    if (signatures_ == before && stat(view.LoadPath().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return none(path);
    return true;
}

std::unique_ptr<TClamEngine> TClamEngine::Load(const TSettings& settings, TReport& report) {
    const TReportTexts& texts = report.Texts();
    messageReport = &report;
    cl_set_clcb_msg(OnMessage);
    if (cl_error_t initialised = InitClamav(); initialised != CL_SUCCESS) {
        report.Error(std::string(texts.DatabaseError) + ": " + cl_strerror(initialised));
        return nullptr;
    }
    std::unique_ptr<TClamEngine> engine(new TClamEngine);
    engine->texts_ = &texts;
    engine->scan_ = settings.Scan;
    engine->engine_ = cl_engine_new();
    if (!engine->engine_) {
        report.Error(std::string(texts.DatabaseError) + ": " + texts.EngineSetupFailed);
        return nullptr;
    }
    cl_engine* e = engine->engine_;
    // libclamav's cache of clean files' hashes would be each scan process's
    // own, of the files it alone saw: it costs a pass over every file for its
    // hash and a copy of the cache's pages in every process (4 MB each), and
    // spares only a file the same process saw before.
    if (settings.Helpers) cl_engine_set_num(e, CL_ENGINE_DISABLE_CACHE, 1);
    cl_engine_set_clcb_virus_found(e, OnFound);
    cl_engine_set_clcb_pre_cache(e, OnPreCache);
    if (settings.Slow) {
        cl_engine_set_num(e, CL_ENGINE_MAX_FILESIZE, 4000LL << 20);
        cl_engine_set_num(e, CL_ENGINE_MAX_SCANSIZE, 4000LL << 20);
        cl_engine_set_num(e, CL_ENGINE_MAX_RECURSION, 64);
        cl_engine_set_num(e, CL_ENGINE_MAX_FILES, 100000);
        cl_engine_set_num(e, CL_ENGINE_MAX_EMBEDDEDPE, 400LL << 20);
        cl_engine_set_num(e, CL_ENGINE_MAX_SCANTIME, 10 * 60 * 1000);
    }
    // No file size limit is libclamav's largest: given 0 it would call a file
    // larger than it can check (2 GB) clean; given more, it takes its largest.
    if (settings.MaxFileSize)
        cl_engine_set_num(e, CL_ENGINE_MAX_FILESIZE,
                          *settings.MaxFileSize ? static_cast<long long>(*settings.MaxFileSize) : LLONG_MAX);
    if (settings.MaxScanSize)
        cl_engine_set_num(e, CL_ENGINE_MAX_SCANSIZE, static_cast<long long>(*settings.MaxScanSize));
    engine->limits_ = {Number(e, CL_ENGINE_MAX_FILESIZE), Number(e, CL_ENGINE_MAX_SCANSIZE),
                       Number(e, CL_ENGINE_MAX_FILES), Number(e, CL_ENGINE_MAX_RECURSION),
                       Number(e, CL_ENGINE_MAX_SCANTIME)};
    // Room for every worker to unpack as much as one scan may.
    unsigned workers = engine->Concurrency();
    uint64_t perScan = engine->limits_.ScanSize ? engine->limits_.ScanSize : UINT64_MAX;  // 0: no limit
    engine->work_ = TWorkFolder::Acquire(perScan > UINT64_MAX / workers ? UINT64_MAX : workers * perScan);
    if (!engine->work_) {
        report.Error(std::string(texts.DatabaseError) + ": " + texts.EngineSetupFailed);
        return nullptr;
    }
    cl_engine_set_str(e, CL_ENGINE_TMPDIR, engine->work_->Path().c_str());
    // Each worker's own buffer, and the pool for larger files: together the
    // bytes of files held at once, whatever the number of workers.
    size_t bufferSize = std::clamp<size_t>(kFileBytes / 4 / workers, 64 << 10, 512 << 10);
    // A scan process keeps some memory of its own besides its files (its
    // stack, its allocator's pages, its copies of the program's pages).
    size_t pieceCap = kFileBytes - workers * (bufferSize + (settings.Helpers ? kHelperBytes : 0));
    engine->memory_ = std::make_unique<TScanMemory>(workers, bufferSize, pieceCap);

    std::vector<std::string> paths = settings.Databases;
    if (paths.empty()) paths.push_back(cl_retdbdir());
    loading = true;
    for (const auto& path : paths)
        if (!engine->LoadDatabase(path, report)) return nullptr;
    // Files that hold no signature (a text file, an empty list) load without an
    // error; a scan with nothing to look for would call every file clean.
    if (engine->signatures_ == 0) {
        std::string names;
        for (const auto& path : paths) names += (names.empty() ? "" : ", ") + DisplayText(path);
        ShowLoadMessages(report, false);
        report.Error(std::string(texts.NoDatabase) + " " + names + ".");
        report.Error(texts.HowToGetDatabase);
        return nullptr;
    }
    cl_error_t compiled = cl_engine_compile(e);
    ShowLoadMessages(report, true);
    if (compiled != CL_SUCCESS) {
        report.Error(std::string(texts.DatabaseError) + ": " + cl_strerror(compiled));
        return nullptr;
    }
    cl_engine_set_str(e, CL_ENGINE_TMPDIR, engine->work_->ScanFolder());

    // clamscan's defaults: every parser and the heuristic alerts (an obfuscated
    // PDF, overlapping zip entries, ...). The alert for a limit is asked for
    // too: it turns into "not checked whole", never into a finding. The slow
    // mode adds what clamscan needs switches for: broken executables and media,
    // partition tables that do not add up.
    cl_scan_options& o = engine->options_;
    o.parse = ~0u;
    o.general = CL_SCAN_GENERAL_HEURISTICS;
    o.heuristic = CL_SCAN_HEURISTIC_EXCEEDS_MAX;
    if (settings.Slow)
        o.heuristic |= CL_SCAN_HEURISTIC_BROKEN | CL_SCAN_HEURISTIC_BROKEN_MEDIA | CL_SCAN_HEURISTIC_PARTITION_INTXN;
    if (settings.Helpers) engine->StartHelpers(workers);
    return engine;
}

// A fork copies only the calling thread: with another thread running, a lock
// it held (libclamav's, the allocator's) could stay taken in the helper.
void TClamEngine::StartHelpers(unsigned count) {
    if (ThreadCount() != 1) return;
    helpers_ = TScanHelpers::Start(
        count,
        [this, count](unsigned i, bool& windows) {
            // Folders of their own, beside the worker threads' ones.
            if (!work_->Enter(count + i)) return false;
            // The program's sizes, so that it counts each file as the helper holds it.
            helperMemory = std::make_unique<TScanMemory>(1, memory_->BufferSize(), memory_->LargestPiece(), false);
            helperWindow = TFileWindow::Make();
            windows = helperWindow != nullptr;
            helperSession = std::make_unique<TClamSession>(engine_, options_, scan_, *texts_, limits_, *helperMemory,
                                                           *work_, helperWindow.get());
            return true;
        },
        [](const TScanFile& file, std::vector<std::string>& messages) {
            helperMessages = &messages;
            TVerdict verdict = helperSession->Scan(file);
            helperMessages = nullptr;
            return verdict;
        });
}

// A leak checker cannot see the pointers libclamav keeps in pools it maps
// itself: under one, the engine is freed as ever.
void TClamEngine::LeaveToExit() {
#if !defined(__SANITIZE_ADDRESS__)
    leftToExit_ = true;
#endif
}

TClamEngine::~TClamEngine() {
    helpers_.reset();
    if (engine_ && !leftToExit_) cl_engine_free(engine_);
    if (messageReport.load()) messageReport = nullptr;
}

std::string TClamEngine::Describe() const {
    int err;
    unsigned version = unsigned(cl_engine_get_num(engine_, CL_ENGINE_DB_VERSION, &err));
    std::string text = std::string("libclamav ") + cl_retver() + ", " +
                       FillText(texts_->SignatureCount, std::to_string(signatures_));
    if (version) text += ", " + FillText(texts_->DatabaseVersion, std::to_string(version));
    if (int64_t t = DatabaseTime()) text += FillText(texts_->DatabaseDate, Date(time_t(t)));
    return text;
}

// One worker per processor the program may run on (taskset and cpusets count).
unsigned TClamEngine::Concurrency() const {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

std::unique_ptr<TEngineSession> TClamEngine::OpenSession(std::string&) {
    auto inProgram = [this]() -> std::unique_ptr<TEngineSession> {
        return std::make_unique<TClamSession>(engine_, options_, scan_, *texts_, limits_, *memory_, *work_);
    };
    TScanHelper* helper = helpers_ ? helpers_->Take() : nullptr;
    if (!helper) return inProgram();
    return std::make_unique<TRemoteSession>(
        helper, *memory_, *texts_, [this](TScanHelper* h) { helpers_->GiveBack(h); }, inProgram);
}

int64_t TClamEngine::DatabaseTime() const {
    int err;
    return cl_engine_get_num(engine_, CL_ENGINE_DB_TIME, &err);
}
