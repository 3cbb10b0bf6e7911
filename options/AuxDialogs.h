// The application's short-lived dialogs: each is built, run modally on the
// desktop and destroyed before its handler returns.
#pragma once
#include <string>

class TOptionsDialog;

// Asks for the drive or path to test, starting from the current directory. On
// OK, commandLine becomes the typed text, whole, with one trailing backslash
// removed; otherwise it is left as it is.
void TestDrivePath(std::string& commandLine);

// Asks for a file name and writes into it the one line that runs the scanner
// on all hard drives with the chosen switches. Failures are silent.
void CreateBatFile(TOptionsDialog& options);

// Shows the title, the version and the credits.
void ShowAbout();
