/*
 * Builds the menu tree from the inside out: each submenu's items are gathered in a vector and
 * moved into the bar, which is then moved into the menu the caller owns. The key text is only what
 * the user reads and the key code is what acts, so the two must be changed together.
 */
#include "app/MenuTable.h"
#include "app/ShellCommands.h"
#include "platform/base/KeyCodes.h"
#include "platform/tv/Commands.h"

std::unique_ptr<TMenu> ShellMenu() {
    std::vector<TMenuItem> system;
    system.push_back(MenuItem("~A~bout", "F1", kbF1, cmAbout));
    system.push_back(NewLine());
    system.push_back(MenuItem("Create ~B~AT file", "F2", kbF2, cmCreateBat));
    system.push_back(NewLine());
    system.push_back(MenuItem("E~x~it", "Alt-X", kbAltX, cmQuit));

    std::vector<TMenuItem> test;
    // These commands lie between cmTestFirst and cmTestLast, the range TShellApp::HandleEvent
    // passes to RunTestCommand.
    test.push_back(MenuItem("~C~urrent drive", "Alt-C", kbAltC, cmTestCurrent));
    test.push_back(MenuItem("Drive ~A~", "Alt-A", kbAltA, cmTestDriveA));
    test.push_back(MenuItem("Drive ~B~", "Alt-B", kbAltB, cmTestDriveB));
    test.push_back(MenuItem("~D~rive/path", "Alt-D", kbAltD, cmTestPath));
    test.push_back(MenuItem("All ~h~ard drives", "Alt-H", kbAltH, cmTestAllHard));

    std::vector<TMenuItem> bar;
    bar.push_back(SubMenu("~S~ystem", kbNoKey, std::move(system)));
    bar.push_back(SubMenu("~T~est", kbNoKey, std::move(test)));
    bar.push_back(MenuItem("~O~ptions", "", kbNoKey, cmOptions));
    return NewMenu(std::move(bar));
}
