// What tests need to see of the Qt window and do to it, without including Qt themselves.
#include "platform/linux/testing/QtWindowProbe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include "platform/linux/QtControls.h"
#include "platform/linux/QtText.h"

namespace zrflash::platform::linux_port::testing {
namespace {

// Takes the visible text by widget kind, in this order. A check box is a QAbstractButton and takes
// the first branch. Kinds not listed, such as a progress bar or list, give an empty string.
QString TextOf(const QWidget* widget) {
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    return {};
}

}  // namespace

// nullopt when no widget has that name. The geometry is relative to the parent widget.
std::optional<WidgetFacts> QtWindowProbe::Facts(const std::string& name) const {
    const QWidget* widget = window_.WidgetNamed(name);
    if (widget == nullptr) return std::nullopt;
    WidgetFacts facts;
    const QRect geometry = widget->geometry();
    facts.left = geometry.left();
    facts.top = geometry.top();
    facts.width = geometry.width();
    facts.height = geometry.height();
    const QString text = TextOf(widget);
    facts.text = FromQString(text);
    facts.toolTip = FromQString(widget->toolTip());
    const QFont font = widget->font();
    // When the font lists several requested faces the first is taken, otherwise its single family.
    facts.requestedFamily =
        font.families().isEmpty() ? font.family().toStdString() : font.families().front().toStdString();
    // QFontInfo reports the face actually matched, which differs from the request when that face
    // is not installed.
    facts.renderedFamily = QFontInfo(font).family().toStdString();
    // Qt gives -1 here for a font sized in points rather than pixels.
    facts.pixelSize = font.pixelSize();
    facts.bold = font.bold();
    facts.enabled = OwnEnabled(*widget);
    // Compares the text's advance in the widget's font with the whole geometry width; frames and
    // margins are not subtracted.
    facts.textFits = QFontMetrics(font).horizontalAdvance(text) <= geometry.width();
    return facts;
}

int QtWindowProbe::ClientWidth() const { return window_.Widget()->width(); }
int QtWindowProbe::ClientHeight() const { return window_.Widget()->height(); }

bool QtWindowProbe::FixedSize() const {
    const QWidget* widget = window_.Widget();
    // Fixed when minimum and maximum size are equal, as setFixedSize makes them.
    return widget->minimumSize() == widget->maximumSize();
}

std::vector<std::string> QtWindowProbe::TabChain() const {
    std::vector<std::string> chain;
    QWidget* root = window_.Widget();
    // Walks the focus chain from the widget after the root until it comes back to the root. The
    // guard stops it after 1000 steps should the chain not close. Only enabled, tab-focusable
    // widgets with an object name are listed.
    QWidget* current = root->nextInFocusChain();
    for (int guard = 0; current != root && guard < 1000; ++guard, current = current->nextInFocusChain()) {
        if ((current->focusPolicy() & Qt::TabFocus) && current->isEnabled() && !current->objectName().isEmpty()) {
            chain.push_back(current->objectName().toStdString());
        }
    }
    return chain;
}

int QtWindowProbe::ListRowHeight(const std::string& name) const {
    auto* list = qobject_cast<QListWidget*>(window_.WidgetNamed(name));
    // 0 for an unknown name, a widget that is not a list, or an empty list.
    if (list == nullptr || list->count() == 0) return 0;
    return list->visualItemRect(list->item(0)).height();
}

bool QtWindowProbe::Click(const std::string& name) {
    auto* button = qobject_cast<QAbstractButton*>(window_.WidgetNamed(name));
    // click() emits the same signals as a mouse click; a disabled button returns false without
    // clicking.
    if (button == nullptr || !button->isEnabled()) return false;
    button->click();
    return true;
}

bool QtWindowProbe::PressSpaceOn(const std::string& name) {
    QWidget* widget = window_.WidgetNamed(name);
    if (widget == nullptr || !widget->isEnabled()) return false;
    // Focus first so the key goes to the widget that would hold it. Both events are delivered
    // synchronously, and buttons act on the release.
    widget->setFocus(Qt::TabFocusReason);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
    return true;
}

// close() sends a close event, which the window handles as it would the frame's close button.
void QtWindowProbe::Close() { window_.Widget()->close(); }

void QtWindowProbe::CloseAfter(int milliseconds) {
    // The QPointer becomes null if the widget is destroyed before the timer fires, so the lambda
    // then does nothing.
    QPointer<QWidget> widget = window_.Widget();
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, [widget] {
        if (!widget.isNull()) widget->close();
    });
}

// Installed as an event filter on one widget. It counts paint events and, for a progress bar,
// keeps the value at paint time. It returns false so painting goes on unaffected.
class PaintRecorder::Filter final : public QObject {
public:
    // With no widget of that name nothing is installed, and the counts stay 0 and -1.
    explicit Filter(QWidget* widget) : widget_(widget) {
        if (widget_ != nullptr) widget_->installEventFilter(this);
    }
    ~Filter() override {
        // Removes itself only if the widget still exists.
        if (!widget_.isNull()) widget_->removeEventFilter(this);
    }

    int paints = 0;
    int lastValue = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            ++paints;
            if (auto* bar = qobject_cast<QProgressBar*>(widget_.data())) lastValue = bar->value();
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
};

PaintRecorder::PaintRecorder(QtWindow& window, const std::string& name)
    : filter_(std::make_unique<Filter>(window.WidgetNamed(name))) {}

PaintRecorder::~PaintRecorder() = default;

int PaintRecorder::Paints() const { return filter_->paints; }

int PaintRecorder::LastPaintedValue() const { return filter_->lastValue; }

// Renders the window into a pixmap; false when the PNG cannot be written.
bool QtWindowProbe::Grab(const std::string& path) const {
    return window_.Widget()->grab().save(QString::fromStdString(path), "PNG");
}

// Checks once, then polls every 5 ms in a nested loop until the condition holds or timeoutMs
// passes; a 100 ms timeout allows about 20 checks. The condition is evaluated again after the
// loop, and that value is returned.
bool RunLoopUntil(const std::function<bool()>& condition, int timeoutMs) {
    if (condition()) return true;
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition() || elapsed.elapsed() >= timeoutMs) loop.quit();
    });
    check.start();
    loop.exec();
    return condition();
}

// A nested loop, so timers and posted work run during the wait.
void RunLoopFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void PressOkOnMessageBoxAfter(int milliseconds, SeenMessageBox& seen) {
    // seen is captured by reference and must outlive the timer. The first visible message box
    // among the top-level widgets is pressed. When none is open at that moment, seen stays
    // unchanged.
    QTimer::singleShot(milliseconds, [&seen] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible()) continue;
            seen = {true, FromQString(box->text()), FromQString(box->windowTitle()),
                    box->icon() == QMessageBox::Critical};
            box->button(QMessageBox::Ok)->click();
            return;
        }
    });
}

}  // namespace zrflash::platform::linux_port::testing
