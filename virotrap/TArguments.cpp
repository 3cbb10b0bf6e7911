/*
 * Turns the argument list into a TArguments in one pass from left to right, stopping at the first
 * argument it cannot take. The language is settled before that pass, so that each error comes out
 * in it. A command such as --restore counts only as the first argument and then stands alone;
 * otherwise each argument is tried as a long option, a target, a switch letter, and last as /d: or
 * /c:. That order decides what an ambiguous argument means. After a failure the output may be
 * partly filled.
 */
#include "virotrap/TArguments.h"
#include "virotrap/ByteSize.h"
#include "virotrap/TExclusions.h"
#include "virotrap/TReportTexts.h"

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// "/d:VALUE" or "/D:VALUE": the value, or false when arg is not that option.
bool OptionValue(const std::string& arg, char letter, std::string& value) {
    // "/d:" alone matches with an empty value, which leaves the caller to give a reason of its
    // own.
    if (arg.size() < 3 || arg[0] != '/' || Lower(arg[1]) != letter || arg[2] != ':') return false;
    value = arg.substr(3);
    return true;
}

bool Switch(const std::string& arg, TArguments& out) {
    if (arg.size() != 2 || arg[0] != '/') return false;
    switch (Lower(arg[1])) {
        case 'f': out.Cure = true; return true;
        case 'g': out.AllFiles = true; return true;
        case 's': out.Slow = true; return true;
        case 'x': out.DeleteDamaged = true; return true;
        case 'q': out.Ask = true; return true;
        case 'l': out.Russian = true; return true;
        case 'e':
        case 'm': return true;  // the DOS font and coding: a Linux terminal has its own
    }
    return false;
}

// The value of a --name=VALUE or --name VALUE scan option into out; false with
// the reason, without the pointer to --help.
bool LongOption(const std::string& name, const std::string& value, TArguments& out, std::string& reason,
                const TReportTexts& t) {
    if (value.empty()) {
        reason = FillText(t.ConfigNeedsValue, name);
        return false;
    }
    if (name == "--exclude" || name == "--exclude-dir") {
        std::string why = TExclusions::Check(value);
        if (!why.empty()) {
            reason = FillText(t.NotARegex, name + "=" + value, why);
            return false;
        }
        (name == "--exclude" ? out.Exclude : out.ExcludeDir).push_back(value);
        return true;
    }
    // The caller has let only ScanOption's names through, so what is not --max-filesize here is
    // --max-scansize. A size given twice keeps the last value, while patterns add up.
    uint64_t bytes = 0;
    if (!ParseByteSize(value, bytes)) {
        reason = FillText(t.BadSize, name);
        return false;
    }
    (name == "--max-filesize" ? out.MaxFileSize : out.MaxScanSize) = bytes;
    return true;
}

bool ScanOption(const std::string& name) {
    return name == "--exclude" || name == "--exclude-dir" || name == "--max-filesize" || name == "--max-scansize";
}
}  // namespace

// Looks at the bare text: "/l" counts even where the parser takes it as the first target or as the
// value of --exclude.
bool RussianAsked(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        if (arg.size() == 2 && arg[0] == '/' && Lower(arg[1]) == 'l') return true;
    return false;
}

bool ParseArguments(const std::vector<std::string>& args, TArguments& out, std::string& error) {
    out = TArguments();
    const TReportTexts& t = ReportTexts(RussianAsked(args));
    auto fail = [&](const std::string& reason) {
        error = reason + t.UsageHint;
        return false;
    };
    if (args.empty()) return fail(t.NoTarget);
    const std::string& first = args[0];
    // count includes the command itself: 1 for one that stands alone, 2 for one with an ID.
    auto only = [&](TArguments::TMode mode, size_t count) {
        if (args.size() != count) return fail(FillText(count == 1 ? t.TakesNoArguments : t.TakesOneArgument, first));
        out.Mode = mode;
        return true;
    };
    if (first == "--help" || first == "-h") return only(TArguments::amHelp, 1);
    if (first == "--version") return only(TArguments::amVersion, 1);
    if (first == "--quarantine") return only(TArguments::amListQuarantine, 1);
    if (first == "--restore" || first == "--delete") {
        if (!only(first == "--restore" ? TArguments::amRestore : TArguments::amDelete, 2)) return false;
        out.EntryId = args[1];
        return true;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        // Tested before targets, so a name that starts with "-" is not taken as one, even in first
        // place.
        if (!arg.empty() && arg[0] == '-') {
            size_t equals = arg.find('=');
            std::string name = arg.substr(0, equals);
            if (!ScanOption(name)) return fail(FillText(t.UnknownOption, arg));
            // Only the first "=" splits: "--exclude=a=b" has the value "a=b". Without one the next
            // argument is taken whatever it looks like, and a missing one leaves the value empty,
            // which LongOption refuses.
            if (equals != std::string::npos)
                value = arg.substr(equals + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            std::string reason;
            if (!LongOption(name, value, out, reason, t)) return fail(reason);
            continue;
        }
        // With a target already there, "/tmp" is one more, as its third character is no colon,
        // while "/f" and "/d:x" go on to the tests below. Before any target, "/f" itself becomes
        // the target.
        if (out.Targets.empty() || arg.empty() || arg[0] != '/' || arg.size() == 1 ||
            (arg.size() > 2 && arg[2] != ':')) {
            if (arg.empty()) return fail(t.EmptyTarget);
            out.Targets.push_back(arg);
            continue;
        }
        if (Switch(arg, out)) continue;
        if (OptionValue(arg, 'd', value)) {
            if (value.empty()) return fail(t.DatabaseNeedsPath);
            out.Databases.push_back(value);
            continue;
        }
        if (OptionValue(arg, 'c', value)) {
            // "a,b" adds two addresses; "a,,b" or a comma at the end leaves an empty one and
            // fails.
            size_t start = 0;
            for (;;) {
                size_t comma = value.find(',', start);
                std::string addr = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (addr.empty()) return fail(t.DaemonsNeedAddresses);
                out.Daemons.push_back(addr);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            continue;
        }
        return fail(FillText(t.UnknownOption, arg));
    }
    // Reached when the arguments were long options alone.
    if (out.Targets.empty()) return fail(t.NoTarget);
    return true;
}
