// Scan processes: once the signatures are loaded, before any thread starts,
// the program forks one process that forks the scan processes (so that the
// copies of the program's page tables are made beside its start, not in its
// way) and reaps them. Each scan process scans the files one worker hands it,
// one at a time, with its copy-on-write share of the compiled engine.
// Processes rather than threads, because libclamav makes the concurrent scans
// of one process queue on locks of its own (around its page maps and its
// temporary names), and every page its page map fills for an unpacked file
// makes the kernel flush the TLBs of every processor the process runs on: on
// archives the threads of one process spent three quarters of their time there.
//
// A scan process gets each file as its open descriptor, never by its name, and
// writes nothing itself: its verdict and libclamav's messages come back to the
// worker. One that dies (the library crashing on a file) costs that file's
// check, which the worker tells as such.
#pragma once
#include <sys/types.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "virotrap/TEngine.h"

// One scan process, as its worker sees it: the program's end of its channel.
class TScanHelper {
public:
    explicit TScanHelper(int channel) : channel_(channel) {}
    ~TScanHelper();
    TScanHelper(const TScanHelper&) = delete;
    TScanHelper& operator=(const TScanHelper&) = delete;

    enum TAnswer {
        aAnswered,  // verdict and messages hold what it made of the file
        aGone,      // it was gone before it could take the file
        aDied,      // it took the file and died (or was killed) on it
    };
    // The most files handed over at once.
    static constexpr size_t kMostFiles = 16;
    // Hands files over (each Fd open) and waits for what the helper made of
    // each, in verdicts. aDied: it died on one of them, which one is not known.
    TAnswer Scan(const std::vector<const TScanFile*>& files, std::vector<TVerdict>& verdicts,
                 std::vector<std::string>& messages);
    // Whether it sees large files through a window (it holds the window's
    // bytes of one, not the file's), once it said it is there.
    bool Windows();
    // The channel closes: the helper ends.
    void Close();

private:
    bool AwaitReady();

    int channel_;
    bool ready_ = false;  // it said it is there
    bool windows_ = false;
    std::unique_ptr<char[]> reply_;  // made once, never cleared
};

class TScanHelpers {
public:
    // What a scan process does with each file: its verdict, and what the
    // library said meanwhile.
    using TScan = std::function<TVerdict(const TScanFile& file, std::vector<std::string>& messages)>;
    // Starts count scan processes; the one of index i first runs enter(i,
    // windows) (false: it ends at once; windows: it has a file window), then
    // scan for every file it is handed. Null (errno set) when there can be
    // none. Only where the program has one thread.
    using TEnter = std::function<bool(unsigned index, bool& windows)>;
    static std::unique_ptr<TScanHelpers> Start(unsigned count, const TEnter& enter, const TScan& scan);
    // Every scan process ends, and is waited for.
    ~TScanHelpers();
    TScanHelpers(const TScanHelpers&) = delete;
    TScanHelpers& operator=(const TScanHelpers&) = delete;

    size_t Count() const { return helpers_.size(); }
    // A helper no worker holds; null when none is left.
    TScanHelper* Take();
    void GiveBack(TScanHelper* helper);

    // Kills every scan process and waits a moment until they are gone, so that
    // none writes in the temporary folders once they are removed. Only
    // async-signal-safe calls: the program's end on a signal calls it.
    static void KillAll();
    // Whether KillAll was called: the program is ending.
    static bool Killed();
    // Waits a moment until the starter has reaped them all and ended (after
    // KillAll, the temporary folders removed meanwhile): the program leaves no
    // process of its own behind (async-signal-safe).
    static void AwaitAll();

private:
    TScanHelpers(pid_t starter, std::vector<int> channels);

    pid_t starter_;
    std::vector<std::unique_ptr<TScanHelper>> helpers_;
    std::mutex lock_;
    std::vector<TScanHelper*> free_;
};
