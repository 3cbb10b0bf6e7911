/*
 * Holds the settings in the controls themselves, with no second copy. The constructor fills the
 * controls with defaults and then lets the configuration file overwrite them. Saving depends on
 * Modified, which the code here only clears, so whoever changes a setting has to set it. The free
 * functions of the same names do the file and text work.
 */
#include "options/TOptionsDialog.h"
#include <algorithm>
#include "options/ConfigFile.h"
#include "options/ConfigLocation.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TButton.h"
#include "platform/tv/TCheckBoxes.h"
#include "platform/tv/TInputLine.h"
#include "platform/tv/TLabel.h"

TOptionsDialog::TOptionsDialog(const char* configName) : TDialog(TRect(0, 0, 60, 21), "Options") {
    Options |= ofCentered;

    // The order of the items must match the ss bits, as item i is bit i of Value and also picks
    // letter i of SwitchLetters.
    GeneralOptions = new TCheckBoxes(
        TRect(2, 3, 58, 11),
        {"~C~ure infected files and delete damaged ones", "Check ~a~ll the files, not only .COM, .EXE or .SYS",
         "~S~low scan mode for searching damaged files", "~D~elete all files with damaged virus codes",
         "Ask ~p~ermission to delete damaged files", "Give Virotrap report in another ~l~anguage",
         "L~o~ad cyrillic letters (EGA or VGA)", "\"~M~AIN\" cyrillic coding"});
    GeneralOptions->Value = ssCure | ssAskDelete;
    Insert(GeneralOptions);
    Insert(new TLabel(TRect(1, 2, 58, 3), "~G~eneral options", GeneralOptions));

    EnvironmentOptions = new TCheckBoxes(TRect(2, 13, 58, 16), {"Colo~r~ed Virotrap messages", "~B~eep after testing",
                                                                "Don't display the ad~v~ertisement"});
    EnvironmentOptions->Value = eoColored | eoBeep;
    Insert(EnvironmentOptions);
    Insert(new TLabel(TRect(1, 12, 58, 13), "~E~nvironment options", EnvironmentOptions));

    AdditionalOptions = new TInputLine(TRect(2, 18, 24, 19), int(kMaxTextLength));
    // The whole buffer is saved, not just the text, so the bytes behind the text need a defined
    // value.
    std::fill_n(AdditionalOptions->Buffer(), kConfigTextSize, uint8_t(0));
    Insert(AdditionalOptions);
    Insert(new TLabel(TRect(1, 17, 23, 18), "Add~i~tional options", AdditionalOptions));

    ScannerPath = new TInputLine(TRect(26, 18, 47, 19), int(kMaxTextLength));
    std::fill_n(ScannerPath->Buffer(), kConfigTextSize, uint8_t(0));
    ScannerPath->SetText(DefaultScannerPath);
    Insert(ScannerPath);
    Insert(new TLabel(TRect(25, 17, 46, 18), "Path for Viro~t~rap", ScannerPath));

    Insert(new TButton(TRect(48, 18, 58, 20), "O~K", cmOK, bfDefault));

    GeneralOptions->MakeFirst();
    ConfigName = configName;
    // Comes last: loading writes through all four controls and needs ConfigName, and a missing
    // file leaves the defaults set above.
    LoadConfig();
}

// The controls are still there at this point, because the base class destructor runs after this
// body.
TOptionsDialog::~TOptionsDialog() { SaveIfModified(); }

void TOptionsDialog::SaveIfModified() {
    if (!Modified) return;
    SaveConfig();
    // Cleared even if the save failed, so the destructor does not try again after an explicit
    // call.
    Modified = false;
}

namespace {

// Hands out references and buffer pointers into the controls, so loading changes them directly;
// the result must not outlive the dialog.
TConfigFields FieldsOf(TOptionsDialog& d) {
    return {d.GeneralOptions->Value, d.EnvironmentOptions->Value, d.AdditionalOptions->Buffer(),
            d.ScannerPath->Buffer()};
}

}  // namespace

void TOptionsDialog::LoadConfig() {
    // The leading :: is needed, as the member of the same name hides the free function.
    if (ConfigName) ::LoadConfig(ConfigName, FieldsOf(*this));
}

void TOptionsDialog::SaveConfig() {
    if (!ConfigName) return;
    // The per-user folder is made on the first save; without it nothing is written.
    if (PrepareConfigFolder(ConfigName)) ::SaveConfig(ConfigName, FieldsOf(*this));
}

void TOptionsDialog::AppendSwitches(std::string& commandLine) const {
    ::AppendSwitches(commandLine, GeneralOptions->Value, AdditionalOptions->Text());
}

void TOptionsDialog::NormaliseScannerPath() {
    std::string path(ScannerPath->Text());
    NormaliseProgramPath(path);
    ScannerPath->SetText(path);
}

std::string TOptionsDialog::ScannerPathText() const { return std::string(ScannerPath->Text()); }
