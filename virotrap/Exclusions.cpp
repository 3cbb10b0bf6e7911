#include "virotrap/Exclusions.h"
#include <locale.h>

namespace {
constexpr int kFlags = REG_EXTENDED | REG_NOSUB;

// The patterns are compiled and matched as UTF-8 on the calling thread alone:
// the process keeps the C locale, whose character classes libclamav relies on.
class TUtf8Scope {
public:
    TUtf8Scope() {
        static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        if (utf8) old_ = uselocale(utf8);
    }
    ~TUtf8Scope() {
        if (old_) uselocale(old_);
    }
    TUtf8Scope(const TUtf8Scope&) = delete;
    TUtf8Scope& operator=(const TUtf8Scope&) = delete;

private:
    locale_t old_ = locale_t(0);
};

std::string Reason(int code, const regex_t* regex) {
    char text[256];
    regerror(code, regex, text, sizeof text);
    return text;
}
}  // namespace

struct TExclusions::TPattern {
    regex_t Regex{};
    bool Compiled = false;
    bool Slash = false;  // ends in "/": matched against the path and a "/"
    ~TPattern() {
        if (Compiled) regfree(&Regex);
    }
};

TExclusions::TExclusions() = default;
TExclusions::~TExclusions() = default;

bool TExclusions::Add(const std::vector<std::string>& patterns, bool folder, std::string& error) {
    TUtf8Scope utf8;
    for (const std::string& text : patterns) {
        auto pattern = std::make_unique<TPattern>();
        if (int code = regcomp(&pattern->Regex, text.c_str(), kFlags); code != 0) {
            error = Reason(code, &pattern->Regex);
            return false;
        }
        pattern->Compiled = true;
        pattern->Slash = !text.empty() && text.back() == '/';
        (folder ? folders_ : files_).push_back(std::move(pattern));
    }
    return true;
}

std::string TExclusions::Check(const std::string& pattern) {
    TExclusions trial;
    std::string error;
    trial.Add({pattern}, false, error);
    return error;
}

bool TExclusions::Matches(const std::vector<std::unique_ptr<TPattern>>& patterns, const std::string& path) {
    if (patterns.empty()) return false;
    TUtf8Scope utf8;
    for (const auto& pattern : patterns) {
        // Out of memory or any other failure is no match: the file is checked.
        const std::string subject = pattern->Slash ? path + "/" : path;
        if (regexec(&pattern->Regex, subject.c_str(), 0, nullptr, 0) == 0) return true;
    }
    return false;
}
