/*
 * Provides a fixed-size symbol button with an optional keyboard shortcut. The visible part is an
 * inner button that fills the outer view, and both its click and the shortcut end in
 * performAction(), which runs the action given at construction. Icons are checked against the
 * known symbols when they are made, so painting can use the name as it is.
 */
#include <TolvanApp/Panel/ToolbarButton.h>

#include <TolvanUI/KeyEquivalent.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/Symbols.h>

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

namespace Tolvan {

namespace {

// Draws the symbol, and a recessed rounded fill while the pointer is over
// the button or it is pressed.
class SymbolButton final : public QAbstractButton {
public:
    SymbolButton(QString symbolName, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbolName(std::move(symbolName))
    {
        // Makes Qt repaint when the pointer enters or leaves; the fill is chosen from underMouse()
        // and would otherwise go stale.
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(ToolbarButton::kSize, ToolbarButton::kSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = palette().color(QPalette::WindowText);
        if (underMouse() || isDown()) {
            QColor fill = ink;
            fill.setAlphaF(isDown() ? 0.16f : 0.08f);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            painter.fillPath(shape, fill);
        }
        ink.setAlphaF(isEnabled() ? 0.85f : 0.26f);
        const qreal side = ToolbarButton::Icon::kPointSize;
        const QRectF symbolRect((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        Platform::paintSymbol(painter, m_symbolName, symbolRect, ink);
    }

private:
    QString m_symbolName;
};

} // namespace

// A name without a symbol is replaced by the default one.
ToolbarButton::Icon::Icon(const QString& symbolName)
    : m_name(Platform::hasSymbol(symbolName) ? symbolName : QString::fromLatin1(kDefaultName))
{
}

const ToolbarButton::Icon& ToolbarButton::Icon::search()
{
    // Built on first use and kept until the program ends, so the returned reference stays valid.
    static const Icon icon(QStringLiteral("magnifyingglass"));
    return icon;
}

const ToolbarButton::Icon& ToolbarButton::Icon::plus()
{
    static const Icon icon(QStringLiteral("plus"));
    return icon;
}

const ToolbarButton::Icon& ToolbarButton::Icon::ellipsis()
{
    static const Icon icon(QStringLiteral("ellipsis"));
    return icon;
}

ToolbarButton::ToolbarButton(const Icon& icon, std::optional<Shortcut> shortcut, const QString& toolTip,
    std::function<void()> action, QWidget* parent)
    : LayerBackedView(parent)
    , m_iconName(icon.name())
    , m_innerButton(new SymbolButton(icon.name(), this))
    , m_action(std::move(action))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setFixedSize(kSize, kSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_innerButton);
    QString tip = toolTip;
    if (shortcut) {
        const QKeySequence sequence = TolvanUI::keySequence(shortcut->keyEquivalent, shortcut->modifierMask);
        auto* keys = new QShortcut(sequence, this);
        // The shortcut works wherever the focus is in the window, but only while this view is
        // visible and enabled. Hiding a button therefore turns its shortcut off, which is why
        // SearchBar fades its button instead.
        keys->setContext(Qt::WindowShortcut);
        connect(keys, &QShortcut::activated, this, &ToolbarButton::performAction);
        // An empty tip stays empty, so a button without a text does not show its keys alone.
        if (!tip.isEmpty())
            tip += QStringLiteral(" (") + TolvanUI::keySequenceText(sequence) + QStringLiteral(")");
    }
    m_innerButton->setToolTip(tip);
    connect(m_innerButton, &QAbstractButton::clicked, this, &ToolbarButton::performAction);
}

// The shortcut is not kept in a member; it is looked up among the direct children. A button made
// without one gives an empty sequence.
QKeySequence ToolbarButton::keySequence() const
{
    const auto* keys = findChild<QShortcut*>(QString(), Qt::FindDirectChildrenOnly);
    return keys ? keys->key() : QKeySequence();
}

void ToolbarButton::performAction()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (m_action)
        m_action();
}

} // namespace Tolvan
