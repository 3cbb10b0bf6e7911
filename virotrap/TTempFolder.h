// A private temporary folder (mode 0700) that is removed with everything in it
// when the object goes, and also by RemoveAllNow when a signal ends the program.
//
// The threads that write in the folders (the scan's workers, through libclamav)
// say so while they do (TTempWriter): RemoveAllNow first holds them still, so
// that nothing new appears in a folder while it is removed and the removal has
// the processors to itself; the program ends right after. A thread that is
// not writing (it waits for its scan process, or reads a file) is not waited on.
#pragma once
#include <signal.h>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The signals whose default action ends the program (but for SIGSEGV, SIGBUS,
// SIGILL and SIGFPE, which a fault raises in the thread itself), each taken so
// that no temporary folder stays behind and the terminal is put back.
const std::vector<int>& EndingSignals();
void AddEndingSignals(sigset_t& set);

class TTempFolder {
public:
    TTempFolder() = default;
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    // Under base, by default $TMPDIR (or /tmp); false with errno set when it
    // cannot be made.
    bool Create(const char* prefix, const std::string& base = "");
    const std::string& Path() const { return path_; }
    void Remove();
    // Holds the writers still, then removes every folder still registered (the
    // signal thread's path, just before the program ends).
    static void RemoveAllNow();
    // The same with async-signal-safe calls only, for a signal handler.
    static void RemoveAllFromHandler();
    // The device and inode of each folder there is now, for the walk to pass by.
    static std::vector<std::pair<uint64_t, uint64_t>> Identities();

private:
    std::string path_;
};

// Removes a folder tree without following links; true once the folder is gone.
bool RemoveTree(const std::string& path);

// The calling thread writes in the temporary folders while the object lives
// (a scan by libclamav in the program). Made once the end holds the writers,
// it never returns: the program is ending.
class TTempWriter {
public:
    TTempWriter();
    ~TTempWriter();
    TTempWriter(const TTempWriter&) = delete;
    TTempWriter& operator=(const TTempWriter&) = delete;

private:
    int slot_ = -1;
};
