#include "virotrap/ClamEngine.h"
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <atomic>
#include <ctime>
#include <thread>
#include "virotrap/HostText.h"
#include "virotrap/Report.h"

namespace {
// libclamav's messages go into the report, never raw onto the terminal. While
// the signatures load (one thread) its errors and warnings are kept, to be shown
// with the outcome: not when the outcome is "no database", which says it better.
std::atomic<TReport*> messageReport{nullptr};
std::atomic<bool> loading{false};
std::vector<std::string> loadMessages;

void OnMessage(enum cl_msg severity, const char*, const char* msg, void*) {
    TReport* report = messageReport.load();
    if (!report || !msg) return;
    if (severity != CL_MSG_ERROR && !(severity == CL_MSG_WARN && loading.load())) return;
    std::string text = msg;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    text = "LibClamAV: " + DisplayText(text);
    if (loading.load())
        loadMessages.push_back(text);
    else
        report->Line(text);
}

void ShowLoadMessages(TReport& report, bool show) {
    loading = false;
    if (show)
        for (const auto& line : loadMessages) report.Line(line);
    loadMessages.clear();
}

class TClamSession : public TEngineSession {
public:
    TClamSession(const cl_engine* engine, const cl_scan_options& options) : engine_(engine), options_(options) {}
    TVerdict Scan(const TScanFile& file) override {
        TVerdict verdict;
        const char* name = nullptr;
        unsigned long scanned = 0;
        cl_error_t result;
        // A small file is read into the session's own buffer and scanned from
        // memory: mapping each file costs every worker a TLB shoot-down and the
        // process's one mapping lock, which keeps a pool from scaling.
        if (file.Size <= kBufferedSize && Read(file)) {
            cl_fmap_t* map = cl_fmap_open_memory(buffer_.data(), size_);
            result = map ? cl_scanmap_callback(map, file.HostPath.c_str(), &name, &scanned, engine_, &options_, nullptr)
                         : CL_EMEM;
            if (map) cl_fmap_close(map);
        } else {
            result = cl_scandesc(file.Fd, file.HostPath.c_str(), &name, &scanned, engine_, &options_);
        }
        if (result == CL_CLEAN) {
            verdict.Kind = TVerdict::vkClean;
        } else if (result == CL_VIRUS) {
            verdict.Name = name ? name : "Unknown";
            verdict.Kind = IsHeuristicName(verdict.Name) ? TVerdict::vkHeuristic : TVerdict::vkFound;
        } else {
            verdict.Reason = cl_strerror(result);
        }
        return verdict;
    }

private:
    static constexpr uint64_t kBufferedSize = 4 << 20;

    // The whole file into buffer_ (size_ bytes); false when it changed size or
    // cannot be read, and the descriptor's own scan decides.
    bool Read(const TScanFile& file) {
        if (buffer_.size() < file.Size + 1) buffer_.resize(std::max<size_t>(file.Size + 1, 64 << 10));
        size_ = 0;
        for (;;) {
            ssize_t n = pread(file.Fd, buffer_.data() + size_, buffer_.size() - size_, off_t(size_));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) break;
            size_ += size_t(n);
            if (size_ > file.Size) return false;  // grew since it was opened
        }
        return size_ == file.Size && size_ > 0;
    }

    const cl_engine* engine_;
    cl_scan_options options_;  // each session its own copy: cl_scandesc takes it non-const
    std::vector<unsigned char> buffer_;
    size_t size_ = 0;
};

std::string Date(time_t t) {
    char buf[32];
    struct tm tm;
    gmtime_r(&t, &tm);
    strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}
}  // namespace

std::unique_ptr<TClamEngine> TClamEngine::Load(const TSettings& settings, TReport& report) {
    const TReportTexts& texts = report.Texts();
    messageReport = &report;
    cl_set_clcb_msg(OnMessage);
    static const cl_error_t initialised = cl_init(CL_INIT_DEFAULT);
    if (initialised != CL_SUCCESS) {
        report.Line(std::string(texts.DatabaseError) + ": " + cl_strerror(initialised));
        return nullptr;
    }
    std::unique_ptr<TClamEngine> engine(new TClamEngine);
    engine->texts_ = &texts;
    engine->engine_ = cl_engine_new();
    if (!engine->engine_ || !engine->temp_.Create("virotrap-")) {
        report.Line(std::string(texts.DatabaseError) + ": " + texts.EngineSetupFailed);
        return nullptr;
    }
    cl_engine* e = engine->engine_;
    cl_engine_set_str(e, CL_ENGINE_TMPDIR, engine->temp_.Path().c_str());
    if (settings.Slow) {
        cl_engine_set_num(e, CL_ENGINE_MAX_FILESIZE, 4000LL << 20);
        cl_engine_set_num(e, CL_ENGINE_MAX_SCANSIZE, 4000LL << 20);
        cl_engine_set_num(e, CL_ENGINE_MAX_RECURSION, 64);
        cl_engine_set_num(e, CL_ENGINE_MAX_FILES, 100000);
        cl_engine_set_num(e, CL_ENGINE_MAX_EMBEDDEDPE, 400LL << 20);
        cl_engine_set_num(e, CL_ENGINE_MAX_SCANTIME, 10 * 60 * 1000);
    }

    std::vector<std::string> paths = settings.Databases;
    if (paths.empty()) paths.push_back(cl_retdbdir());
    loading = true;
    for (const auto& path : paths) {
        report.Transient(std::string(texts.Loading) + " " + DisplayText(path) + "...");
        struct stat st;
        unsigned before = engine->signatures_;
        cl_error_t result = stat(path.c_str(), &st) != 0 ? CL_EOPEN
                                                         : cl_load(path.c_str(), e, &engine->signatures_, CL_DB_STDOPT);
        if (result == CL_EOPEN || (result == CL_SUCCESS && S_ISDIR(st.st_mode) && engine->signatures_ == before)) {
            ShowLoadMessages(report, false);
            report.Line(std::string(texts.NoDatabase) + " " + DisplayText(path) + ".");
            report.Line(texts.HowToGetDatabase);
            return nullptr;
        }
        if (result != CL_SUCCESS) {
            ShowLoadMessages(report, true);
            report.Line(std::string(texts.DatabaseError) + " (" + DisplayText(path) + "): " + cl_strerror(result));
            return nullptr;
        }
    }
    // Files that hold no signature (a text file, an empty list) load without an
    // error; a scan with nothing to look for would call every file clean.
    if (engine->signatures_ == 0) {
        std::string names;
        for (const auto& path : paths) names += (names.empty() ? "" : ", ") + DisplayText(path);
        ShowLoadMessages(report, false);
        report.Line(std::string(texts.NoDatabase) + " " + names + ".");
        report.Line(texts.HowToGetDatabase);
        return nullptr;
    }
    cl_error_t compiled = cl_engine_compile(e);
    ShowLoadMessages(report, true);
    if (compiled != CL_SUCCESS) {
        report.Line(std::string(texts.DatabaseError) + ": " + cl_strerror(compiled));
        return nullptr;
    }

    cl_scan_options& o = engine->options_;
    o.parse = ~0u;
    o.general = 0;
    o.heuristic = 0;
    if (settings.Slow) {
        o.general |= CL_SCAN_GENERAL_HEURISTICS;
        o.heuristic |= CL_SCAN_HEURISTIC_BROKEN | CL_SCAN_HEURISTIC_BROKEN_MEDIA | CL_SCAN_HEURISTIC_PARTITION_INTXN;
    }
    return engine;
}

TClamEngine::~TClamEngine() {
    if (engine_) cl_engine_free(engine_);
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
    return std::make_unique<TClamSession>(engine_, options_);
}

int64_t TClamEngine::DatabaseTime() const {
    int err;
    return cl_engine_get_num(engine_, CL_ENGINE_DB_TIME, &err);
}
