// A scan process: forked from the program once the signatures are loaded,
// before any thread starts, it scans the files one worker hands it, one at a
// time, with its copy-on-write share of the compiled engine. Processes rather
// than threads, because libclamav makes the concurrent scans of one process
// queue on locks of its own (around its page maps and its temporary names),
// and every page its page map fills for an unpacked file makes the kernel
// flush the TLBs of every processor the process runs on: on archives the
// threads of one process spent three quarters of their time there.
//
// The helper gets each file as its open descriptor, never by its name. It
// writes nothing itself: its verdict and libclamav's messages come back to the
// worker. A helper that dies (the library crashing on a file) costs that file's
// check, which the worker reports as such.
#pragma once
#include <sys/types.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "virotrap/TEngine.h"

class TScanHelper {
public:
    // What the helper does with each file: its verdict, and what the library
    // said meanwhile.
    using TScan = std::function<TVerdict(const TScanFile& file, std::vector<std::string>& messages)>;
    // Forks a helper that first runs enter (false: it ends at once), then scan
    // for every file it is handed. Null (errno set) when there can be none.
    static std::unique_ptr<TScanHelper> Start(const std::function<bool()>& enter, const TScan& scan);
    // The helper ends and is waited for.
    ~TScanHelper();
    // It is told to end, not waited for (so that several end at once).
    void End();
    TScanHelper(const TScanHelper&) = delete;
    TScanHelper& operator=(const TScanHelper&) = delete;

    enum TAnswer {
        aAnswered,  // verdict and messages hold what it made of the file
        aGone,      // it was gone before it could take the file
        aDied,      // it took the file and died (or was killed) on it
    };
    // Hands file over (file.Fd open) and waits for what the helper made of it.
    TAnswer Scan(const TScanFile& file, TVerdict& verdict, std::vector<std::string>& messages);

    // Kills every helper there is and waits a moment for each to be gone, so
    // that none writes in the temporary folders once they are removed. Only
    // async-signal-safe calls: the program's end on a signal calls it.
    static void KillAll();

private:
    TScanHelper(pid_t pid, int channel, int slot) : pid_(pid), channel_(channel), slot_(slot) {}
    void Forget();

    pid_t pid_;
    int channel_;
    int slot_;
};
