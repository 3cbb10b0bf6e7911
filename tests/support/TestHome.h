// A private home for one test: HOME, XDG_CONFIG_HOME, XDG_STATE_HOME,
// XDG_DATA_HOME and TMPDIR point into a fresh temporary folder while it lives,
// so that nothing the programs keep (settings, reports, the quarantine) is read
// from or written to the caller's own; the old values come back at the end.
#pragma once
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class TTestHome {
public:
    TTestHome() {
        char tmpl[] = "/tmp/vthome-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("no temporary folder");
        Root = tmpl;
        Set("HOME", Root);
        Set("XDG_CONFIG_HOME", Root + "/config");
        Set("XDG_STATE_HOME", Root + "/state");
        Set("XDG_DATA_HOME", Root + "/data");
        std::filesystem::create_directories(Root + "/tmp");
        Set("TMPDIR", Root + "/tmp");
    }
    ~TTestHome() {
        if (!oldDir_.empty()) std::filesystem::current_path(oldDir_);
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }
    TTestHome(const TTestHome&) = delete;
    TTestHome& operator=(const TTestHome&) = delete;

    // Makes the home the current directory too (no settings file of the
    // caller's folder is found), until the end.
    void Enter() {
        oldDir_ = std::filesystem::current_path().string();
        std::filesystem::current_path(Root);
    }

    std::string Reports() const { return Root + "/state/vtshell/reports"; }
    std::string Quarantine() const { return Root + "/data/virotrap/quarantine"; }

    std::string Root;

private:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::string oldDir_;
};
