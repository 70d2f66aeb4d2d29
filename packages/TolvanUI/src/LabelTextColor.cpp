/*
 * Gives a label a text colour that keeps up with appearance changes. setLabelTextColor attaches
 * one follower object to the label, or reuses the one it finds; the follower holds the unresolved
 * colour and writes its resolved value into the label's palette, now and after each appearance
 * change.
 */
#include <TolvanUI/LabelTextColor.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>

#include <QEvent>
#include <QLabel>

namespace TolvanUI {

namespace {

// Watches its label for appearance changes and resolves the colour anew.
class LabelTextColorFollower final : public QObject {
public:
    LabelTextColorFollower(QLabel& label, const Platform::Color& color)
        : QObject(&label)
        , m_label(label)
        , m_color(color)
    {
        label.installEventFilter(this);
    }

    void setColor(const Platform::Color& color)
    {
        m_color = color;
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_label && Platform::isAppearanceChange(*event))
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        // Resolved against the label itself, so the result is a fixed QColor that goes stale when
        // the appearance changes.
        const QColor resolved = m_color.resolved(&m_label);
        // Setting the palette sends a palette change of its own: an unchanged
        // colour stops there.
        if (m_label.palette().color(QPalette::WindowText) == resolved
            && m_label.palette().isBrushSet(QPalette::Active, QPalette::WindowText))
            return;
        // Starting from the label's current palette keeps its other roles as they are.
        QPalette palette = m_label.palette();
        palette.setColor(QPalette::WindowText, resolved);
        palette.setColor(QPalette::Text, resolved);
        m_label.setPalette(palette);
    }

    QLabel& m_label;
    Platform::Color m_color;
};

} // namespace

void setLabelTextColor(QLabel& label, const Platform::Color& color)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    label.setForegroundRole(QPalette::WindowText);
    // A second follower would fight the first over the palette, each restoring its own colour, so
    // an existing one is given the new colour instead.
    if (auto* follower = label.findChild<LabelTextColorFollower*>(QString(), Qt::FindDirectChildrenOnly)) {
        follower->setColor(color);
        return;
    }
    (new LabelTextColorFollower(label, color))->setColor(color);
}

} // namespace TolvanUI
