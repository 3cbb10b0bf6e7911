// What a scan leaves out: the user's file and folder patterns (--exclude and
// --exclude-dir, the Exclude and ExcludeDir lines of the settings file), POSIX
// extended regular expressions, as clamscan's options of the same names take
// them: each is searched for anywhere in the whole path (anchor it with ^ and
// $), case matters, and a pattern that ends in "/" is matched against the path
// with a "/" after it, so that "^/srv/cache/" leaves out /srv/cache and all
// below it but not /srv/cache2. Paths are read as UTF-8, as the report shows
// them; a byte that is no UTF-8 stands for itself.
#pragma once
#include <regex.h>
#include <memory>
#include <string>
#include <vector>

class TExclusions {
public:
    TExclusions();
    ~TExclusions();
    TExclusions(const TExclusions&) = delete;
    TExclusions& operator=(const TExclusions&) = delete;

    // Adds patterns for files (folder false) or for folders. False with error
    // set to regcomp's reason (the pattern itself not in it) when one is no
    // regular expression, or is one whose repetitions would take regcomp more
    // than some 10 MB once written out; the patterns before it stay.
    bool Add(const std::vector<std::string>& patterns, bool folder, std::string& error);
    // Why Add would refuse pattern; empty when it takes it.
    static std::string Check(const std::string& pattern);

    bool Empty() const { return files_.empty() && folders_.empty(); }
    // Whether the file or the folder at path (as the walk names it) is left out.
    bool File(const std::string& path) const { return Matches(files_, path); }
    bool Folder(const std::string& path) const { return Matches(folders_, path); }

private:
    struct TPattern;
    static bool Matches(const std::vector<std::unique_ptr<TPattern>>& patterns, const std::string& path);
    std::vector<std::unique_ptr<TPattern>> files_, folders_;
};
