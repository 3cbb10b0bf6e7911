// A view made of subviews. Subviews are kept in z-order, back to front; the
// frontmost is drawn over the others and gets positional events first. Focused
// events (keys and commands) pass the pre-process views, the current view and
// the post-process views, in that order.
#pragma once
#include <functional>
#include <vector>
#include "platform/tv/TView.h"

class TGroup : public TView {
public:
    explicit TGroup(const TRect& bounds);
    ~TGroup() override;

    std::vector<TView*> Views;  // back to front
    TView* Current = nullptr;
    TPhase Phase = phFocused;
    uint16_t EndState = 0;

    void Insert(TView* p);
    void InsertBefore(TView* p, TView* target);  // p goes directly behind target (null: back)
    void Delete(TView* p);
    TView* First() const { return Views.empty() ? nullptr : Views.back(); }  // frontmost
    bool Contains(const TView* p) const;
    void ForEach(const std::function<void(TView*)>& action);    // front to back
    TView* FirstThat(const std::function<bool(TView*)>& test);  // front to back

    void Draw() override;
    void Redraw();
    void DrawSubViews();

    void HandleEvent(TEvent& event) override;
    uint16_t Execute() override;
    uint16_t ExecView(TView* p);
    void EndModal(uint16_t command) override;
    virtual void EventError(TEvent& event);
    bool Valid(uint16_t command) override;
    void SetState(uint16_t aState, bool enable) override;
    void ChangeBounds(const TRect& bounds) override;
    uint16_t GetHelpCtx() override;

    // Focus.
    enum TSelectMode { normalSelect, enterSelect, leaveSelect };
    void SetCurrent(TView* p, TSelectMode mode);
    void SelectNext(bool forwards);
    bool FocusNext(bool forwards);
    void ResetCurrent();

    size_t DataSize() override;
    void GetData(void* rec) override;
    void SetData(const void* rec) override;

    // Moves p (a subview) to the place directly behind target (null: frontmost).
    void MoveBehind(TView* p, TView* target);

protected:
    void FocusView(TView* p, bool enable);
    void SelectView(TView* p, bool enable);
    TView* FindNext(bool forwards) const;
};
