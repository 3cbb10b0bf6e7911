/*
 * Ties the view tree to the terminal. GetEvent hands out one event at a time, first the one in
 * Pending, then the mouse, then the keyboard, and with none of these it runs Idle and sleeps in
 * WaitForEvent. The screen is flushed just before that sleep, so what was drawn while handling
 * events shows there at the latest. A resize is noticed by the poll or by FollowResize and ends in
 * ScreenResized, which refits the views. The static pointers to the program and its three main
 * views are set by the constructor and cleared by the destructor.
 */
#include "platform/tv/TProgram.h"
#include <algorithm>
#include <poll.h>
#include "platform/screen/TTerminalSession.h"
#include <time.h>
#include <cerrno>
#include "platform/input/TKeyboard.h"
#include "platform/screen/TScreen.h"
#include "platform/tv/Commands.h"
#include "platform/tv/TDeskTop.h"
#include "platform/tv/TDialog.h"
#include "platform/tv/TMenuBar.h"
#include "platform/tv/TStatusLine.h"

TProgram* TProgram::Application = nullptr;
TDeskTop* TProgram::DeskTop = nullptr;
TStatusLine* TProgram::StatusLine = nullptr;
TMenuBar* TProgram::MenuBar = nullptr;
int TProgram::AppPalette = apColor;
TEvent TProgram::Pending;
int TProgram::resizeFd_ = -1;
bool (*TProgram::takeResize_)() = nullptr;
bool TProgram::resizePending_ = false;

TProgram::TProgram(TStatusLineFactory cStatusLine, TMenuBarFactory cMenuBar, TDeskTopFactory cDeskTop)
    : TGroup(TRect(0, 0, TScreen::ScreenWidth, TScreen::ScreenHeight)) {
    // Set before the factories run, so that the views they make can already reach the program.
    Application = this;
    InitScreen();
    State = sfVisible | sfSelected | sfFocused | sfModal | sfExposed;
    Options = 0;
    Pending = TEvent();
    TRect r = GetExtent();
    DeskTop = cDeskTop ? cDeskTop(r) : nullptr;
    StatusLine = cStatusLine ? cStatusLine(r) : nullptr;
    MenuBar = cMenuBar ? cMenuBar(r) : nullptr;
    // ScreenResized rebuilds the desktop's height from these two margins. On 25 rows the standard
    // hook gives a desktop from row 1 with 23 rows, so the margin below is 25 - 1 - 23 = 1.
    if (DeskTop) {
        deskTopTop_ = DeskTop->Origin.Y;
        deskTopBottom_ = Size.Y - DeskTop->Origin.Y - DeskTop->Size.Y;
        Insert(DeskTop);
    }
    if (StatusLine) Insert(StatusLine);
    if (MenuBar) Insert(MenuBar);
}

TProgram::~TProgram() {
    // Subviews go with the group; forget the global references first.
    DeskTop = nullptr;
    StatusLine = nullptr;
    MenuBar = nullptr;
    while (!Views.empty()) {
        TView* p = Views.back();
        Delete(p);
        delete p;
    }
    // Cleared last, so that a view being destroyed above can still reach the program.
    Application = nullptr;
}

TDeskTop* TProgram::InitDeskTop(TRect r) {
    r.A.Y += 1;
    r.B.Y -= 1;
    return new TDeskTop(r);
}

void TProgram::InitScreen() {
    // Only the low byte of the mode picks the palette; higher bits make no difference.
    switch (TScreen::ScreenMode & 0xFF) {
        case smMono: AppPalette = apMonochrome; break;
        case smBW80: AppPalette = apBlackWhite; break;
        default: AppPalette = apColor; break;
    }
}

TPalette TProgram::GetPalette() const {
    switch (AppPalette) {
        case apBlackWhite: return palettes::AppBlackWhite;
        case apMonochrome: return palettes::AppMonochrome;
        default: return palettes::AppColor;
    }
}

void TProgram::SetResizeSource(int fd, bool (*take)()) {
    resizeFd_ = fd;
    takeResize_ = take;
}

void TProgram::GetEvent(TEvent& event) {
    // An event put back goes first, and the slot is emptied so that it is delivered once.
    if (Pending.What != evNothing) {
        event = Pending;
        Pending.What = evNothing;
    } else {
        TKeyboard::ReadAvailable();
        TKeyboard::GetMouseEvent(event);
        if (event.What == evNothing) TKeyboard::GetKeyEvent(event);
        // After the wait the event is still evNothing: the input that ended the sleep is read by
        // the next call. This return on every wake-up is also what makes Idle run about once a
        // second.
        if (event.What == evNothing) {
            Idle();
            WaitForEvent();
        }
    }
    // Every event passes here before the caller sees it, so a key may already have become a
    // command. For a click, FirstThat must find the status line itself; another view found first
    // at that point keeps the click.
    if (StatusLine) {
        TView* sl = StatusLine;
        if ((event.What & evKeyDown) ||
            ((event.What & evMouseDown) && FirstThat([&](TView* p) { return p->ContainsMouse(event); }) == sl))
            sl->HandleEvent(event);
    }
}

void TProgram::FlushScreen() {
    // The cursor of the focused view, when it shows one.
    TView* v = Application;
    // Follows Current down from the program to the innermost view: it stops at a view that is no
    // group or at a group with no current view.
    while (v) {
        TGroup* g = dynamic_cast<TGroup*>(v);
        if (!g || !g->Current) break;
        v = g->Current;
    }
    // Both flags are needed, and the cursor must lie inside a view that is exposed; otherwise it
    // would show over something else. With no application v is null and the cursor is hidden.
    if (v && v != Application && (v->State & (sfCursorVis | sfFocused)) == (sfCursorVis | sfFocused) &&
        v->GetExtent().Contains(v->Cursor) && v->Exposed()) {
        TPoint p = v->MakeGlobal(v->Cursor);
        TScreen::SetCursor(p.X, p.Y);
        TScreen::ShowCursor();
    } else {
        TScreen::HideCursor();
    }
    TScreen::Flush();
}

void TProgram::FollowResize() {
    // Asking takeResize_ uses up the announcement, so the poll in WaitForEvent will not see it
    // again; resizePending_ carries it on to the views.
    if (!takeResize_ || !takeResize_()) return;
    TPoint size = TScreen::QuerySize();
    TScreen::Resize(size.X, size.Y);
    resizePending_ = true;
}

void TProgram::WaitForEvent() {
    // Done before the flush, so that the frame sent out is already drawn for the new size.
    if (resizePending_) {
        resizePending_ = false;
        ScreenResized(TScreen::ScreenWidth, TScreen::ScreenHeight);
    }
    FlushScreen();
    int fd = TKeyboard::Fd();
    if (fd < 0) return;  // headless: events come only from the buffer
    // Sleep until input, a resize, a pending Esc's deadline or the next second of the clock.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // At 250 ms into a second this gives 1000 - 250 + 1 = 751 ms; the extra one makes the wait end
    // just after the second turns, not before.
    int timeout = int(1000 - now.tv_nsec / 1000000) + 1;
    int esc = TKeyboard::PendingTimeoutMs();
    if (esc >= 0 && esc < timeout) timeout = esc;
    pollfd fds[2] = {{fd, POLLIN, 0}, {resizeFd_, POLLIN, 0}};
    int n = resizeFd_ >= 0 ? 2 : 1;
    int r = poll(fds, nfds_t(n), timeout);
    TTerminalSession::ExitIfSignalled();  // SIGTERM, SIGHUP and the like end the program here
    // poll returns -1 when a signal cuts it short, and revents then means nothing, hence r > 0 in
    // both tests. A readable descriptor is not enough: takeResize_ must confirm the resize.
    if (r > 0 && n == 2 && (fds[1].revents & POLLIN) && takeResize_ && takeResize_()) {
        TPoint size = TScreen::QuerySize();
        ScreenResized(size.X, size.Y);
    }
    // While POLLIN is set as well there is still input to read, so quitting waits until it is used
    // up.
    if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) {
        // The terminal is gone: nothing more can be typed; end the program.
        TEvent quit;
        quit.What = evCommand;
        quit.Message.Command = cmQuit;
        PutEvent(quit);
    }
}

void TProgram::ScreenResized(int width, int height) {
    resizePending_ = false;
    TScreen::Resize(width, height);
    // Taken from TScreen after its Resize, not from the arguments, so that the views match the
    // buffer.
    ChangeBounds(TRect(0, 0, TScreen::ScreenWidth, TScreen::ScreenHeight));
    // Grow modes move edges by the change of size, which a screen too small
    // for the desktop would lose: it keeps its rows between the bars.
    if (DeskTop) {
        TRect r = GetExtent();
        // With margins of 1, 25 rows give the desktop rows 1 to 24 (end excluded). On a single row
        // both edges become 1: the desktop is empty but never upside down.
        r.A.Y = std::min(deskTopTop_, r.B.Y);
        r.B.Y = std::max(r.A.Y, r.B.Y - deskTopBottom_);
        if (!(r == DeskTop->GetBounds())) DeskTop->ChangeBounds(r);
    }
    Redraw();
}

// There is one slot: a second event put before the next GetEvent replaces the first.
void TProgram::PutEvent(TEvent& event) { Pending = event; }

void TProgram::HandleEvent(TEvent& event) {
    if (event.What == evKeyDown) {
        // Alt-1 to Alt-9 select the window with that number.
        uint16_t k = event.KeyDown.KeyCode;
        // These keys have a zero low byte and their number in the high byte: 0x7A00 gives 0x7A -
        // 0x77 = window 3. The key is cleared only if Message reports a taker; otherwise it goes
        // on to the views.
        if ((k & 0xFF) == 0 && (k >> 8) >= 0x78 && (k >> 8) <= 0x80) {
            if (Message(DeskTop, evBroadcast, cmSelectWindowNum, reinterpret_cast<void*>(intptr_t((k >> 8) - 0x77))))
                ClearEvent(event);
        }
    }
    TGroup::HandleEvent(event);
    // Comes after the group's own handling, so a subview that clears the command keeps the program
    // running.
    if (event.What == evCommand && event.Message.Command == cmQuit) {
        EndModal(cmQuit);
        ClearEvent(event);
    }
}

void TProgram::EventError(TEvent&) {}

void TProgram::Idle() {
    if (StatusLine) StatusLine->Update();
    // The flag gathers changes: however many commands were switched since the last idle moment,
    // the views get one broadcast.
    if (CommandSetChanged) {
        Message(this, evBroadcast, cmCommandSetChanged, nullptr);
        CommandSetChanged = false;
    }
}

void TProgram::Run() { Execute(); }

void TProgram::OutOfMemory() {}

// Takes over a view that fails its check: it is deleted here, so after a null result the caller
// must not touch p.
TView* TProgram::ValidView(TView* p) {
    if (!p) return nullptr;
    if (!p->Valid(cmValid)) {
        delete p;
        return nullptr;
    }
    return p;
}

// Owns p from the call on and frees it on every path. The data goes in before the dialog runs and
// comes back only if it was not cancelled, so cancelling leaves the caller's data as it was.
uint16_t TProgram::ExecuteDialog(TDialog* p, void* data) {
    TView* v = ValidView(p);
    if (!v) return cmCancel;
    if (data) v->SetData(data);
    uint16_t c = DeskTop ? DeskTop->ExecView(v) : uint16_t(cmCancel);
    if (c != cmCancel && data) v->GetData(data);
    delete v;
    return c;
}
