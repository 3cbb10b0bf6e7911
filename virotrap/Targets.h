// What the target argument names on the host: a drive (C: the root, A:/B: the
// first and second removable medium, * every local disk) or a DOS or host path.
#pragma once
#include <string>
#include <vector>
#include "virotrap/TReportTexts.h"

struct TMount {
    std::string Point;   // unescaped mount point
    std::string Type;    // file-system type
    std::string Device;  // major:minor
};

// The mount table (/proc/self/mountinfo's format); empty when it cannot be read.
std::vector<TMount> ReadMounts(const std::string& mountinfo = "/proc/self/mountinfo");
// Mount points of local disk file systems, the root first, each device once;
// never proc, sys, dev, tmpfs or network file systems.
std::vector<std::string> LocalDiskMounts(const std::vector<TMount>& mounts);
// Mount points of removable media (under /media or /run/media), sorted.
std::vector<std::string> RemovableMounts(const std::vector<TMount>& mounts);

struct TTarget {
    std::string HostPath;
    std::string Drive;           // "C:" for a drive target, empty for a path
    bool OneFileSystem = false;  // drive targets stay on their file system
};

struct TTargetChoice {
    enum TKind { tkDrive, tkRemovable, tkPath, tkError };
    TKind Kind = tkError;
    int Removable = 0;             // tkRemovable: 0 for A:, 1 for B:
    std::vector<TTarget> Targets;  // tkDrive, tkPath
    std::string Error;             // tkError
};

// Errors are in the language of t.
TTargetChoice ResolveTarget(const std::string& text, const std::vector<TMount>& mounts,
                            const TReportTexts& t = ReportTexts(false));

// A /d: database path on the host, by the target's rules (a host path that
// exists as it is, anything else as a DOS path); the text itself when it names
// nothing, so that loading tells what is missing.
std::string DatabaseHostPath(const std::string& text);
