#include "options/AuxDialogs.h"
#include "options/TCenteredButton.h"
#include "options/TInputDialog.h"
#include "options/TOptionsDialog.h"
#include "options/TextLimit.h"
#include "platform/dos/CommandTail.h"
#include "platform/dos/Dos.h"
#include "platform/dos/DosPath.h"
#include "platform/dos/HostNames.h"
#include "platform/dos/TBufStream.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TInputLine.h"
#include "platform/tv/TProgram.h"
#include "platform/tv/TStaticText.h"

namespace {

// Asks with an input dialog that takes up to kMaxPathLength characters (the
// default text whole, however long); true and the typed text when it ended
// with OK. The dialog goes through the application's ValidView and is
// destroyed in every case.
bool AskPath(std::string_view title, std::string_view label, std::string_view defaultText, std::string& typed) {
    auto* dialog = new (std::nothrow) TInputDialog(title, label, defaultText, kMaxPathLength);
    if (!TProgram::Application || !TProgram::DeskTop) {
        delete dialog;
        return false;
    }
    if (!TProgram::Application->ValidView(dialog)) return false;  // refused and discarded
    bool ok = TProgram::DeskTop->ExecView(dialog) == cmOK;
    if (ok) typed = std::string(dialog->InputLine->Text());
    delete dialog;
    return ok;
}

}  // namespace

void TestDrivePath(std::string& commandLine) {
    // A folder with blanks or quotes is offered quoted, so that it stays one argument.
    std::string current = QuoteCommandWord(GetCurrentDirectory());
    std::string typed;
    if (!AskPath("Test", "~D~rive and path :", current, typed)) return;
    if (!typed.empty() && typed.back() == '\\') typed.pop_back();
    commandLine = typed;
}

void CreateBatFile(TOptionsDialog& options) {
    std::string name;
    if (!AskPath("Create BAT file", "~F~ile name", "VIROTRAP.BAT", name)) return;
    // The name is a DOS path, written in code page 866.
    std::string dosName, hostName;
    if (!TextToHost(name, dosName) || ResolveFilePath(dosName, hostName) != dosOk) return;
    // Written beside and renamed, with the settings file's rules for links and owners.
    TBufStream file(hostName.c_str(), stReplace, 512);
    std::string line = "@virotrap.exe * ";
    options.AppendSwitches(line);
    line += "\r\n";
    file.Write(line.data(), line.size());
    file.Close();
}

void ShowAbout() {
    auto* dialog = new (std::nothrow) TDialog(TRect(0, 0, 40, 13), "About");
    if (!dialog) return;
    dialog->Options |= ofCentered;
    dialog->Insert(new TStaticText(TRect(1, 1, 39, 9),
                                   "\r\x03"
                                   "Virotrap Environment\r"
                                   "\r\x03"
                                   "Version 1.30\r"
                                   "\r\x03"
                                   "Made for Linux terminals by the\r"
                                   "\r\x03"
                                   "Virotrap Environment developers"));
    dialog->Insert(new TCenteredButton(TRect(0, 10, 10, 12), "O~K", cmOK, bfDefault));
    if (TProgram::Application)
        TProgram::Application->ExecuteDialog(dialog, nullptr);
    else
        delete dialog;
}
