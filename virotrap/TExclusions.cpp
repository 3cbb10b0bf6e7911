#include "virotrap/TExclusions.h"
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

// What regcomp would build for pattern, estimated from above in nodes, and
// what it would cost: it writes a repeated part out once per repetition
// ("a{500}" is 500 copies, "a+" two); its memory and time grow with the
// square of the nodes that may match nothing ("a{0,3000}" takes 73 MB,
// "a{0,30000}" 8 GB and 15 s); and they double with each repetition stacked
// on a part that may already match nothing ("x???+++" and "((a?){0,20})+"
// take seconds to minutes, "a{0,20}" microseconds). Counted before regcomp
// sees the pattern; malformed parts are left for regcomp to refuse. Real
// exclusions count a few dozen.
constexpr size_t kMostNodes = 1000;  // at most about 10 MB and a few milliseconds

size_t ExpandedSize(const std::string& p) {
    const auto cap = [](size_t v) { return v < kMostNodes ? v : kMostNodes; };
    struct TPart {
        size_t Size = 0;
        bool Empty = true;  // may match nothing
    };
    struct TLevel {
        size_t Done = 0;          // the parts before the last, every branch
        bool BranchEmpty = true;  // the branch so far may match nothing
        bool AnyEmpty = false;    // an earlier branch may
        TPart Last;               // the last part, which a repetition applies to
    };
    std::vector<TLevel> levels(1);
    const auto part = [&](TPart next) {
        TLevel& l = levels.back();
        l.Done = cap(l.Done + l.Last.Size);
        l.BranchEmpty = l.BranchEmpty && l.Last.Empty;
        l.Last = next;
    };
    const auto close = [&](TLevel& l) {
        return TPart{cap(l.Done + l.Last.Size + 1), l.AnyEmpty || (l.BranchEmpty && l.Last.Empty)};
    };
    // A repetition of copies of the last part, optional ones among them.
    const auto repeat = [&](size_t copies, bool optional, bool empty) {
        TPart& last = levels.back().Last;
        size_t size = cap((last.Size + 1) * (copies > 0 ? copies : 1));
        if (last.Empty && optional) size = cap(size * 2);
        last = {size, last.Empty || empty};
    };
    const auto number = [&](size_t& i) {
        size_t n = 0;
        while (i < p.size() && p[i] >= '0' && p[i] <= '9') n = cap(n * 10 + size_t(p[i++] - '0'));
        return n;
    };
    for (size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '\\') {
            part({1, false});
            i += 2;
        } else if (c == '[') {
            // One node, whatever the class holds: "[]a]", "[^]a]", "[[:alpha:]]".
            ++i;
            if (i < p.size() && p[i] == '^') ++i;
            if (i < p.size() && p[i] == ']') ++i;
            while (i < p.size() && p[i] != ']') {
                if (p[i] == '[' && i + 1 < p.size() && (p[i + 1] == ':' || p[i + 1] == '.' || p[i + 1] == '=')) {
                    const size_t end = p.find(std::string{p[i + 1], ']'}, i + 2);
                    i = end == std::string::npos ? p.size() : end + 2;
                } else {
                    ++i;
                }
            }
            ++i;
            part({1, false});
        } else if (c == '(') {
            levels.emplace_back();
            ++i;
        } else if (c == ')' && levels.size() > 1) {
            const TPart group = close(levels.back());
            levels.pop_back();
            part(group);
            ++i;
        } else if (c == '|') {
            TLevel& l = levels.back();
            l.Done = cap(l.Done + l.Last.Size);
            l.AnyEmpty = l.AnyEmpty || (l.BranchEmpty && l.Last.Empty);
            l.BranchEmpty = true;
            l.Last = {};
            ++i;
        } else if (c == '*' || c == '?' || c == '+') {
            repeat(c == '+' ? 2 : 1, true, c != '+');
            ++i;
        } else if (c == '{') {
            ++i;
            const size_t least = number(i);
            size_t most = least;
            bool unbounded = false;
            if (i < p.size() && p[i] == ',') {
                ++i;
                if (i < p.size() && p[i] >= '0' && p[i] <= '9')
                    most = number(i);
                else
                    unbounded = true;
            }
            if (i < p.size() && p[i] == '}') ++i;
            // "{n,}" is n copies and a star.
            const size_t copies = unbounded ? least + 1 : most > least ? most : least;
            repeat(copies, unbounded || most > least, least == 0);
        } else {
            part({1, c == '^' || c == '$'});
            ++i;
        }
    }
    size_t total = 0;
    for (TLevel& l : levels) total = cap(total + close(l).Size);
    return total;
}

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
        if (ExpandedSize(text) >= kMostNodes) {
            error = "too large once its repetitions are written out";
            return false;
        }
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
