#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace TolvanCore {

// A question put to the user before a destructive action: what will happen,
// and what each of the two answers does. The view model decides what to ask;
// the view decides how to show it (`present`, or a presenter of its own).
// Until it is dropped it keeps what its actions capture alive.
//
// Value type; `present` on the main thread only.
struct ConfirmationInfo {
    struct Button {
        QString title;
        std::function<void()> action;
    };

    // The question.
    QString title;
    // The explanation below it; left out when absent.
    std::optional<QString> text;
    // Goes ahead; the first button and the default.
    Button confirm;
    // Backs out; also what closing the alert any other way does.
    Button cancel;
    // The alert window's own title, a few words naming the action ("Erase
    // History"): window managers show it in the title bar, where the
    // question would be cut.
    QString windowTitle;

    // Shows a modal warning alert in front of every other application, waits
    // for the answer and runs the matching action.
    void present() const;
};

} // namespace TolvanCore
