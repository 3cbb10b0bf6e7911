// Dialog controls on a headless screen: focus order, clusters, labels, input
// line editing and scrolling, buttons, static text, and how a modal dialog ends.
#include <gtest/gtest.h>
#include "tests/support/THeadlessSession.h"
#include "tests/support/THeadlessApp.h"
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include "platform/base/KeyCodes.h"
#include "platform/input/TKeyboard.h"
#include "platform/screen/THeadlessBackend.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TButton.h"
#include "platform/tv/TCheckBoxes.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TDialog.h"
#include "platform/tv/TInputLine.h"
#include "platform/tv/TLabel.h"
#include "platform/tv/TProgram.h"
#include "platform/tv/TStaticText.h"

namespace {

// Attributes of the gray dialog in the colour palette.
enum : uint8_t {
    // Each value is a text-mode attribute byte, background in the high hex digit and foreground in
    // the low one. The normal, default and selected button faces, 0x20, 0x2B and 0x2F, differ only
    // in the foreground, so a test tells them apart by a cell of the face.
    kButtonNormal = 0x20,
    kButtonDefault = 0x2B,
    kButtonSelected = 0x2F,
    kButtonDisabled = 0x78,
    kButtonShortcut = 0x2E,
    kButtonShadow = 0x70,
    kClusterNormal = 0x30,
    kClusterSelected = 0x3F,
    kClusterShortcut = 0x3E,
    kInputNormal = 0x1F,
    kInputSelected = 0x2F,
    kInputArrow = 0x1A,
    kStaticText = 0x70,
};

// No status line or menu bar, so that every key reaches the dialog. Whenever
// the program would wait for input it types Esc, so a modal dialog always ends.
class App : public THeadlessApp {
public:
    App() : THeadlessApp(nullptr, nullptr, &TProgram::InitDeskTop) {}
    void Idle() override {
        // The base class runs first because it announces changes of the command set, which
        // ADisabledCommandDisablesItsButton depends on. The Esc typed afterwards stays queued
        // until it is read, so a test that calls Idle itself has to drop it.
        TApplication::Idle();
        CountIdle(Waits, 20, "the dialog does not end");
        Key(kbEsc);
    }
    int Waits = 0;
};

// The options dialog's kind of layout: an 8-item cluster, a 3-item cluster,
// two 79-character input lines 22 and 21 columns wide, their labels and an OK
// default button; the first cluster is moved to the front.
struct Dialog {
    // The desktop owns the dialog while it is inserted there; otherwise Controls::TearDown deletes
    // it. The members below only point at views inside it and must not be used after it is gone.
    TDialog* D = new TDialog(TRect(0, 0, 60, 21), "Options");
    TCheckBoxes* General;
    TCheckBoxes* Environment;
    TInputLine* Additional;
    TInputLine* Path;
    TButton* Ok;
    TLabel* GeneralLabel;
    TLabel* PathLabel;

    Dialog() {
        // Rectangles exclude their right and bottom edges, so rows 3 to 11 give eight rows, one
        // for each item. The position of a string in the list is its bit in Value, and the letter
        // between tildes is its hot letter.
        General = new TCheckBoxes(TRect(2, 3, 58, 11),
                                  {"~C~ure", "Check ~a~ll", "~S~low scan", "~D~elete", "Ask ~p~ermission", "~l~anguage",
                                   "L~o~ad cyrillic", "~M~AIN coding"});
        D->Insert(General);
        // A label is given the pointer to its control, so the control has to be created first.
        // Labels stand between the controls in the insertion order, but Tab does not stop at them.
        D->Insert(GeneralLabel = new TLabel(TRect(1, 2, 58, 3), "~G~eneral options", General));
        Environment = new TCheckBoxes(TRect(2, 13, 58, 16), {"Colo~r~ed", "~B~eep", "ad~v~ertisement"});
        D->Insert(Environment);
        D->Insert(new TLabel(TRect(1, 12, 58, 13), "~E~nvironment options", Environment));
        D->Insert(Additional = new TInputLine(TRect(2, 18, 24, 19), 79));
        D->Insert(new TLabel(TRect(1, 17, 23, 18), "Add~i~tional options", Additional));
        D->Insert(Path = new TInputLine(TRect(26, 18, 47, 19), 79));
        Path->SetText("VIROTRAP.EXE");
        D->Insert(PathLabel = new TLabel(TRect(25, 17, 46, 18), "Path for Viro~t~rap", Path));
        D->Insert(Ok = new TButton(TRect(48, 18, 58, 20), "O~K", cmOK, bfDefault));
        // Tests that send keys without focusing anything count their steps from General: one
        // Shift-Tab reaches Ok, two reach Path.
        General->MakeFirst();
    }
};

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        session_.emplace();
        app_ = std::make_unique<App>();
    }
    void TearDown() override {
        // This test must come before app_.reset(), because a dialog held by the desktop is
        // destroyed there and its Owner could no longer be read. After a modal run Owner is null
        // again, so the dialog is deleted here.
        if (!dialog_.D->Owner) delete dialog_.D;  // one the desktop holds goes with the program
        // Members are destroyed in reverse order of declaration, which would close session_ before
        // app_. The explicit resets keep the program inside the lifetime of its session.
        app_.reset();
        session_.reset();
    }
    // Shows the dialog on the desktop, not modally: keys go through the program.
    Dialog& Show() {
        TProgram::DeskTop->Insert(dialog_.D);
        return dialog_;
    }
    uint16_t Exec() { return TProgram::DeskTop->ExecView(dialog_.D); }

    // Cells of a view, in its own coordinates.
    static uint16_t Cell(const TView* v, int x, int y) {
        TPoint p = v->MakeGlobal(TPoint(x, y));
        // A screen cell has 16 bits, with the character in the low byte and the attribute in the
        // high one: the right arrow mark of an input line is 0x1A10.
        return TScreen::At(p.X, p.Y);
    }
    static uint8_t Char(const TView* v, int x, int y) { return uint8_t(Cell(v, x, y)); }
    static uint8_t Attr(const TView* v, int x, int y) { return uint8_t(Cell(v, x, y) >> 8); }
    // Gives the raw bytes of the full width, trailing blanks included. Tests therefore cut the
    // result with substr or pad the text they expect, and write line-drawing characters as hex
    // escapes.
    static std::string Row(const TView* v, int y) {
        std::string s;
        for (int x = 0; x < v->Size.X; ++x) s += char(Char(v, x, y));
        return s;
    }
    static TPoint At(const TView* v, int x, int y) { return v->MakeGlobal(TPoint(x, y)); }

    App& app() { return *app_; }
    // Constructed together with the fixture, before SetUp runs, so the controls are built while
    // there is neither a session nor a program. Whatever is added to the constructor of Dialog has
    // to work without them.
    Dialog dialog_;

private:
    std::unique_ptr<App> app_;
    std::optional<THeadlessSession> session_;
};

// ---- Focus ---------------------------------------------------------------

TEST_F(Controls, TabAndShiftTabFollowTheOrderOfInsertion) {
    struct Case {
        std::vector<uint16_t> Keys;
        int Focused;
    };
    const Case cases[] = {
        {{}, 0},
        {{kbTab}, 1},
        {{kbTab, kbTab}, 2},
        {{kbTab, kbTab, kbTab}, 3},
        {{kbTab, kbTab, kbTab, kbTab}, 4},
        {{kbTab, kbTab, kbTab, kbTab, kbTab}, 0},
        {{kbShiftTab}, 4},
        {{kbShiftTab, kbShiftTab}, 3},
        {{kbTab, kbShiftTab}, 0},
    };
    Dialog& d = Show();
    const TView* order[] = {d.General, d.Environment, d.Additional, d.Path, d.Ok};
    for (const Case& c : cases) {
        // Every case starts again at General, so the keys alone decide the expected stop: five
        // Tabs make a full circle, and one Shift-Tab goes round to Ok, index 4.
        d.General->Focus();
        for (uint16_t k : c.Keys) App::Key(k);
        app().Pump();
        EXPECT_EQ(d.D->Current, order[c.Focused]) << "after " << c.Keys.size() << " keys";
        // Checks all five controls, so a control that kept its focused state after losing the
        // focus is noticed too.
        for (const TView* v : order) EXPECT_EQ(v->GetState(sfFocused), v == order[c.Focused]);
    }
}

TEST_F(Controls, LabelsLightWithTheirControlAndAltFocusesIt) {
    Dialog& d = Show();
    EXPECT_TRUE(d.GeneralLabel->Light);
    EXPECT_EQ(Attr(d.GeneralLabel, 1, 0), 0x7E);  // shortcut, lit
    EXPECT_EQ(Attr(d.GeneralLabel, 2, 0), 0x7F);
    // The t of "Path for Viro~t~rap" is the hot letter. The label passes the focus on to its
    // linked control, so Current is the input line and not the label.
    App::Key(kbAltT);
    app().Pump();
    EXPECT_EQ(d.D->Current, d.Path);
    EXPECT_FALSE(d.GeneralLabel->Light);
    EXPECT_TRUE(d.PathLabel->Light);
    EXPECT_EQ(Attr(d.GeneralLabel, 2, 0), 0x70);
    EXPECT_EQ(Row(d.GeneralLabel, 0).substr(0, 17), " General options ");
    // Alt-G from an input line, then a click on the path's label.
    App::Key(kbAltG);
    app().Pump();
    EXPECT_EQ(d.D->Current, d.General);
    // The hot letter of a label only moves the focus; unlike the hot letter of an item, it toggles
    // nothing.
    EXPECT_EQ(d.General->Value, 0u);
    App::Click(At(d.PathLabel, 5, 0));
    app().Pump();
    EXPECT_EQ(d.D->Current, d.Path);
}

// ---- Clusters ------------------------------------------------------------

TEST_F(Controls, ClusterKeysToggleItemBitsAndKeepTheOthers) {
    struct Case {
        const char* What;
        std::vector<uint16_t> Keys;
        uint32_t Value;
        const void* Focused;
    };
    Dialog& d = Show();
    const uint8_t kS = 's', kX = 'x';
    // Value lists the low bits expected, item n being bit n. For Right and Left in one column,
    // Right goes from item 0 to 1 and Space sets 0x02, two Lefts go through 0 and wrap to item 7,
    // and Space sets 0x80, together 0x82.
    const Case cases[] = {
        {"Space", {kbSpace}, 0x01, d.General},
        {"Down Space", {kbDown, kbSpace}, 0x02, d.General},
        {"Up wraps to the last", {kbUp, kbSpace}, 0x80, d.General},
        {"Down wraps to the first", {kbUp, kbDown, kbSpace}, 0x01, d.General},
        {"Space twice", {kbSpace, kbSpace}, 0x00, d.General},
        {"Right and Left in one column", {kbRight, kbSpace, kbLeft, kbLeft, kbSpace}, 0x82, d.General},
        {"plain hot letter when focused", {KeyCodeOf(kS)}, 0x04, d.General},
        {"other letters do nothing", {KeyCodeOf(kX)}, 0x00, d.General},
        {"Alt hot letter from the button", {kbShiftTab, kbAltD}, 0x08, d.General},
        {"Alt hot letter from an input line", {kbShiftTab, kbShiftTab, kbAltO}, 0x40, d.General},
        {"plain letter goes to the input line", {kbShiftTab, kbShiftTab, KeyCodeOf(kS)}, 0x00, d.Path},
        {"plain hot letter from the button", {kbShiftTab, KeyCodeOf('d')}, 0x08, d.General},
        {"plain label letter from the button", {kbShiftTab, KeyCodeOf('t')}, 0x00, d.Path},
        {"plain letter of the other cluster", {KeyCodeOf('b')}, 0x00, d.Environment},
        {"Alt of the other cluster", {kbAltB}, 0x00, d.Environment},
    };
    for (const Case& c : cases) {
        const uint32_t high = 0xABCD0000;  // bits without items, as a configuration file may hold them
        d.General->Value = high;
        // The previous case may have left another item selected, and Space acts on the selected
        // item, so both Sel and Value are set back.
        d.General->Sel = 0;
        d.Environment->Value = 0;
        d.General->Focus();
        for (uint16_t k : c.Keys) App::Key(k);
        app().Pump();
        EXPECT_EQ(d.General->Value, high | c.Value) << c.What;
        EXPECT_EQ(d.D->Current, c.Focused) << c.What;
    }
    // The loop clears this value before each case, so what is left comes from the last one alone:
    // Alt-B toggles Beep, item 1, which is bit 0x02.
    EXPECT_EQ(d.Environment->Value, 0x02u);
}

TEST_F(Controls, CheckBoxesDrawMarksHotLettersAndTheCursor) {
    Dialog& d = Show();
    // 0x11 has bits 0 and 4 set, so Cure and Ask permission show an X. Down then moves the
    // selection to item 1, which leaves item 0 in the normal colour.
    d.General->Value = 0x11;
    App::Key(kbDown);
    app().Pump();
    EXPECT_EQ(Row(d.General, 0).substr(0, 11), " [X] Cure  ");
    EXPECT_EQ(Row(d.General, 1).substr(0, 16), " [ ] Check all  ");
    EXPECT_EQ(Row(d.General, 4).substr(0, 21), " [X] Ask permission  ");
    EXPECT_EQ(Attr(d.General, 5, 0), kClusterShortcut);
    EXPECT_EQ(Attr(d.General, 6, 0), kClusterNormal);
    EXPECT_EQ(Attr(d.General, 1, 1), kClusterSelected);   // the focused item
    // The prefix " [ ] " takes five columns and the a is the seventh character of "Check all",
    // hence column 11. A hot letter keeps its own colour even in the selected item.
    EXPECT_EQ(Attr(d.General, 11, 1), kClusterShortcut);  // its hot letter
    EXPECT_EQ(d.General->Cursor, TPoint(2, 1));
    TProgram::FlushScreen();
    EXPECT_TRUE(TScreen::CursorVisible);
    EXPECT_EQ(TScreen::CursorPos, At(d.General, 2, 1));
}

TEST_F(Controls, ClusterWithMoreItemsThanRowsUsesColumns) {
    // Two rows for five items force three columns. The view covers controls already in the dialog,
    // but being inserted last it lies in front of them.
    auto* c = new TCheckBoxes(TRect(2, 2, 40, 4), {"~a~a", "~b~bbb", "~c~", "~d~", "~e~"});
    dialog_.D->Insert(c);
    Show();
    c->Focus();
    // Column 0 holds a and b (widest 4: 10 columns), column 1 holds c and d, column 2 holds e.
    EXPECT_EQ(Row(c, 0).substr(0, 24), " [ ] aa    [ ] c  [ ] e ");
    struct Case {
        uint16_t Key;
        int From, To;
    };
    // With two rows an item's number is column * 2 + row. Right adds 2, and past the last column
    // it goes on in the next row, so repeated presses visit 0, 2, 4, 1, 3 and 0 again. Left walks
    // the same circle backwards, as in 0 to 3 and 1 to 4. Up and Down step by one and wrap.
    const Case cases[] = {
        {kbRight, 0, 2}, {kbRight, 2, 4}, {kbRight, 4, 1}, {kbRight, 3, 0}, {kbLeft, 2, 0},
        {kbLeft, 0, 3},  {kbLeft, 1, 4},  {kbDown, 4, 0},  {kbUp, 0, 4},
    };
    for (const Case& k : cases) {
        c->Sel = k.From;
        App::Key(k.Key);
        app().Pump();
        EXPECT_EQ(c->Sel, k.To) << "from " << k.From;
    }
    c->Sel = 4;
    c->DrawView();
    // A column is six wider than its longest title: 10 for the first and 7 for the second. The
    // third starts at 17, and the cursor stands two further, between the brackets of e.
    EXPECT_EQ(c->Cursor, TPoint(19, 0));
    // Column 12 falls into the second column, 10 to 16, and row 1 is its lower item, number 3. The
    // click both selects it and sets bit 0x08.
    App::Click(At(c, 12, 1));  // d
    app().Pump();
    EXPECT_EQ(c->Value, 0x08u);
    EXPECT_EQ(c->Sel, 3);
}

// ---- Input line ----------------------------------------------------------

struct EditCase {
    const char* What;
    std::string Text;
    std::vector<TKeyEvent> Keys;
    std::string Result;
    int CurPos;
    // Cases that leave this out get 79, the same as the input lines of Dialog.
    int MaxLen = 79;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of EditCase. Without it a failing case would be reported as raw bytes instead of its name.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.What; }

// Controls already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class InputLineEditing : public Controls, public ::testing::WithParamInterface<EditCase> {};

TKeyEvent K(uint16_t code, uint8_t shift = 0) { return TKeyEvent{code, shift}; }
// Where KeyCodeOf gives 0 for a character, the bare byte is sent as the key code.
TKeyEvent C(uint8_t ch) { return K(KeyCodeOf(ch) ? KeyCodeOf(ch) : ch); }

TEST_P(InputLineEditing, Edits) {
    const EditCase& c = GetParam();
    // A new line for every case, so neither the overwrite mode nor a selection carries over from
    // one case to the next.
    auto* line = new TInputLine(TRect(2, 5, 24, 6), c.MaxLen);
    line->SetText(c.Text);
    dialog_.D->Insert(line);
    Show();
    line->Focus();  // selects the whole text
    for (const TKeyEvent& k : c.Keys) App::Key(k.KeyCode, k.ShiftState);
    app().Pump();
    EXPECT_EQ(line->Text(), c.Result);
    EXPECT_EQ(line->CurPos, c.CurPos);
}

// The fields are name, text, keys, resulting text, cursor and, if not 79, MaxLen. The focus leaves
// the cursor at the end with everything selected: in "Left deselects and moves" it goes from 3 to
// 2, x is inserted there, and the result is "abxc" with the cursor at 3. In "Shift-Left selects"
// two steps back from 4 select "cd", which x replaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputLineEditing,
    ::testing::Values(EditCase{"typing replaces the selected text", "abc", {C('x'), C('y')}, "xy", 2},
                      EditCase{"End then type appends", "abc", {K(kbEnd), C('x')}, "abcx", 4},
                      EditCase{"Home then type inserts", "abc", {K(kbHome), C('x')}, "xabc", 1},
                      EditCase{"Left deselects and moves", "abc", {K(kbLeft), C('x')}, "abxc", 3},
                      EditCase{"Right at the end stays", "abc", {K(kbRight), K(kbRight), C('x')}, "abcx", 4},
                      EditCase{"Backspace deletes the selection", "abc", {K(kbBack)}, "", 0},
                      EditCase{"Backspace at 0", "abc", {K(kbHome), K(kbBack)}, "abc", 0},
                      EditCase{"Backspace at the end", "abc", {K(kbEnd), K(kbBack)}, "ab", 2},
                      EditCase{"Del at the end", "abc", {K(kbEnd), K(kbDel)}, "abc", 3},
                      EditCase{"Del at 0", "abc", {K(kbHome), K(kbDel)}, "bc", 0},
                      EditCase{"Ins overwrites", "abc", {K(kbHome), K(kbIns), C('x'), C('y')}, "xyc", 2},
                      EditCase{"overwrite at the end appends", "abc", {K(kbEnd), K(kbIns), C('x')}, "abcx", 4},
                      EditCase{"Ins twice inserts again", "abc", {K(kbHome), K(kbIns), K(kbIns), C('x')}, "xabc", 1},
                      EditCase{"Ctrl-Y clears", "abc", {K(kbEnd), K(GetCtrlCode('Y'))}, "", 0},
                      EditCase{"code page bytes are typed", "", {K(0x008E), K(0x00E0)}, "\x8E\xE0", 2},
                      EditCase{"control keys are not typed", "ab", {K(kbEnd), K(kbCtrlBack), K(0x0001)}, "ab", 2},
                      EditCase{"a full line refuses more", "abcde", {K(kbEnd), C('x')}, "abcde", 5, 5},
                      EditCase{"a full line takes a replacement", "abcde", {C('x')}, "x", 1, 5},
                      EditCase{"overwrite in a full line", "abcde", {K(kbHome), K(kbIns), C('x')}, "xbcde", 1, 5},
                      EditCase{"SetText cuts to MaxLen", "abcdefgh", {}, "abcde", 5, 5},
                      EditCase{"a line past 255 characters",
                               std::string(300, 'a'),
                               {K(kbEnd), C('x')},
                               std::string(300, 'a') + "x",
                               301,
                               4096},
                      EditCase{"a long line's end refuses more",
                               std::string(4096, 'a'),
                               {K(kbEnd), C('x')},
                               std::string(4096, 'a'),
                               4096,
                               4096},
                      EditCase{"Shift-Left selects",
                               "abcd",
                               {K(kbEnd), K(kbLeft, kbLeftShift), K(kbLeft, kbLeftShift), C('x')},
                               "abx",
                               3}));

TEST_F(Controls, ShrinkingTextKeepsTheBufferBytesAfterTheLength) {
    Dialog& d = Show();
    TInputLine* line = d.Additional;
    uint8_t* buf = line->Buffer();
    EXPECT_EQ(line->DataSize(), 80u);
    line->SetText("abcdef");
    line->SetText("xy");
    // The buffer holds a length byte and then the characters. "xy" overwrites the length and the
    // first two characters, so c to f of the longer text remain behind it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 7), std::string("\x02xycdef", 7));
    line->Focus();
    for (uint16_t k : {uint16_t(kbEnd), uint16_t(kbBack), uint16_t(kbHome), uint16_t(kbDel)}) App::Key(k);
    app().Pump();
    // Backspace and Del each take one character off, yet only the length byte changes. The count 7
    // is needed because the expected bytes begin with a zero, at which a plain literal would end.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 7), std::string("\x00xycdef", 7));
    App::Key(GetCtrlCode('Y'));
    App::Key(KeyCodeOf('q'));
    app().Pump();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 7), std::string("\x01qycdef", 7));
    EXPECT_EQ(buf[79], 0);
}

// Past 255 characters the length takes two bytes, low byte first.
TEST_F(Controls, ALongLineKeepsItsLengthInTwoBytes) {
    TInputLine line(TRect(0, 0, 22, 1), 4096);
    EXPECT_EQ(line.DataSize(), 4098u);
    // 301 is 0x012D, so the first byte is 0x2D and the second 0x01, and the text starts at offset
    // 2. These two bytes are also why DataSize is 4096 + 2.
    line.SetText(std::string(301, 'q'));
    EXPECT_EQ(line.Buffer()[0], 301 & 0xFF);
    EXPECT_EQ(line.Buffer()[1], 301 >> 8);
    EXPECT_EQ(line.Buffer()[2], 'q');
    line.Buffer()[0] = 0xFF;
    line.Buffer()[1] = 0xFF;  // written in place: read as MaxLen at most
    EXPECT_EQ(line.Text().size(), 4096u);
}

TEST_F(Controls, ALengthByteAboveMaxLenIsReadAsMaxLen) {
    Dialog& d = Show();
    TInputLine* line = d.Additional;
    std::memset(line->Buffer() + 1, 'z', 79);
    line->Buffer()[0] = 200;  // written in place, as a damaged file could
    EXPECT_EQ(line->Text().size(), 79u);
    line->Focus();
    App::Key(kbEnd);
    App::Key(KeyCodeOf('a'));
    // The line counts as full at 79, so the a is refused and Backspace removes the last z. This
    // edit also writes a valid length back, 78 in place of 200.
    App::Key(kbBack);
    app().Pump();
    EXPECT_EQ(line->Text(), std::string(78, 'z'));
    EXPECT_EQ(line->Buffer()[0], 78);
}

TEST_F(Controls, LongTextScrollsWithArrowMarks) {
    Dialog& d = Show();
    TInputLine* line = d.Additional;  // 22 columns: 20 characters between the marks
    std::string text;
    // The characters run from '0' to 'Z' and repeat after 43, so the stretches starting at 0, 1
    // and 59 differ and a wrong scroll position shows up in the row.
    for (int i = 0; i < 79; ++i) text += char('0' + i % 43);
    line->SetText(text);
    line->DrawView();
    EXPECT_EQ(Row(line, 0), " " + text.substr(0, 20) + "\x10");
    EXPECT_EQ(Attr(line, 21, 0), kInputArrow);
    EXPECT_EQ(Attr(line, 1, 0), kInputNormal);

    // The focus selects everything and shows the end.
    line->Focus();
    // With the cursor after character 79 and room for 20, the first one shown is 59. The cursor
    // column is 79 - 59 + 1 = 21, the 1 being the column of the left mark.
    EXPECT_EQ(Row(line, 0), "\x11" + text.substr(59, 20) + " ");
    EXPECT_EQ(Attr(line, 0, 0), kInputArrow);
    EXPECT_EQ(Attr(line, 5, 0), kInputSelected);
    EXPECT_EQ(line->Cursor, TPoint(21, 0));

    struct Case {
        std::vector<uint16_t> Keys;
        int First;
        std::string Row;
        int CursorX;
    };
    // Builds n + 1 copies of the key and turns the first into Home, which leaves n presses counted
    // from position 0.
    auto HomeThen = [](size_t n, uint16_t key) {
        std::vector<uint16_t> keys(n + 1, key);
        keys[0] = kbHome;
        return keys;
    };
    // 21 Rights put the cursor at 21, one more than fits, so the text scrolls by one and the
    // cursor stays in column 21. After End, two Lefts move it to 77 without scrolling, which is
    // column 19.
    const Case cases[] = {
        {{kbHome}, 0, " " + text.substr(0, 20) + "\x10", 1},
        {{kbHome, kbLeft, kbRight}, 0, " " + text.substr(0, 20) + "\x10", 2},
        {HomeThen(21, kbRight), 1, "\x11" + text.substr(1, 20) + "\x10", 21},
        {{kbEnd}, 59, "\x11" + text.substr(59, 20) + " ", 21},
        {{kbEnd, kbLeft, kbLeft}, 59, "\x11" + text.substr(59, 20) + " ", 19},
    };
    for (const Case& c : cases) {
        // Selects everything again before each case, so that the check of column 5 below shows
        // that the keys removed the selection.
        line->SelectAll(true);
        for (uint16_t k : c.Keys) App::Key(k);
        app().Pump();
        EXPECT_EQ(line->FirstPos, c.First);
        EXPECT_EQ(Row(line, 0), c.Row);
        EXPECT_EQ(line->Cursor, TPoint(c.CursorX, 0));
        EXPECT_EQ(Attr(line, 5, 0), kInputNormal);  // moving deselects
    }
}

TEST_F(Controls, MousePlacesTheCursorDragSelectsDoubleClickSelectsAll) {
    Dialog& d = Show();
    TInputLine* line = d.Path;   // "VIROTRAP.EXE"
    App::Click(At(line, 5, 0));  // focuses, then places the cursor before the fifth character
    app().Pump();
    EXPECT_EQ(d.D->Current, line);
    EXPECT_EQ(line->CurPos, 4);
    EXPECT_EQ(line->SelStart, line->SelEnd);

    // Column x stands for the position before character x - 1 counted from 0, so the drag runs
    // from 1 to 5. SelEnd is exclusive: "IROT" is selected, column 6 is not, and the typed '-'
    // replaces those four characters.
    App::Mouse(evMouseDown, At(line, 2, 0));
    App::Mouse(evMouseMove, At(line, 6, 0));
    App::Mouse(evMouseUp, At(line, 6, 0));
    app().Pump();
    EXPECT_EQ(line->SelStart, 1);
    EXPECT_EQ(line->SelEnd, 5);
    EXPECT_EQ(Attr(line, 2, 0), kInputSelected);
    EXPECT_EQ(Attr(line, 6, 0), kInputNormal);
    App::Key(KeyCodeOf('-'));
    app().Pump();
    EXPECT_EQ(line->Text(), "V-RAP.EXE");

    App::Click(At(line, 3, 0), true);
    app().Pump();
    EXPECT_EQ(line->SelStart, 0);
    EXPECT_EQ(line->SelEnd, 9);
    // Column 19 would be position 18, but the text has only 9 characters, so the cursor stops at
    // 9.
    App::Click(At(line, 19, 0));  // past the end
    app().Pump();
    EXPECT_EQ(line->CurPos, 9);
}

// ---- Buttons -------------------------------------------------------------

TEST_F(Controls, ButtonFaceTitleAndShadow) {
    Dialog& d = Show();
    TButton* ok = d.Ok;  // 10 x 2, default, not focused
    // The face is nine columns wide and the last column belongs to the shadow. The lower shadow
    // starts one column further in, leaving a blank at column 0 that still has the shadow's
    // attribute.
    EXPECT_EQ(Row(ok, 0), "   OK    \xDC");
    EXPECT_EQ(Row(ok, 1), " \xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF");
    EXPECT_EQ(Attr(ok, 0, 0), kButtonDefault);
    EXPECT_EQ(Attr(ok, 3, 0), kButtonDefault);
    EXPECT_EQ(Attr(ok, 4, 0), kButtonShortcut);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Attr(ok, x, 1), kButtonShadow) << x;
    EXPECT_EQ(Attr(ok, 9, 0), kButtonShadow);
    ok->Focus();
    EXPECT_EQ(Attr(ok, 3, 0), kButtonSelected);

    auto* left = new TButton(TRect(30, 5, 42, 7), "~C~ancel", cmCancel, bfNormal | bfLeftJust);
    d.D->Insert(left);
    // Moves the focus away from the new button, which would otherwise be drawn in the selected
    // colour.
    d.General->Focus();
    EXPECT_EQ(Row(left, 0), " Cancel    \xDC");
    EXPECT_EQ(Attr(left, 1, 0), kButtonShortcut);
    EXPECT_EQ(Attr(left, 2, 0), kButtonNormal);
}

TEST_F(Controls, AFocusedButtonTakesTheDefaultWhileItHasTheFocus) {
    Dialog& d = Show();
    auto* cancel = new TButton(TRect(30, 18, 40, 20), "~C~ancel", cmCancel, bfNormal);
    d.D->Insert(cancel);
    d.General->Focus();
    EXPECT_TRUE(d.Ok->AmDefault);
    // The default role follows the focus from button to button and returns to Ok as soon as a
    // control that is no button gets it. AmDefault is therefore a changing state, unlike the
    // bfDefault flag given at construction.
    cancel->Focus();
    EXPECT_TRUE(cancel->AmDefault);
    EXPECT_FALSE(d.Ok->AmDefault);
    EXPECT_EQ(Attr(d.Ok, 3, 0), kButtonNormal);
    d.Path->Focus();
    EXPECT_FALSE(cancel->AmDefault);
    EXPECT_TRUE(d.Ok->AmDefault);
}

TEST_F(Controls, ADisabledCommandDisablesItsButton) {
    const uint16_t cmSample = 200;
    // Done before the button is created, so that it starts out disabled. Enabling the command
    // later changes only the command set; the button follows when Idle announces it.
    TView::DisableCommand(cmSample);
    Dialog& d = Show();
    auto* b = new TButton(TRect(30, 5, 40, 7), "~S~ample", cmSample, bfNormal);
    d.D->Insert(b);
    EXPECT_TRUE(b->GetState(sfDisabled));
    EXPECT_EQ(Attr(b, 3, 0), kButtonDisabled);
    TView::EnableCommand(cmSample);
    app().Idle();  // announces the changed command set
    EXPECT_FALSE(b->GetState(sfDisabled));
    EXPECT_EQ(Attr(b, 3, 0), kButtonNormal);
    TKeyboard::Init(-1);  // forget the Esc that Idle typed
}

// ---- How a modal dialog ends ---------------------------------------------

struct EndCase {
    const char* What;
    std::vector<TEvent> Input;
    uint16_t Result;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.What; }

TEvent KeyEv(uint16_t code) {
    TEvent e;
    e.What = evKeyDown;
    e.KeyDown.KeyCode = code;
    return e;
}
// A mouse event at a cell of the dialog (which lies at the desktop's top left).
TEvent MouseEv(uint16_t what, int x, int y) {
    TEvent e;
    e.What = what;
    // The desktop begins on screen row 1, so row 0 of the dialog is screen row 1. Columns need no
    // shift.
    e.Mouse.Where = TPoint(x, y + 1);
    e.Mouse.Buttons = what == evMouseUp ? 0 : mbLeftButton;
    return e;
}

class DialogEnd : public Controls, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DialogEnd, WithTheCommand) {
    // All input is queued beforehand, because ExecView does not return until the dialog has ended.
    for (const TEvent& e : GetParam().Input) TKeyboard::Inject(e);
    // If the input does not end the dialog, the program goes idle and App types Esc. A press that
    // must have no effect, such as the one on the button's shadow, therefore shows as cmCancel
    // instead of cmOK.
    EXPECT_EQ(Exec(), GetParam().Result);
}

// Cancel is also what the idle Esc gives, so the case that leaves the close icon adds an Enter:
// cmOK proves that the dialog was still open. The button covers columns 48 to 57, and 57 is its
// shadow.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogEnd,
    ::testing::Values(EndCase{"Esc", {KeyEv(kbEsc)}, cmCancel},
                      EndCase{"close icon", {MouseEv(evMouseDown, 3, 0), MouseEv(evMouseUp, 3, 0)}, cmCancel},
                      EndCase{"close icon left before release",
                              {MouseEv(evMouseDown, 3, 0), MouseEv(evMouseUp, 7, 0), KeyEv(kbEnter)},
                              cmOK},
                      EndCase{"Enter presses the default button", {KeyEv(kbEnter)}, cmOK},
                      EndCase{"Enter in an input line", {KeyEv(kbShiftTab), KeyEv(kbShiftTab), KeyEv(kbEnter)}, cmOK},
                      EndCase{"Alt-K", {KeyEv(kbAltK)}, cmOK},
                      EndCase{"plain K from a cluster", {KeyEv(KeyCodeOf('k'))}, cmOK},
                      EndCase{"plain K typed into an input line",
                              {KeyEv(kbShiftTab), KeyEv(kbShiftTab), KeyEv(KeyCodeOf('k')), KeyEv(kbEsc)},
                              cmCancel},
                      EndCase{"Space on the focused button", {KeyEv(kbShiftTab), KeyEv(kbSpace)}, cmOK},
                      EndCase{"click on the button", {MouseEv(evMouseDown, 50, 18), MouseEv(evMouseUp, 50, 18)}, cmOK},
                      EndCase{
                          "click on its shadow", {MouseEv(evMouseDown, 57, 18), MouseEv(evMouseUp, 57, 18)}, cmCancel},
                      EndCase{"released off the button",
                              {MouseEv(evMouseDown, 50, 18), MouseEv(evMouseMove, 50, 16), MouseEv(evMouseUp, 50, 16)},
                              cmCancel}));

TEST_F(Controls, ADialogWithTwoButtonsEndsWithTheFocusedOnesCommand) {
    auto* cancel = new TButton(TRect(30, 18, 40, 20), "~C~ancel", cmCancel, bfNormal);
    dialog_.D->Insert(cancel);
    // Inserting Cancel changed the order of the controls. Bringing General to the front again
    // makes Cancel its neighbour, so that a single Shift-Tab reaches it.
    dialog_.General->MakeFirst();
    App::Key(kbShiftTab);  // Cancel
    App::Key(kbEnter);
    EXPECT_EQ(Exec(), cmCancel);
    // Cancel took the default role along with the focus; once the dialog has ended, Ok has it
    // back.
    EXPECT_TRUE(dialog_.Ok->AmDefault);
}

// ---- Static text ---------------------------------------------------------

TEST_F(Controls, StaticTextBreaksAtCrCentresAndWraps) {
    struct Case {
        const char* What;
        std::string Text;
        int Width;
        std::vector<std::string> Rows;
    };
    // Each carriage return ends a row, so a leading one leaves row 0 empty. A byte 3 at the start
    // of a line centres it with the odd blank on the right: 20 characters in 38 columns get 9
    // blanks before them, "ef" in 5 gets one. Some literals are split because a and b after \x03
    // would be read as further hex digits.
    const Case cases[] = {
        {"about box",
         "\r\x03Virotrap Environment\r\r\x03Version 1.30\r\rplain",
         38,
         {"", "         Virotrap Environment", "", "             Version 1.30", "", "plain", "", ""}},
        {"wraps at blanks", "one two three four", 9, {"one two", "three", "four"}},
        {"a centred line wraps centred",
         "\x03"
         "ab cd ef",
         5,
         {"ab cd", " ef"}},
        {"a word longer than the row", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"3 inside a line is a character",
         "a\x03"
         "b",
         5,
         {"a\x03"
          "b"}},
        {"text beyond the last row is not drawn", "a\rb\rc", 5, {"a", "b"}},
    };
    for (const Case& c : cases) {
        // The view is exactly as high as the list of expected rows, so "a\rb\rc" gets two rows and
        // its third line has no place.
        int rows = c.What == std::string("about box") ? 8 : int(c.Rows.size());
        auto* t = new TStaticText(TRect(1, 1, 1 + c.Width, 1 + rows), c.Text);
        dialog_.D->Insert(t);
        if (!dialog_.D->Owner) Show();
        for (int y = 0; y < rows; ++y) {
            std::string want = c.Rows[size_t(y)];
            // The expected rows are written without trailing blanks, while Row returns the full
            // width.
            want.resize(size_t(c.Width), ' ');
            EXPECT_EQ(Row(t, y), want) << c.What << " row " << y;
        }
        EXPECT_EQ(Attr(t, 0, 0), kStaticText);
        // The next case uses the same corner of the dialog, so the old text goes first.
        delete t;
    }
}

}  // namespace
