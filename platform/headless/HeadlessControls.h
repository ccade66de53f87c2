// In-memory controls of the headless port: they keep what the program sets and let tests act as a user.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Gui.h"

namespace zrflash::platform::headless {

// Shared state of every headless control; the concrete kinds add their own.
class HeadlessControlState {
public:
    // The text and the enabled flag start from the definition and change independently of it
    // afterwards.
    explicit HeadlessControlState(const ControlDefinition& definition)
        : definition_(definition), text_(definition.text), enabled_(definition.enabled) {}
    const ControlDefinition& Definition() const { return definition_; }

protected:
    // This copy of the definition never changes, so Definition() still gives the laid-out text,
    // position and parent after SetText or SetEnabled.
    ControlDefinition definition_;
    std::u16string text_;
    bool enabled_;
    // Only HeadlessClickable sets this handler, so label, edit box, list box and progress bar
    // never run one.
    std::function<void()> onClick_;
};

// Joins one control interface with the shared state, so every concrete kind answers Text and
// Enabled from the same fields.
template <class Interface>
class HeadlessControlBase : public Interface, public HeadlessControlState {
public:
    using HeadlessControlState::HeadlessControlState;
    std::u16string Text() const override { return text_; }
    void SetText(std::u16string_view text) override { text_ = text; }
    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
};

template <class Interface>
class HeadlessClickable : public HeadlessControlBase<Interface> {
public:
    using HeadlessControlBase<Interface>::HeadlessControlBase;
    void SetOnClick(std::function<void()> handler) override { this->onClick_ = std::move(handler); }
    // The handler runs even when the control is disabled. HeadlessWindow checks enabled state and
    // reachability before it calls this.
    void RaiseClick() {
        if (this->onClick_) this->onClick_();
    }
};

// Clicking it, or pressing Space on it, runs the handler once; this class adds nothing to
// HeadlessClickable.
class HeadlessPushButton final : public HeadlessClickable<PushButton> {
public:
    using HeadlessClickable::HeadlessClickable;
};

class HeadlessGroupBox final : public HeadlessClickable<GroupBox> {
public:
    using HeadlessClickable::HeadlessClickable;
};

class HeadlessCheckBox final : public HeadlessClickable<CheckBox> {
public:
    explicit HeadlessCheckBox(const ControlDefinition& definition)
        : HeadlessClickable(definition), checked_(definition.checked) {}
    bool Checked() const override { return checked_; }
    // A program that sets the state runs the click handler just as a user would. Setting the value
    // the box already has does nothing: SetChecked(true) on an unchecked box runs onClick_ once,
    // and a second SetChecked(true) runs it no more.
    void SetChecked(bool checked) override {
        if (checked == checked_) return;
        checked_ = checked;
        RaiseClick();
    }

private:
    bool checked_;
};

class HeadlessLabel final : public HeadlessControlBase<Label> {
public:
    using HeadlessControlBase::HeadlessControlBase;
};

class HeadlessEditBox final : public HeadlessControlBase<EditBox> {
public:
    using HeadlessControlBase::HeadlessControlBase;
};

class HeadlessProgressBar final : public HeadlessControlBase<ProgressBar> {
public:
    explicit HeadlessProgressBar(const ControlDefinition& definition)
        : HeadlessControlBase(definition),
          minimum_(definition.rangeMin),
          maximum_(definition.rangeMax),
          position_(definition.position) {}
    int Minimum() const override { return minimum_; }
    int Maximum() const override { return maximum_; }
    int Position() const override { return position_; }
    // Only the position is pulled down, and neither History nor the observer hears of it: at
    // position 80, SetMaximum(50) leaves position 50 with no new history entry.
    void SetMaximum(int maximum) override {
        maximum_ = maximum;
        if (position_ > maximum_) position_ = maximum_;
    }
    // Like the native control, the position is kept within the range.
    void SetPosition(int position) override {
        // With the range 0..100, SetPosition(130) stores 100, and 100 is also what History and the
        // observer receive.
        position_ = position < minimum_ ? minimum_ : (position > maximum_ ? maximum_ : position);
        history_.push_back(position_);
        if (onPosition_) onPosition_(position_, maximum_);
    }
    // Every position set so far, in order.
    const std::vector<int>& History() const { return history_; }
    // A front end without a screen follows the bar as it moves (position, maximum).
    void SetOnPosition(std::function<void(int, int)> observer) { onPosition_ = std::move(observer); }

private:
    int minimum_;
    int maximum_;
    int position_;
    std::vector<int> history_;
    std::function<void(int, int)> onPosition_;
};

class HeadlessListBox final : public HeadlessControlBase<ListBox> {
public:
    using HeadlessControlBase::HeadlessControlBase;
    void Add(std::u16string_view line) override {
        lines_.emplace_back(line);
        if (onAdd_) onAdd_(line);
    }
    // The add observer is not told when the list is cleared.
    void Clear() override { lines_.clear(); }
    int Count() const override { return static_cast<int>(lines_.size()); }
    // An index outside 0..Count()-1 yields an empty string rather than failing.
    std::u16string Line(int index) const override {
        return index >= 0 && index < Count() ? lines_[static_cast<std::size_t>(index)] : std::u16string();
    }
    const std::vector<std::u16string>& Lines() const { return lines_; }
    // A front end without a screen prints each line as it comes.
    void SetOnAdd(std::function<void(std::u16string_view)> observer) { onAdd_ = std::move(observer); }

private:
    std::vector<std::u16string> lines_;
    std::function<void(std::u16string_view)> onAdd_;
};

}  // namespace zrflash::platform::headless
