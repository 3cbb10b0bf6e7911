/*
 * Picks a short cause for a DOS error number and joins it to a fixed hint; a number without a case
 * keeps the general "Cannot be started".
 */
#include "scan/LoadFailure.h"
#include "platform/dos/ProgramExec.h"

std::string LoadFailureReason(int dosError) {
    const char* why = "Cannot be started";
    switch (dosError) {
        case dosFileNotFound:
        case dosPathNotFound: why = "Not found"; break;
        case dosAccessDenied: why = "No permission to run it"; break;
        case dosBadFormat: why = "Not a program"; break;
        case dosInvalidDrive: why = "No such drive"; break;
        default: break;
    }
    return std::string(why) + "; the path is set in Options (Alt-O).";
}
