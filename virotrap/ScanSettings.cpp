#include "virotrap/ScanSettings.h"

TVirotrapConfig ScanSettings(const TArguments& args, TVirotrapConfig file) {
    // A site's daemons do not stand in front of the database a user asked for,
    // nor the other way round.
    if (!args.Daemons.empty() || !args.Databases.empty()) {
        file.Daemons = args.Daemons;
        file.Databases = args.Databases;
    }
    // A site's exclusions hold for a user's run too; a limit is one value.
    file.Exclude.insert(file.Exclude.end(), args.Exclude.begin(), args.Exclude.end());
    file.ExcludeDir.insert(file.ExcludeDir.end(), args.ExcludeDir.begin(), args.ExcludeDir.end());
    if (args.MaxFileSize) file.MaxFileSize = args.MaxFileSize;
    if (args.MaxScanSize) file.MaxScanSize = args.MaxScanSize;
    return file;
}
