#pragma once

#include <TolvanUI/LayerBackedView.h>


#include <QAbstractButton>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace Tolvan {

// The 28-point icon button of the toolbar and the search bar: a symbol of
// our set at 17 points, a rounded border only while the pointer is over it,
// an optional shortcut that presses it while its window has the keyboard,
// and a tool tip that names the shortcut ("Create Pinboard (Ctrl+Shift+N)").
//
// Main thread only; an ordinary child widget. The action runs on the main
// thread for each press of the button or its shortcut.
class ToolbarButton final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    static constexpr int kSize = 28;

    // A symbol name and the name drawn in its place when ours has none.
    class Icon {
    public:
        static constexpr qreal kPointSize = 17;
        static constexpr const char* kDefaultName = "questionmark.app";

        explicit Icon(const QString& symbolName);
        static const Icon& search();
        static const Icon& plus();
        static const Icon& ellipsis();

        // The name drawn: the symbol asked for, or the question mark.
        const QString& name() const { return m_name; }

    private:
        QString m_name;
    };

    // A key equivalent in the stored form: one character and the stored
    // modifier bits ("n" with Shift and Command is Ctrl+Shift+N).
    struct Shortcut {
        QString keyEquivalent;
        std::uint64_t modifierMask { 0 };
    };

    ToolbarButton(const Icon& icon, std::optional<Shortcut> shortcut, const QString& toolTip,
        std::function<void()> action, QWidget* parent = nullptr);

    QAbstractButton& innerButton() const { return *m_innerButton; }
    const QString& iconName() const { return m_iconName; }
    // The key sequence of the shortcut; empty without one.
    QKeySequence keySequence() const;

    QSize sizeHint() const override { return { kSize, kSize }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    void performAction();

private:
    QString m_iconName;
    QAbstractButton* m_innerButton;
    std::function<void()> m_action;
};

} // namespace Tolvan
