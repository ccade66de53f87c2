// The definition's controls as Qt widgets behind the program's control interfaces.
#include "platform/linux/QtControls.h"

#include <QEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

#include "platform/linux/QtText.h"

namespace zrflash::platform::linux_port {
namespace {

// Fixed-height rows, as an owner-drawn Windows list box with its item height set.
class FixedHeightDelegate final : public QStyledItemDelegate {
public:
    // The height fixed here replaces the style's row height in every size hint.
    FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The style's width is kept and only the height is overridden.
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

}  // namespace

// WA_ForceDisabled is set only when the widget itself was disabled, not when an ancestor is. This
// reports the control's own setting.
bool OwnEnabled(const QWidget& widget) { return !widget.testAttribute(Qt::WA_ForceDisabled); }

QtPushButton::QtPushButton(QPushButton* button) : QtControl(button) {
    // The button is the connection's context, so the slot is dropped when the button is destroyed.
    QObject::connect(button, &QPushButton::clicked, button, [this] {
        if (onClick_) onClick_();
    });
}

std::u16string QtPushButton::Text() const { return FromQString(widget_->text()); }
void QtPushButton::SetText(std::u16string_view text) { widget_->setText(ToQString(text)); }

QtCheckBox::QtCheckBox(QCheckBox* box) : QtControl(box) {
    // toggled also fires when the check state is changed by code (setChecked), not only by a user
    // click.
    QObject::connect(box, &QCheckBox::toggled, box, [this] {
        if (onClick_) onClick_();
    });
}

std::u16string QtCheckBox::Text() const { return FromQString(widget_->text()); }
void QtCheckBox::SetText(std::u16string_view text) { widget_->setText(ToQString(text)); }

class QtGroupBox::ClickFilter final : public QObject {
public:
    explicit ClickFilter(QtGroupBox& owner) : owner_(owner) {}
    // This fires for any left-button release delivered to the box itself, title and frame
    // included.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && owner_.onClick_) {
            owner_.onClick_();
        }
        // Returning false lets the group box still handle the release as usual.
        return false;
    }

private:
    QtGroupBox& owner_;
};

QtGroupBox::QtGroupBox(QGroupBox* box) : QtControl(box), filter_(std::make_unique<ClickFilter>(*this)) {
    box->installEventFilter(filter_.get());
}

// The filter is removed while filter_ still exists, because filter_ is destroyed only after this
// body.
QtGroupBox::~QtGroupBox() { widget_->removeEventFilter(filter_.get()); }

std::u16string QtGroupBox::Text() const { return FromQString(widget_->title()); }
void QtGroupBox::SetText(std::u16string_view text) { widget_->setTitle(ToQString(text)); }

std::u16string QtLabel::Text() const { return FromQString(widget_->text()); }

void QtLabel::SetText(std::u16string_view text) {
    widget_->setText(ToQString(text));
    // The label is resized to the new text, just as Build sizes labels at creation.
    widget_->adjustSize();
}

std::u16string QtEditBox::Text() const { return FromQString(widget_->text()); }
void QtEditBox::SetText(std::u16string_view text) { widget_->setText(ToQString(text)); }

QtProgressBar::QtProgressBar(QProgressBar* bar, int minimum, int maximum, int position)
    : QtControl(bar), minimum_(minimum), maximum_(std::max(minimum, maximum)), position_(minimum) {
    bar->setTextVisible(false);
    SetPosition(position);
}

void QtProgressBar::SetMaximum(int maximum) {
    const int clamped = std::max(minimum_, maximum);
    // The upload sets the same maximum on every tick.
    if (clamped == maximum_) return;
    maximum_ = clamped;
    // Shrinking the range pulls the position down with it: position 80 with a new maximum of 50
    // becomes 50.
    position_ = std::min(position_, maximum_);
    Apply();
}

void QtProgressBar::SetPosition(int position) {
    // Out-of-range positions are clamped: in 0..100, a position of 150 shows as 100.
    position_ = std::clamp(position, minimum_, maximum_);
    Apply();
}

void QtProgressBar::Apply() {
    // Range and value are always pushed together, so the widget matches the stored values.
    widget_->setRange(minimum_, maximum_);
    widget_->setValue(position_);
}

QtListBox::QtListBox(QListWidget* list, int itemHeight) : QtControl(list) {
    list->setUniformItemSizes(true);
    list->setTextElideMode(Qt::ElideNone);
    // Like the Windows list box, long lines are cut at the edge; only the vertical bar scrolls.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The delegate is parented to the list, so Qt deletes it along with the list. An itemHeight of
    // 0 or less keeps the style's row height.
    if (itemHeight > 0) list->setItemDelegate(new FixedHeightDelegate(itemHeight, list));
}

void QtListBox::Add(std::u16string_view line) { widget_->addItem(ToQString(line)); }

std::u16string QtListBox::Line(int index) const {
    const QListWidgetItem* item = widget_->item(index);
    // item() returns null for an index out of range, and that case gives an empty string.
    return item == nullptr ? std::u16string() : FromQString(item->text());
}

}  // namespace zrflash::platform::linux_port
