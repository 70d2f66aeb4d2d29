#pragma once

#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

namespace TolvanOnboarding {

// A screen's main button: large (32 high), at least `minimumWidth` wide, and
// the window's default action, so Return and Enter press it while its
// screen is shown.
inline QPushButton* makeDefaultButton(const QString& text, int minimumWidth, QWidget* screen)
{
    constexpr int kLargeControlHeight = 32;
    constexpr int kLabelPadding = 24;
    auto* button = new QPushButton(text, screen);
    button->setMinimumHeight(kLargeControlHeight);
    button->setMinimumWidth(std::max(minimumWidth, button->fontMetrics().horizontalAdvance(text) + 2 * kLabelPadding));
    button->setAutoDefault(false);
    button->setDefault(true);
    for (const auto key : { Qt::Key_Return, Qt::Key_Enter }) {
        auto* shortcut = new QShortcut(QKeySequence(key), screen);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isVisible())
                button->click();
        });
    }
    return button;
}

} // namespace TolvanOnboarding
