// The main window as data: every control with its place, text, font, state, tab order and handler.
#include "app/MainWindowDefinition.h"

#include "app/AppTexts.h"

namespace zrflash::app {
namespace {

using platform::ControlDefinition;
using platform::ControlKind;
using platform::FontDefinition;

const FontDefinition kWindowFont{u"Tahoma", 11, false};
const FontDefinition kOptionFont{u"Tahoma", 13, false};

// Build runs once per process, through MainWindowDefinition; every control keeps its own geometry,
// so only the client size below ties the layout together.
platform::WindowDefinition Build() {
    platform::WindowDefinition window;
    window.caption = std::u16string(texts::kCaptionAtCreation);
    // The client area fits the right column exactly: LB spans 383 + 202 = 585 across and 8 + 201 =
    // 209 down, and G6 also ends at 112 + 97 = 209, leaving 2 px to the 587 by 211 edges.
    window.clientWidth = 587;
    window.clientHeight = 211;
    window.font = kWindowFont;

    // B1 starts disabled. Its click is bound by the string "B1Click", which must match an entry in
    // TMForm::HandlerNamed, or building the form throws.
    ControlDefinition b1{.name = "B1",
                         .kind = ControlKind::PushButton,
                         .left = 8,
                         .top = 8,
                         .width = 369,
                         .height = 42,
                         .text = u"Обновить прошивку",
                         .hint = u"Жмем для обновления прошивки",
                         .font = {u"MS Sans Serif", 13, true},
                         .enabled = false,
                         .tabOrder = 0,
                         .clickHandler = "B1Click"};
    // The range 0 to 127 gives 128 positions, starting empty; the bar has a tab order but no
    // handler.
    ControlDefinition pr1{.name = "Pr1",
                          .kind = ControlKind::ProgressBar,
                          .left = 8,
                          .top = 56,
                          .width = 369,
                          .height = 16,
                          .font = kWindowFont,
                          .rangeMin = 0,
                          .rangeMax = 127,
                          .position = 0,
                          .tabOrder = 1};
    // Label1 has no tab order and no handler: it only displays text.
    ControlDefinition label1{.name = "Label1",
                             .kind = ControlKind::Label,
                             .left = 16,
                             .top = 80,
                             .width = 94,
                             .height = 20,
                             .text = u"Пинцет ЖР",
                             .font = {u"MS Sans Serif", 16, true}};
    // The list box takes the whole right column; itemHeightPx fixes each row at 14 px, so about
    // 201 / 14 ≈ 14 rows are visible at once.
    ControlDefinition lb{.name = "LB",
                         .kind = ControlKind::ListBox,
                         .left = 383,
                         .top = 8,
                         .width = 202,
                         .height = 201,
                         .font = {u"Tahoma", 12, false},
                         .itemHeightPx = 14,
                         .tabOrder = 2};
    // Among the top-level controls, G6 comes after B1 (0), Pr1 (1) and LB (2) in tab order. Its
    // click handler is bound like the buttons' handlers.
    ControlDefinition g6{.name = "G6",
                         .kind = ControlKind::GroupBox,
                         .left = 8,
                         .top = 112,
                         .width = 369,
                         .height = 97,
                         .text = u"Дополнительно",
                         .hint = u"Рокировка длительного и короткого поворота по часовой в RLC режиме",
                         .font = kOptionFont,
                         .tabOrder = 3,
                         .clickHandler = "G6Click"};
    // C2, C3 and C1 name G6 as parent, so their left and top are measured inside the group, 23 px
    // apart (24, 47, 70). Their tab orders 0 to 2 repeat the top-level ones and rank the boxes
    // within the group: C1, then C2, then C3, whatever order they are listed in. Only C2 starts
    // disabled.
    ControlDefinition c2{.name = "C2",
                         .kind = ControlKind::CheckBox,
                         .parent = "G6",
                         .left = 15,
                         .top = 24,
                         .width = 322,
                         .height = 17,
                         .text = u"Рокир. действий в RCLD режиме (RLC-калибровка)",
                         .hint = u"Рокировка длительного(2 пика) и короткого (1пик) поворота по часовой",
                         .showHint = true,
                         .font = kOptionFont,
                         .enabled = false,
                         .tabOrder = 1,
                         .clickHandler = "C2Click"};
    ControlDefinition c3{.name = "C3",
                         .kind = ControlKind::CheckBox,
                         .parent = "G6",
                         .left = 15,
                         .top = 47,
                         .width = 194,
                         .height = 17,
                         .text = u"Рокировка действий в меню",
                         .hint = u"Рокировка  поворота  по часовой  и против часовой",
                         .showHint = true,
                         .font = kOptionFont,
                         .tabOrder = 2,
                         .clickHandler = "C3Click"};
    // The first letter of this caption is the Latin capital A.
    ControlDefinition c1{.name = "C1",
                         .kind = ControlKind::CheckBox,
                         .parent = "G6",
                         .left = 15,
                         .top = 70,
                         .width = 258,
                         .height = 17,
                         .text = u"Aвто сохранение последнего режима",
                         .hint = u"Авто сохранение последнего режима при выключении",
                         .showHint = true,
                         .font = kOptionFont,
                         .tabOrder = 0,
                         .clickHandler = "C1Click"};
    // Button1 and E1 lie below the client area: reachable only with the keyboard.
    ControlDefinition button1{.name = "Button1",
                              .kind = ControlKind::PushButton,
                              .left = 16,
                              .top = 232,
                              .width = 75,
                              .height = 25,
                              .text = u"Button1",
                              .font = kWindowFont,
                              .tabOrder = 4,
                              .clickHandler = "Button1Click"};
    // E1 has no handler and is last in tab order; Button1Click writes into it.
    ControlDefinition e1{.name = "E1",
                         .kind = ControlKind::EditBox,
                         .left = 104,
                         .top = 234,
                         .width = 121,
                         .height = 21,
                         .text = u"E1",
                         .font = kWindowFont,
                         .tabOrder = 5};

    // G6 precedes its three children here. BindControls walks this same list to find the controls
    // that have click handlers.
    window.controls = {b1, pr1, label1, lb, g6, c2, c3, c1, button1, e1};
    return window;
}

}  // namespace

// The static is built on the first call, and every later call returns that same object.
// CreateMainWindow and BindControls therefore see identical control names.
const platform::WindowDefinition& MainWindowDefinition() {
    static const platform::WindowDefinition definition = Build();
    return definition;
}

// Each entry gives a name, an interval in ms, whether it runs from the start, and a handler name.
// Only Timer1 starts, at 1000 ms; Timer2 (2 ms) and Timer3 (1 ms) wait to be enabled. The order
// also fixes each timer's slot in TMForm::timers_: Timer2 goes to 0, Timer3 to 1, Timer1 to 2.
const std::vector<TimerDefinition>& MainWindowTimers() {
    static const std::vector<TimerDefinition> timers = {
        {"Timer2", 2, false, "Timer2Timer"},
        {"Timer3", 1, false, "Timer3Timer"},
        {"Timer1", 1000, true, "Timer1Timer"},
    };
    return timers;
}

}  // namespace zrflash::app
