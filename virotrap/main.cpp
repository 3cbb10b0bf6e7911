// virotrap: the scanner the front end drives, also usable at a plain terminal.
#include <clamav.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>
#include "platform/base/TimeSlice.h"
#include "virotrap/TArguments.h"
#include "virotrap/ByteSize.h"
#include "virotrap/EngineChoice.h"
#include "virotrap/TExclusions.h"
#include "virotrap/HostText.h"
#include "virotrap/KeyReader.h"
#include "virotrap/TQuarantine.h"
#include "virotrap/TReport.h"
#include "virotrap/TScanHelper.h"
#include "virotrap/TScanRun.h"
#include "virotrap/ScanSettings.h"
#include "virotrap/TTempFolder.h"
#include "virotrap/Version.h"

namespace {
std::atomic<bool> stopRequested{false};

const char kHelp[] =
    "Usage: virotrap TARGET... [/f] [/g] [/s] [/x] [/q] [/l] [/e] [/m] [/d:DATABASE]... [/c:DAEMON]...\n"
    "         [--exclude=REGEX]... [--exclude-dir=REGEX]... [--max-filesize=SIZE]\n"
    "         [--max-scansize=SIZE]\n"
    "       virotrap --quarantine | --restore ID | --delete ID | --help | --version\n"
    "\n"
    "TARGET is C: (the whole root file system), A: or B: (the first or second\n"
    "removable medium), * (every local disk), a DOS path (C:\\home\\u, \\tmp) or a\n"
    "Linux path; several targets are checked one after another.\n"
    "  /f  move infected files to quarantine (they cannot be disinfected)\n"
    "  /g  check every file, not only programs (.COM, .EXE, .SYS ...) and files\n"
    "      whose content can carry code (programs, scripts, archives, documents, mail)\n"
    "  /s  slow scan: heuristics for damaged files too, higher size and archive limits\n"
    "  /x  move damaged files (heuristic findings) to quarantine too\n"
    "  /q  ask before each move to quarantine\n"
    "  /l  report in Russian (UTF-8)\n"
    "  /e, /m  accepted for the DOS font and coding; no effect on a Linux terminal\n"
    "  /d:PATH  a signature database file or folder (default: libclamav's folder);\n"
    "           may be given more than once\n"
    "  /c:ADDR  scan through a clamd daemon: a socket path or HOST:PORT; more than\n"
    "           once or comma-separated to spread over several. Without /c: and /d:\n"
    "           the Daemon and Database lines of virotrap.conf(5) are used, else the\n"
    "           local daemon when it answers, else the signatures load here\n"
    "  --exclude=REGEX      do not check the files whose path matches REGEX\n"
    "  --exclude-dir=REGEX  do not enter the folders whose path matches REGEX\n"
    "           (POSIX extended regular expressions, searched for in the whole\n"
    "           path: ^/srv/cache/ is that folder and all below it); each may be\n"
    "           given more than once, beside the Exclude and ExcludeDir lines of\n"
    "           virotrap.conf(5)\n"
    "  --max-filesize=SIZE  a larger file is not checked\n"
    "  --max-scansize=SIZE  at most this much of a file and what it holds is checked\n"
    "           (defaults 100M and 400M, 4000M with /s). SIZE in bytes, or with K,\n"
    "           M or G after it; 0: no limit. A file a limit cuts short is told as\n"
    "           \"Not checked whole\". Daemons keep the limits of their clamd.conf\n"
    "  --quarantine  list the quarantined files\n"
    "  --restore ID  put a quarantined file back (never over an existing file)\n"
    "  --delete ID   remove a quarantined file for good\n"
    "\n"
    "Errors go to standard error, the report to standard output.\n"
    "Exit code: 0 nothing found, 1 something found, 2 an error.\n";

// While the signatures load the program has one thread: libclamav reads its
// databases a character at a time, and stdio takes a lock per character once
// a second thread has ever existed (three times the loading time). A signal
// then only removes the temporary folder and ends the program by itself.
void OnSignalWhileLoading(int sig) {
    TScanHelpers::KillAll();
    TTempFolder::RemoveAllFromHandler();
    TScanHelpers::AwaitAll();
    signal(sig, SIG_DFL);
    raise(sig);
}

void CatchSignalsWhileLoading() {
    struct sigaction action {};
    action.sa_handler = OnSignalWhileLoading;
    sigemptyset(&action.sa_mask);
    AddEndingSignals(action.sa_mask);
    for (int s : EndingSignals()) {
        struct sigaction old;
        // A signal ignored by whoever started us stays ignored.
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

// Signals that end the program are taken by one thread, which lets a step of
// a move to quarantine finish (a long copy or hash sees the stop and gives up;
// a step that hangs on its disk is not waited for), puts the terminal back
// and removes the engine's temporary files before the program ends by that
// same signal.
void StartSignalThread() {
    sigset_t set;
    sigemptyset(&set);
    AddEndingSignals(set);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        AskTimeSlice(true);  // woken once, by the end, which must not wait for a processor
        int sig = 0;
        while (sigwait(&set, &sig) != 0) {
        }
        stopRequested = true;
        // Not waited for longer: every step leaves the store whole, or what its
        // next start puts right.
        TQuarantine::MoveLock().try_lock_for(std::chrono::milliseconds(500));
        RestoreTerminalNow();
        TScanHelpers::KillAll();
        TTempFolder::RemoveAllNow();
        TScanHelpers::AwaitAll();
        signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(sig);
        _exit(128 + sig);
    }).detach();
}

void RaiseFileLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::string Time(int64_t t) {
    char buf[32];
    time_t tt = time_t(t);
    struct tm tm;
    localtime_r(&tt, &tm);
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

int ListQuarantine(TReport& report) {
    const TReportTexts& t = report.Texts();
    TQuarantine store;
    store.SetTexts(t);
    std::string reason;
    auto records = store.List(reason);
    if (!reason.empty()) {
        report.Error("virotrap: " + DisplayText(reason));
        return 2;
    }
    if (records.empty()) report.Format(t.QuarantineEmpty, store.Folder());
    for (const auto& r : records)
        report.Line(r.Id + "  " + Time(r.Time) + "  " + ShownSize(t, r.Size) + "  " + DisplayText(r.Finding) + "  " +
                    (r.Path.empty() ? std::string(t.PlaceUnknown) : DisplayText(r.Path)));
    return 0;
}

int Delete(TReport& report, const std::string& id) {
    const TReportTexts& t = report.Texts();
    TQuarantine store;
    store.SetTexts(t);
    std::string path, reason;
    if (!store.Delete(id, path, reason)) {
        report.Error("virotrap: " + DisplayText(reason));
        return 2;
    }
    report.Format(t.Deleted, path.empty() ? std::string(t.PlaceUnknown) : path);
    return 0;
}

int Restore(TReport& report, const std::string& id) {
    TQuarantine store;
    store.SetTexts(report.Texts());
    store.SetStop(stopRequested);
    std::string path, reason;
    StartSignalThread();
    if (!store.Restore(id, path, reason)) {
        report.Error("virotrap: " + DisplayText(reason));
        return 2;
    }
    report.Format(report.Texts().Restored, path);
    return 0;
}

bool Yes(int key) { return key == 'y' || key == 'Y'; }

// Checks one target as it begins: a drive with its "Checking disk" line, the
// removable drives disk after disk as the user answers, a path with its
// "Checking" line. False when a removable drive had no medium.
bool ScanTarget(const TTargetChoice& choice, TScanRun& run, TReport& report) {
    const TReportTexts& t = report.Texts();
    if (choice.Kind == TTargetChoice::tkRemovable) {
        bool ready = true;
        std::string drive = std::string(1, char('A' + choice.Removable)) + ":";
        for (;;) {
            auto media = RemovableMounts(ReadMounts());
            if (size_t(choice.Removable) < media.size()) {
                report.Line(std::string(t.CheckingDisk) + " " + drive);
                run.Scan({media[size_t(choice.Removable)], drive, true});
            } else {
                report.Error(FillText(t.NotReady, drive));
                ready = false;
            }
            if (stopRequested) break;
            report.Partial(t.AnotherDiskette);
            int key = ReadKey();
            report.Line(Yes(key) ? "Y" : "N");
            if (!Yes(key)) break;
        }
        return ready;
    }
    for (const auto& target : choice.Targets) {
        if (stopRequested) break;
        if (!target.Drive.empty())
            report.Line(std::string(t.CheckingDisk) + " " + target.Drive +
                        (target.HostPath == "/" ? "" : " " + DisplayText(target.HostPath)));
        else
            report.Line(std::string(t.Checking) + " " + DisplayText(target.HostPath));
        run.Scan(target);
    }
    return true;
}

int Scan(const TArguments& args, TReport& report) {
    CatchSignalsWhileLoading();
    RaiseFileLimit();
    const TReportTexts& t = report.Texts();
    // Every target is looked up before the signatures load: a mistyped one is
    // told at once, and the others are still checked.
    bool failed = false;
    std::vector<TTargetChoice> choices;
    auto mounts = ReadMounts();
    for (const auto& text : args.Targets) {
        TTargetChoice choice = ResolveTarget(text, mounts, t);
        if (choice.Kind == TTargetChoice::tkError) {
            report.Error("virotrap: " + DisplayText(choice.Error));
            failed = true;
        } else {
            choices.push_back(std::move(choice));
        }
    }
    if (choices.empty()) return 2;
    std::string error;
    TVirotrapConfig file;
    if (!ReadVirotrapConfig(file, error, t)) {
        report.Error("virotrap: " + DisplayText(error));
        return 2;
    }
    TVirotrapConfig settings = ScanSettings(args, std::move(file));
    // Each pattern was checked where it was read.
    TExclusions exclusions;
    if (!exclusions.Add(settings.Exclude, false, error) || !exclusions.Add(settings.ExcludeDir, true, error)) {
        report.Error("virotrap: " + DisplayText(error));
        return 2;
    }
    std::unique_ptr<TEngine> engine = MakeEngine(args, settings, report);
    if (!engine) return 2;
    StartSignalThread();
    // The engine on a line of its own: the front end colours the digits after
    // " Version " up to the line's end, which a daemon's socket path would share.
    report.Line(std::string(t.Banner) + kVirotrapVersion);
    report.Line(engine->Describe());
    if ((settings.MaxFileSize || settings.MaxScanSize) && UsesDaemons(*engine)) report.Line(t.DaemonsOwnLimits);

    TQuarantine quarantine;
    quarantine.SetTexts(t);
    quarantine.SetStop(stopRequested);
    std::string reason;
    // Opened (and put right) before the walk, so that the walk passes it by; a
    // store that cannot be had is told at each move.
    if (args.Cure || args.DeleteDamaged) quarantine.Open(true, reason);
    TScanRun run(args, *engine, report, quarantine, stopRequested);
    run.SetExclusions(exclusions);
    for (const auto& choice : choices) {
        if (stopRequested) break;
        if (!ScanTarget(choice, run, report)) failed = true;
    }
    TScanCounts counts = run.Counts();
    engine->LeaveToExit();
    report.Summary(counts);
    report.DatabaseAge(engine->DatabaseTime(), time(nullptr));
    if (counts.Infected) return 1;
    return failed || counts.ReadErrors || counts.NotChecked ? 2 : 0;
}
}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    TArguments parsed;
    std::string error;
    bool ok = ParseArguments(args, parsed, error);
    TReport report(RussianAsked(args));
    if (!ok) {
        report.Error("virotrap: " + DisplayText(error));
        return 2;
    }
    switch (parsed.Mode) {
        case TArguments::amHelp: fputs(kHelp, stdout); return 0;
        case TArguments::amVersion: printf("virotrap %s (libclamav %s)\n", kVirotrapVersion, cl_retver()); return 0;
        case TArguments::amListQuarantine: return ListQuarantine(report);
        case TArguments::amRestore: return Restore(report, parsed.EntryId);
        case TArguments::amDelete: return Delete(report, parsed.EntryId);
        case TArguments::amScan: break;
    }
    return Scan(parsed, report);
}
