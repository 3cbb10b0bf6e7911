#include "virotrap/ScanRun.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <thread>
#include <vector>
#include "virotrap/FileKind.h"
#include "virotrap/HostText.h"
#include "virotrap/KeyReader.h"
#include "virotrap/OwnFolders.h"
#include "virotrap/TempFolder.h"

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
    TFileQueue queue(4 * n);
    queue_ = &queue;
    std::vector<std::thread> pool;
    workers_ = n;
    for (unsigned i = 0; i < n; ++i) pool.emplace_back([&] { Work(queue, !args_.AllFiles); });
    TWalker(target.OneFileSystem, stop_, entered).Walk(target.HostPath, *this);
    queue.Close();
    for (auto& t : pool) t.join();
    queue_ = nullptr;
}

void TScanRun::Work(TFileQueue& queue, bool checkKind) {
    std::string reason;
    std::unique_ptr<TEngineSession> session = engine_.OpenSession(reason);
    if (!session) {
        // The last worker without a session still drains the queue, so the walk
        // ends and every file is reported as not checked.
        if (--workers_ > 0) return;
        TScanFile file;
        while (queue.Pop(file)) {
            Handle(file, {TVerdict::vkNotChecked, "", reason});
            close(file.Fd);
        }
        return;
    }
    TScanFile file;
    while (queue.Pop(file)) {
        if (!stop_.load(std::memory_order_relaxed)) {
            int error = 0;
            TFileKind::TJudgement judgement = checkKind && kind_ && !file.Named ? kind_->Judge(file, error)
                                                                                : TFileKind::jCheck;
            if (judgement == TFileKind::jUnreadable) Handle(file, {TVerdict::vkError, "", std::strerror(error)});
            if (judgement == TFileKind::jCheck) Handle(file, session->Scan(file));
            // A folder of many files keeps the progress line moving too.
            report_.Progress(std::string_view(file.HostPath).substr(0, file.HostPath.rfind('/')), checked_.load());
        }
        close(file.Fd);
        file.Folder.reset();  // a folder held for this file alone closes now
    }
}

void TScanRun::File(TScanFile&& file) { queue_->Push(std::move(file)); }

void TScanRun::Folder(const std::string& hostPath) { report_.Progress(hostPath, checked_.load()); }

void TScanRun::Problem(const std::string& hostPath, int error) {
    {
        std::lock_guard<std::mutex> hold(countsLock_);
        ++counts_.ReadErrors;
    }
    const TReportTexts& t = report_.Texts();
    report_.Unreadable(hostPath, error == EINVAL   ? t.NotAFileOrFolder
                                 : error == ESTALE ? t.FolderMoved
                                                   : std::strerror(error));
}

void TScanRun::Handle(const TScanFile& file, const TVerdict& verdict) {
    bool checked = verdict.Kind == TVerdict::vkClean || verdict.Kind == TVerdict::vkNotWhole ||
                   verdict.Kind == TVerdict::vkFound || verdict.Kind == TVerdict::vkHeuristic;
    if (checked) ++checked_;
    {
        // Not held through the lines or the move to quarantine: the other workers go on.
        std::lock_guard<std::mutex> hold(countsLock_);
        switch (verdict.Kind) {
            case TVerdict::vkError: ++counts_.ReadErrors; break;
            case TVerdict::vkNotChecked: ++counts_.NotChecked; break;
            case TVerdict::vkNotWhole: ++counts_.NotWhole; break;
            case TVerdict::vkFound:
            case TVerdict::vkHeuristic: ++counts_.Infected; break;
            case TVerdict::vkClean: break;
        }
        if (checked) ++counts_.Checked;
    }
    switch (verdict.Kind) {
        case TVerdict::vkError: report_.Unreadable(file.HostPath, DisplayText(verdict.Reason)); return;
        case TVerdict::vkNotChecked:
            if (!verdict.Quiet) report_.NotChecked(file.HostPath, verdict.Reason);
            return;
        case TVerdict::vkNotWhole: report_.NotWhole(file.HostPath, verdict.Reason); return;
        case TVerdict::vkClean: return;
        case TVerdict::vkFound:
        case TVerdict::vkHeuristic: break;
    }
    std::string outcome = Quarantine(file, verdict);
    if (!outcome.empty()) report_.Line(outcome);
}

// The finding's line, with what became of the file; empty when the line was
// written already (a question and its answer).
std::string TScanRun::Quarantine(const TScanFile& file, const TVerdict& verdict) {
    const TReportTexts& t = report_.Texts();
    bool damaged = verdict.Kind == TVerdict::vkHeuristic;
    std::string start = report_.FindingStart(verdict.Name, file.HostPath);
    bool wanted = damaged ? args_.DeleteDamaged : args_.Cure;
    if (!wanted) return start + (damaged ? t.DamagedLeft : t.LeftInPlace);

    auto hold = report_.Hold();
    if (args_.Ask) {
        report_.Partial(start + t.AskQuarantine);
        int key;
        do key = ReadKey();
        while (key >= 0 && key != 'y' && key != 'Y' && key != 'n' && key != 'N');
        if (key != 'y' && key != 'Y') {
            report_.Line(std::string("N") + t.AnswerNo);
            return "";
        }
    }
    std::string id, reason, outcome;
    if (quarantine_.Move(file, verdict.Name, id, reason)) {
        {
            std::lock_guard<std::mutex> count(countsLock_);
            ++(damaged ? counts_.Deleted : counts_.Cured);
        }
        outcome = args_.Ask ? std::string("Y") + t.AnswerYes
                            : std::string(damaged ? t.DamagedQuarantined : t.Quarantined);
    } else {
        outcome = std::string(args_.Ask ? "Y" : "") + t.QuarantineFailed + ": " + reason;
    }
    if (!args_.Ask) return start + outcome;
    report_.Line(outcome);
    return "";
}

TScanCounts TScanRun::Counts() {
    std::lock_guard<std::mutex> hold(countsLock_);
    return counts_;
}

bool TScanRun::Found() { return Counts().Infected > 0; }
