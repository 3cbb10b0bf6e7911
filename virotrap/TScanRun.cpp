#include "virotrap/TScanRun.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <thread>
#include "virotrap/HostText.h"
#include "virotrap/KeyReader.h"
#include "virotrap/OwnFolders.h"
#include "virotrap/TTempFolder.h"
#include "virotrap/TWorkFolder.h"

// What one worker counted; its files checked on a line of their own, read by
// the progress line.
struct alignas(64) TScanRun::TWorker {
    explicit TWorker(unsigned index) : Index(index) {}
    const unsigned Index;
    TScanCounts Counts;
    std::atomic<uint64_t> Checked{0};
};

namespace {
void Add(TScanCounts& to, const TScanCounts& c) {
    to.Checked += c.Checked;
    to.Infected += c.Infected;
    to.Cured += c.Cured;
    to.Deleted += c.Deleted;
    to.NotChecked += c.NotChecked;
    to.ReadErrors += c.ReadErrors;
    to.NotWhole += c.NotWhole;
}

std::string ProblemText(const TReportTexts& t, int error) {
    return error == EINVAL ? t.NotAFileOrFolder : error == ESTALE ? t.FolderMoved : std::strerror(error);
}
}  // namespace

TScanRun::TScanRun(const TArguments& args, TEngine& engine, TReport& report, TQuarantine& quarantine,
                   const std::atomic<bool>& stop)
    : args_(args),
      engine_(engine),
      report_(report),
      quarantine_(quarantine),
      stop_(stop),
      own_(OwnFolders(quarantine)) {}

TScanRun::~TScanRun() = default;

void TScanRun::Scan(const TTarget& target) {
    // A file named as the target is checked whatever its kind (the walk marks
    // it Named); the typing is not set up for one alone.
    struct stat st;
    bool single = stat(target.HostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // Without the file typing every file is checked: more than asked, never less.
    std::string reason;
    if (!args_.AllFiles && !single && !kind_) kind_ = TFileKind::Open(reason);
    // Each folder of the target once; the program's own (the typing's too) never.
    TFolderSet entered = own_;
    for (const auto& folder : TTempFolder::Identities()) entered.insert(folder);
    unsigned n = std::max(1u, engine_.Concurrency());
    TFileQueue queue(std::max(4 * n, kQueued), n);
    TLineOrder order(report_);
    queue_ = &queue;
    order_ = &order;
    workers_.clear();
    for (unsigned i = 0; i < n; ++i) workers_.push_back(std::make_unique<TWorker>(i));
    sessions_ = n;
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < n; ++i) pool.emplace_back([this, i] { Work(i); });
    TWalker(target.OneFileSystem, stop_, entered, exclusions_).Walk(target.HostPath, *this);
    Flush();
    queue.Close();
    for (auto& t : pool) t.join();
    order.Release(queue.Done());
    for (const auto& worker : workers_) Add(counts_, worker->Counts);
    workers_.clear();
    queue_ = nullptr;
    order_ = nullptr;
}

void TScanRun::Work(unsigned index) {
    TWorker& me = *workers_[index];
    std::string reason;
    std::unique_ptr<TEngineSession> session;
    // libclamav's per-scan folders go into a folder of this worker's own.
    auto work = TWorkFolder::Current();
    if (work && !work->Enter(index))
        reason = std::strerror(errno);
    else
        session = engine_.OpenSession(reason);
    // A worker without a session leaves its share to the others; the last one
    // still takes every file, so that the walk ends and each is reported as
    // not checked.
    if (!session && --sessions_ > 0) return;
    std::vector<TQueuedFile> batch;
    std::vector<std::vector<std::string>> lines;
    std::vector<size_t> checked;  // the batch's files the session checks
    std::vector<const TScanFile*> files;
    // Whether this worker's files go fast, from the time its last few took:
    // slow until it is known (large files taken a few at a time would leave
    // the other workers without any at the end).
    double perFile = kFastFile;
    uint64_t done = 0;
    while (queue_->Pop(index, batch, perFile < kFastFile, done)) {
        // The lines the last files (this worker's and the others') held up.
        order_->Release(done);
        if (batch.empty()) continue;
        auto start = std::chrono::steady_clock::now();
        // Each file is opened and looked at first; those to check go to the
        // session together, and their verdicts are handled in the walk's order.
        lines.assign(batch.size(), {});
        checked.clear();
        files.clear();
        for (size_t i = 0; i < batch.size(); ++i)
            if (!stop_.load(std::memory_order_relaxed) && Prepare(me, batch[i], session.get(), reason, lines[i])) {
                checked.push_back(i);
                files.push_back(&batch[i].File);
            }
        std::vector<TVerdict> verdicts;
        if (!files.empty()) verdicts = session->ScanAll(files);
        for (size_t i = 0, next = 0; i < batch.size(); ++i) {
            TScanFile& file = batch[i].File;
            if (next < checked.size() && checked[next] == i) {
                Handle(me, batch[i], verdicts[next++], lines[i]);
                // A folder of many files keeps the progress line moving too.
                if (report_.ProgressDue())
                    report_.Progress(std::string_view(file.HostPath).substr(0, file.HostPath.rfind('/')), Checked());
            }
            if (file.Fd >= 0) close(file.Fd);
            file.Folder.reset();  // a folder held for this file alone closes now
            order_->Add(batch[i].Order, std::move(lines[i]));
        }
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        perFile = (3 * perFile + took / double(batch.size())) / 4;
    }
    order_->Release(done);
}

// Opens the file if the walk only listed it and judges it: true when the
// session is to check it; otherwise its verdict is handled here.
bool TScanRun::Prepare(TWorker& me, TQueuedFile& item, TEngineSession* session, const std::string& noSession,
                       std::vector<std::string>& lines) {
    TScanFile& file = item.File;
    if (file.Fd < 0) {
        int error = TWalker::Open(file);
        if (error > 0) {
            ++me.Counts.ReadErrors;
            lines.push_back(report_.UnreadableText(file.HostPath, ProblemText(report_.Texts(), error)));
        }
        if (error) return false;
    }
    if (!session) {
        Handle(me, item, {TVerdict::vkNotChecked, "", noSession}, lines);
        return false;
    }
    bool typed = !args_.AllFiles && kind_ && !file.Named;
    if (file.Fd < 0) {
        // Empty: clean, where it is one to check.
        if (!typed || IsProgramName(file.HostPath)) Handle(me, item, {TVerdict::vkClean, "", ""}, lines);
        return false;
    }
    int error = 0;
    TFileKind::TJudgement judgement = typed ? kind_->Judge(file, error) : TFileKind::jCheck;
    if (judgement == TFileKind::jUnreadable) Handle(me, item, {TVerdict::vkError, "", std::strerror(error)}, lines);
    return judgement == TFileKind::jCheck;
}

// The walk's files go over a chunk at a time, or at once when a worker waits
// for them (but not for each file of a flood of them).
void TScanRun::File(TScanFile&& file) {
    chunk_.push_back(std::move(file));
    if (chunk_.size() >= kChunk) return Flush();
    if (!queue_->Hungry()) return;
    auto now = std::chrono::steady_clock::now();
    if (now - flushed_ >= std::chrono::milliseconds(1)) Flush();
}

void TScanRun::Flush() {
    if (chunk_.empty()) return;
    order_->WaitRoom();
    queue_->Push(chunk_);
    flushed_ = std::chrono::steady_clock::now();
}

void TScanRun::Folder(const std::string& hostPath) {
    if (report_.ProgressDue()) report_.Progress(hostPath, Checked());
}

void TScanRun::Problem(const std::string& hostPath, int error) {
    ++counts_.ReadErrors;
    WalkLine(report_.UnreadableText(hostPath, ProblemText(report_.Texts(), error)));
}

void TScanRun::WalkLine(std::string line) {
    Flush();  // the files before it take their numbers first
    std::vector<std::string> lines;
    lines.push_back(std::move(line));
    order_->Add(queue_->Next(), std::move(lines));
    queue_->Skip();
    order_->Release(queue_->Done());
}

// The root itself left out: said in its place.
void TScanRun::Excluded(const std::string& hostPath) {
    WalkLine(FillText(report_.Texts().Excluded, DisplayText(hostPath)));
}

uint64_t TScanRun::Checked() const {
    uint64_t n = counts_.Checked;
    for (const auto& worker : workers_) n += worker->Checked.load(std::memory_order_relaxed);
    return n;
}

void TScanRun::Handle(TWorker& me, const TQueuedFile& item, const TVerdict& verdict, std::vector<std::string>& lines) {
    const TScanFile& file = item.File;
    bool checked = verdict.Kind == TVerdict::vkClean || verdict.Kind == TVerdict::vkNotWhole ||
                   verdict.Kind == TVerdict::vkFound || verdict.Kind == TVerdict::vkHeuristic;
    if (checked) {
        ++me.Counts.Checked;
        me.Checked.store(me.Counts.Checked, std::memory_order_relaxed);
    }
    switch (verdict.Kind) {
        case TVerdict::vkError:
            ++me.Counts.ReadErrors;
            lines.push_back(report_.UnreadableText(file.HostPath, DisplayText(verdict.Reason)));
            return;
        case TVerdict::vkNotChecked:
            ++me.Counts.NotChecked;
            if (!verdict.Quiet) lines.push_back(report_.NotCheckedText(file.HostPath, verdict.Reason));
            return;
        case TVerdict::vkNotWhole:
            ++me.Counts.NotWhole;
            lines.push_back(report_.NotWholeText(file.HostPath, verdict.Reason));
            return;
        case TVerdict::vkClean: return;
        case TVerdict::vkFound:
        case TVerdict::vkHeuristic: ++me.Counts.Infected; break;
    }
    Quarantine(me, item, verdict, lines);
}

// The finding's line, with what became of the file. Asked first with /q: the
// question waits for every line before it, and is answered on its own line.
void TScanRun::Quarantine(TWorker& me, const TQueuedFile& item, const TVerdict& verdict,
                          std::vector<std::string>& lines) {
    const TScanFile& file = item.File;
    const TReportTexts& t = report_.Texts();
    bool damaged = verdict.Kind == TVerdict::vkHeuristic;
    std::string start = report_.FindingStart(verdict.Name, file.HostPath);
    bool wanted = damaged ? args_.DeleteDamaged : args_.Cure;
    if (!wanted) return lines.push_back(start + (damaged ? t.DamagedLeft : t.LeftInPlace));

    std::unique_lock<std::recursive_mutex> hold;
    if (args_.Ask) {
        order_->Release(queue_->Finish(me.Index, item.Order));
        order_->WaitTurn(item.Order);
        hold = report_.Hold();
        report_.Partial(start + t.AskQuarantine);
        int key;
        do key = ReadKey();
        while (key >= 0 && key != 'y' && key != 'Y' && key != 'n' && key != 'N');
        if (key != 'y' && key != 'Y') return report_.Line(std::string("N") + t.AnswerNo);
    }
    std::string id, reason, outcome;
    if (quarantine_.Move(file, verdict.Name, id, reason)) {
        ++(damaged ? me.Counts.Deleted : me.Counts.Cured);
        outcome = args_.Ask ? std::string("Y") + t.AnswerYes
                            : std::string(damaged ? t.DamagedQuarantined : t.Quarantined);
    } else {
        outcome = std::string(args_.Ask ? "Y" : "") + t.QuarantineFailed + ": " + reason;
    }
    if (args_.Ask) return report_.Line(outcome);
    lines.push_back(start + outcome);
}

TScanCounts TScanRun::Counts() { return counts_; }

bool TScanRun::Found() { return counts_.Infected > 0; }
