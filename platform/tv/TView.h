// The base of every view: a rectangle of cells that draws itself, takes events
// and looks its colours up through its owners' palettes.
#pragma once
#include <cstdint>
#include <string_view>
#include "platform/base/Event.h"
#include "platform/base/Objects.h"
#include "platform/tv/TCommandSet.h"
#include "platform/tv/TDrawBuffer.h"
#include "platform/tv/TPalette.h"
#include "platform/tv/ViewConsts.h"

class TGroup;

class TView {
public:
    explicit TView(const TRect& bounds);
    virtual ~TView();
    TView(const TView&) = delete;
    TView& operator=(const TView&) = delete;

    TGroup* Owner = nullptr;
    TPoint Origin;
    TPoint Size;
    TPoint Cursor;
    uint8_t GrowMode = 0;
    uint8_t DragMode = dmLimitLoY;
    uint16_t HelpCtx = hcNoContext;
    uint16_t State = sfVisible;
    uint16_t Options = 0;
    uint16_t EventMask = evMouseDown | evKeyDown | evCommand;

    // Drawing.
    virtual void Draw();
    void DrawView();
    bool Exposed() const;
    virtual TPalette GetPalette() const;
    uint8_t MapColor(uint8_t index) const;
    TAttrPair GetColor(uint16_t color) const;
    void WriteBuf(int x, int y, int w, int h, const uint16_t* cells);
    void WriteBuf(int x, int y, int w, int h, const TDrawBuffer& b) { WriteBuf(x, y, w, h, b.Data()); }
    void WriteLine(int x, int y, int w, int h, const uint16_t* cells);
    void WriteLine(int x, int y, int w, int h, const TDrawBuffer& b) { WriteLine(x, y, w, h, b.Data()); }
    void WriteChar(int x, int y, uint8_t c, uint8_t color, int count);
    void WriteStr(int x, int y, std::string_view str, uint8_t color);

    // Geometry.
    TRect GetBounds() const;
    TRect GetExtent() const;
    TRect GetClipRect() const;
    void SetBounds(const TRect& bounds);
    virtual void ChangeBounds(const TRect& bounds);
    virtual void CalcBounds(TRect& bounds, TPoint delta);
    virtual void SizeLimits(TPoint& min, TPoint& max);
    void Locate(TRect& bounds);
    void MoveTo(int x, int y);
    void GrowTo(int x, int y);
    TPoint MakeGlobal(TPoint source) const;
    TPoint MakeLocal(TPoint source) const;
    bool MouseInView(TPoint mouse) const;
    bool ContainsMouse(const TEvent& event) const;
    void DragView(TEvent& event, uint8_t mode, TRect limits, TPoint minSize, TPoint maxSize);

    // State and focus.
    virtual void SetState(uint16_t aState, bool enable);
    bool GetState(uint16_t aState) const { return (State & aState) == aState; }
    void Show();
    void Hide();
    void Select();
    bool Focus();
    void MakeFirst();
    void PutInFrontOf(TView* target);
    TView* TopView();
    TView* NextView() const;  // the view behind this one in its owner, or null
    TView* PrevView() const;  // the view in front of this one, or null

    // Cursor.
    void SetCursor(int x, int y);
    void ShowCursor();
    void HideCursor();
    void NormalCursor();
    void BlockCursor();

    // Events.
    virtual void HandleEvent(TEvent& event);
    virtual void GetEvent(TEvent& event);
    virtual void PutEvent(TEvent& event);
    void ClearEvent(TEvent& event);
    bool EventAvail();
    bool MouseEvent(TEvent& event, uint16_t mask);
    virtual void EndModal(uint16_t command);
    virtual uint16_t Execute();
    virtual bool Valid(uint16_t command);
    virtual uint16_t GetHelpCtx();

    // Data exchange with dialogs.
    virtual size_t DataSize();
    virtual void GetData(void* rec);
    virtual void SetData(const void* rec);

    // Commands.
    static bool CommandEnabled(uint16_t command);
    static void EnableCommand(uint16_t command);
    static void DisableCommand(uint16_t command);
    static void EnableCommands(const TCommandSet& commands);
    static void DisableCommands(const TCommandSet& commands);
    static void GetCommands(TCommandSet& commands);
    static void SetCommands(const TCommandSet& commands);
    static TCommandSet CurCommandSet;
    static bool CommandSetChanged;
    static bool ShowMarkers;

private:
    void MoveGrow(TPoint p, TPoint s, const TRect& limits, TPoint minSize, TPoint maxSize, uint8_t mode);
};

// Sends an event straight to a view's HandleEvent; returns the InfoPtr of the
// view that cleared it, or null if none did.
void* Message(TView* receiver, uint16_t what, uint16_t command, void* infoPtr);
