// The program: the top group that owns the screen, with the desktop, the status
// line and the menu bar. It gets events from the keyboard and the mouse, lets the
// status line see keys first, and runs Idle whenever no event is pending.
#pragma once
#include "platform/tv/TGroup.h"

class TDeskTop;
class TStatusLine;
class TMenuBar;
class TDialog;

class TProgram : public TGroup {
public:
    using TStatusLineFactory = TStatusLine* (*)(TRect);
    using TMenuBarFactory = TMenuBar* (*)(TRect);
    using TDeskTopFactory = TDeskTop* (*)(TRect);

    // The hooks make the desktop, the status line and the menu bar, in that order;
    // they are inserted in the same order, so the menu bar lies in front.
    TProgram(TStatusLineFactory cStatusLine, TMenuBarFactory cMenuBar, TDeskTopFactory cDeskTop);
    ~TProgram() override;

    void GetEvent(TEvent& event) override;
    void PutEvent(TEvent& event) override;
    void HandleEvent(TEvent& event) override;
    void EventError(TEvent& event) override;
    TPalette GetPalette() const override;
    virtual void Idle();
    virtual void Run();
    virtual void OutOfMemory();

    TView* ValidView(TView* p);
    uint16_t ExecuteDialog(TDialog* p, void* data);

    // The standard hooks.
    static TStatusLine* InitStatusLine(TRect r);
    static TMenuBar* InitMenuBar(TRect r);
    static TDeskTop* InitDeskTop(TRect r);

    // Picks the application palette from the screen mode.
    static void InitScreen();
    // Follows a change of the screen's size: resizes the buffer and every view.
    void ScreenResized(int width, int height);
    // Puts the focused view's cursor on the screen and shows the screen.
    static void FlushScreen();

    // Where a resize of the terminal is announced: a descriptor that becomes
    // readable, and a call that takes the announcement (true if there was one).
    static void SetResizeSource(int fd, bool (*take)());
    // While the event loop is suspended (a child program runs): the screen buffer follows a
    // resize of the terminal at once, so that no frame of the old size reaches it;
    // the views follow when the loop waits for events again.
    static void FollowResize();
    // Whether the views have not followed a resize of the screen yet.
    static bool ResizePending() { return resizePending_; }

    static TProgram* Application;
    static TDeskTop* DeskTop;
    static TStatusLine* StatusLine;
    static TMenuBar* MenuBar;
    static int AppPalette;
    static TEvent Pending;

private:
    void WaitForEvent();
    static int resizeFd_;
    static bool (*takeResize_)();
    static bool resizePending_;
    // The desktop's rows above and below it, as it was created.
    int deskTopTop_ = 0;
    int deskTopBottom_ = 0;
};

class TApplication : public TProgram {
public:
    using TProgram::TProgram;
};
