// Every text of the report, in English and in Russian (UTF-8). The front end
// colours lines by some of these words, so each keyword stays as it is here:
// " Version "/" Версия ", "Checking disk"/"Проверка диска", "Virus ("/" вирус (",
// the summary names and the diskette prompt.
#pragma once
#include <cstdint>
#include <string>

struct TReportTexts {
    const char* Banner;           // "... Version <ours>"; the engine follows on a line of its own
    const char* CheckingDisk;     // + " C:"
    const char* Checking;         // + " <path>"
    const char* NotReady;         // "Drive %s not ready"
    const char* AnotherDiskette;  // the prompt, ending in "? "
    const char* Virus;            // "Virus (" : the finding line's start; then name ") path"
    const char* LeftInPlace;
    const char* Quarantined;
    const char* DamagedLeft;
    const char* DamagedQuarantined;
    const char* AskQuarantine;     // "... (Y/N) ? "
    const char* AnswerNo;          // after "N"
    const char* AnswerYes;         // after "Y"
    const char* QuarantineFailed;  // + ": reason"
    const char* NotChecked;        // "Not checked (" reason ") path"
    const char* NotWhole;          // "Not checked whole (" limit "): " path
    const char* Unreadable;        // "Cannot read " path ": " reason
    const char* FilesChecked;
    const char* FilesInfected;
    const char* FilesCured;
    const char* FilesDeleted;
    const char* FilesNotChecked;
    const char* FilesNotWhole;
    const char* ReadErrors;
    const char* Scanning;    // the progress line's start
    const char* NoDatabase;  // + " <folder>"
    const char* HowToGetDatabase;
    const char* DatabaseError;        // + ": reason"
    const char* DatabaseOld;          // "%s": the age, as CountOf(Days, n) gives it
    const char* Loading;              // + " <folder or file>..."
    const char* DaemonDropped;        // "Daemon %s dropped: %s" (address, reason)
    const char* NoDaemon;             // "No daemon answers: %s" (the addresses)
    const char* DaemonNotUsed;        // "Daemon %s not used: %s" (address, reason)
    const char* TooLargeForDaemon;    // a reason for "Not checked ("
    const char* NoDaemonLeft;         // a reason for "Not checked ("
    const char* DaemonCouldNotCheck;  // "the daemon at %s could not check it: %s"

    // Errors in the command line, each after "virotrap: ".
    const char* NoTarget;
    const char* EmptyTarget;
    const char* TakesNoArguments;  // "%s takes no further arguments"
    const char* TakesOneArgument;  // "%s takes one argument"
    const char* UnknownOption;     // "unknown option: %s"
    const char* DatabaseNeedsPath;
    const char* DaemonsNeedAddresses;
    const char* NoDaemonAddress;
    const char* BadDaemonAddress;   // "not a socket path or HOST:PORT: %s"
    const char* SocketPathTooLong;  // "socket path too long: %s"
    const char* BadSocketPath;      // "bad socket path: %s"
    // The target's errors, after the target as typed.
    const char* InvalidDrive;
    const char* PathNotFound;
    const char* AccessDenied;
    const char* FileNotFound;
    // Why a daemon could not be reached.
    const char* CannotResolve;    // "cannot resolve %s: %s"
    const char* ResolveTimedOut;  // "name resolution of %s timed out"
    const char* CannotConnect;
    const char* ConnectTimedOut;
    // Why a daemon was dropped or a file not checked by it.
    const char* StoppedReading;
    const char* SendFailed;     // + ": " system reason
    const char* ReceiveFailed;  // + ": " system reason
    const char* ClosedConnection;
    const char* ClosedInReply;
    const char* MoreThanOneReply;
    const char* ReplyTooLong;
    const char* NoReplyWithin;  // "no reply within %s" (a duration)
    const char* NotConnected;
    const char* FileReadError;    // + ": " system reason
    const char* UnexpectedReply;  // "unexpected reply: %s"
    // The banner's engine: "%s signatures", "database %s of %s", "%s at %s".
    const char* SignatureCount;
    const char* DatabaseVersion;    // "database %s"
    const char* DatabaseDate;       // " of %s"
    const char* DaemonAt;           // "clamd %s at %s" (version, address)
    const char* EngineSetupFailed;  // after DatabaseError + ": "
    const char* NotAFileOrFolder;   // an Unreadable reason
    // Why a move to quarantine failed; the system's reason may follow.
    const char* FileChanged;
    const char* CannotReadIt;
    const char* CannotWriteRecord;
    const char* CannotMoveIt;
    const char* CannotCopyIt;
    const char* CannotRemoveIt;
    const char* NotOwnFolder;  // "%s: not the user's own folder"
    const char* FolderMoved;   // an Unreadable reason: a folder moved away while it was walked
    // The quarantine's listing and restore.
    const char* QuarantineEmpty;       // "The quarantine (%s) is empty."
    const char* PlaceUnknown;          // a listed entry's place when its record lost it
    const char* Restored;              // "Restored %s"
    const char* NoSuchEntry;           // "no such quarantine entry: %s"
    const char* DataDoesNotMatch;      // the stored file is not what its record says
    const char* NameTaken;             // "a file of that name is there: %s"
    const char* LinkOnTheWay;          // "a link on the way: %s"
    const char* OthersFolderOnTheWay;  // "a folder of another user on the way: %s"
    const char* OriginalPlaceUnknown;
    const char* CannotRestore;  // + ": " reason
    const char* CannotDelete;
    const char* CannotDeleteRecord;

    const char* UsageHint;           // after a usage error: " (try --help)"
    const char* NotRegularDatabase;  // "Not loaded (not a regular file): %s", an entry of a database folder
    // Counted words: the singular and plural ("day|days"), or the three Russian
    // forms (for 1, 21 ...; 2-4, 22-24 ...; the rest).
    const char* Days;
    // The limits that cut a check short (a NotWhole reason), each with its
    // value after a blank when the engine tells it, and the units of the values.
    const char* LimitFileSize;
    const char* LimitScanSize;
    const char* LimitFiles;
    const char* LimitRecursion;
    const char* LimitScanTime;
    const char* LimitOther;  // + " " the engine's name of the limit
    const char* UnitMegabytes;
    const char* UnitKilobytes;
    const char* UnitBytes;
    const char* UnitSeconds;
    const char* UnitMilliseconds;
    // Daemons shared by many desktops.
    const char* NoPingAnswer;       // "no answer to PING within %s": the daemon hangs
    const char* Cancelled;          // a wait ended as the program ends
    const char* WaitingFor;         // on the progress line: "waiting for %s" (an address)
    const char* DaemonBack;         // "Daemon %s answers again: %s" (address, its engine)
    const char* NoDaemonLeftLine;   // once, when no daemon is left for the files
    const char* FallbackInProcess;  // once, when the signatures loaded here take over
    const char* LocalDaemonSilent;  // "The local daemon (%s) does not answer: ..."
    const char* EndedADaemon;       // a reason for "Not checked ("
    const char* ErrorsInARow;       // "could not check %s files in a row: %s"
    const char* DaemonLimit;        // a reason for "Not checked whole (": "the daemon's %s" (a limit's name)
    const char* DaemonsDiffer;      // "Daemons differ in their signature databases: %s"
    const char* DatabaseAt;         // "%s at %s" (database, address)
    const char* NoDatabaseVersion;
    // Errors in virotrap.conf, after "FILE:LINE: ".
    const char* ConfigUnknownKey;  // "unknown keyword %s"
    const char* ConfigNeedsValue;  // "%s needs a value"
    const char* ConfigGivenTwice;  // "%s is given twice"
    const char* ConfigBadNumber;   // "%s needs a whole number from 1 to %s"
    const char* ConfigCannotRead;  // "cannot read %s: %s"
    const char* ConfigNotSafe;     // "%s can be changed by another user: not read"
    // The quarantine's sizes and --delete.
    const char* ByteCount;      // counted, as Days: "byte|bytes"
    const char* UnitGigabytes;  // after UnitMegabytes
    const char* DecimalSign;    // "1.5 KB", "1,5 КБ"
    const char* Deleted;        // "Deleted from the quarantine: %s" (the original place)
    // Exclusions and limits, on the command line (after "virotrap: ") and in
    // virotrap.conf (after "FILE:LINE: ").
    const char* NotARegex;         // "%s is not a regular expression: %s" (option and pattern, regcomp's reason)
    const char* BadSize;           // "%s needs a size: ..." (the option or keyword)
    const char* Excluded;          // "Excluded: %s": a target the exclusions leave out whole
    const char* DaemonsOwnLimits;  // the daemons scan with limits of their own
    const char* EndedAHelper;      // a reason for "Not checked (": the scan process died on the file
};

const TReportTexts& ReportTexts(bool russian);

// text with each "%s" replaced by the next argument (two at most).
std::string FillText(const char* text, const std::string& a, const std::string& b = "");

// "30 days", "21 день": n and its word in the form its number takes.
std::string CountOf(const char* forms, uint64_t n);

// An engine's limits as far as it tells them (0: not told).
struct TLimitValues {
    uint64_t FileSize = 0, ScanSize = 0;  // bytes
    uint64_t Files = 0, Recursion = 0;
    uint64_t ScanTime = 0;  // milliseconds
};

// The reason of a "Not checked whole" line for the engine's limit alert
// ("Heuristics.Limits.Exceeded.MaxFileSize" ...), with the limit's value when
// values tells it.
std::string LimitReason(const TReportTexts& t, const std::string& alert, const TLimitValues& values = {});
