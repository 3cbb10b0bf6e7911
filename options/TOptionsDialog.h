// The options dialog: the only store of the user settings. Its check boxes and
// input lines are the settings; the configuration file is read into them when
// the dialog is built and written from them when it is destroyed after use.
#pragma once
#include <cstdint>
#include <string>
#include "options/CommandLine.h"
#include "options/OptionSets.h"
#include "options/ScannerPathText.h"
#include "platform/tv/TCheckBoxes.h"
#include "platform/tv/TDialog.h"
#include "platform/tv/TInputLine.h"

class TOptionsDialog : public TDialog {
public:
    // configName is kept, not copied: it must outlive the dialog.
    explicit TOptionsDialog(const char* configName);
    // Saves the configuration when Modified is set.
    ~TOptionsDialog() override;
    // Saves it now when Modified is set (at exit, or when a signal ends the
    // program), once.
    void SaveIfModified();

    TCheckBoxes* GeneralOptions = nullptr;
    TCheckBoxes* EnvironmentOptions = nullptr;
    TInputLine* AdditionalOptions = nullptr;
    TInputLine* ScannerPath = nullptr;
    const char* ConfigName = nullptr;
    bool Modified = false;

    void LoadConfig();
    void SaveConfig();
    // Appends the marked switches and the additional options, whole.
    void AppendSwitches(std::string& commandLine) const;
    // Normalises the ScannerPath text in place (see NormaliseProgramPath).
    void NormaliseScannerPath();
    std::string ScannerPathText() const;
};
