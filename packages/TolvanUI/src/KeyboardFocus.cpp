#include <TolvanUI/KeyboardFocus.h>

#include <Platform/MainThreadCheck.h>

#include <QWidget>

namespace TolvanUI {

void resignKeyboardToWindow(QWidget& editor)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const bool hadKeyboard = editor.hasFocus();
    editor.clearFocus();
    // A cleared focus leaves no widget with the keyboard: keys would reach
    // the window itself and nothing in it.
    if (hadKeyboard && editor.window())
        editor.window()->setFocus(Qt::OtherFocusReason);
}

} // namespace TolvanUI
