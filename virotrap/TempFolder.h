// A private temporary folder (mode 0700) that is removed with everything in it
// when the object goes, and also by RemoveAllNow when a signal ends the program.
#pragma once
#include <signal.h>
#include <string>

// The signals that end the program, each handled so that no temporary folder
// stays behind.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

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
    // Removes every folder still registered (the signal thread's path).
    static void RemoveAllNow();
    // The same with async-signal-safe calls only, for a signal handler.
    static void RemoveAllFromHandler();

private:
    std::string path_;
};

// Removes a folder tree without following links; true once the folder is gone.
bool RemoveTree(const std::string& path);
