/*
 * Shows a symbol above an optional title and subtitle, centred in the widget, and calls onPress
 * for a left press while the pointer is over that column. Symbol and subtitle are handed the
 * secondary label colour itself, while the plain QLabel title gets a resolved one, which tintTitle
 * renews on each appearance change.
 */
#include <TolvanUI/OSDHostingView.h>

#include <TolvanUI/Fonts.h>
#include <TolvanUI/MouseEvents.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/SymbolView.h>
#include <TolvanUI/TemplateTextView.h>
#include <TolvanUI/ViewLayout.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>

namespace TolvanUI {

OSDHostingView::OSDHostingView(const OSDView& content, std::function<void()> onPress, QWidget* parent)
    : QWidget(parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const Platform::Color& secondary = Palette::secondaryLabel();
    m_symbol = new SymbolView(content.systemSymbolName, kSymbolPointSize, secondary);

    QList<QWidget*> texts;
    if (content.title) {
        // Shown as written: never read as markup.
        m_title = new QLabel(*content.title);
        m_title->setTextFormat(Qt::PlainText);
        m_title->setFont(Fonts::title1());
        m_title->setAlignment(Qt::AlignCenter);
        texts << m_title;
    }
    if (content.subtitle) {
        m_subtitle = new TemplateTextView(*content.subtitle);
        m_subtitle->setFont(Fonts::body());
        m_subtitle->setTextColor(secondary);
        m_subtitle->setAlignment(Qt::AlignHCenter);
        texts << m_subtitle;
    }
    m_texts = new StackView({ StackView::vertical(), StackView::Alignment::CenterX, kInnerSpacing }, texts);
    // Without a title or subtitle the text stack is still created, as the column expects it, but
    // hidden.
    if (texts.isEmpty())
        setIsVisible(*m_texts, false);
    m_column = new StackView({ StackView::vertical(), StackView::Alignment::CenterX, kOuterSpacing },
        { m_symbol, m_texts });
    tintTitle();

    addSubview(*this, m_column, [this] { return XXLayoutAnchorProvider(m_column).center(this); });

    // The handler is attached to the column, not the whole widget, so presses in the space around
    // it do not count. It hands no event back, even when onPress is empty.
    onMouseDown(*m_column, MouseButton::Left, [onPress = std::move(onPress)](const Platform::Event&) -> std::optional<Platform::Event> {
        if (onPress)
            onPress();
        return std::nullopt;
    });
}

void OSDHostingView::tintTitle()
{
    // The title exists only if the content had one.
    if (!m_title)
        return;
    const QColor colour = Palette::secondaryLabel().resolved(this);
    QPalette palette = m_title->palette();
    // An unchanged colour stops here, which spares the label a needless palette change.
    if (palette.color(QPalette::WindowText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    m_title->setPalette(palette);
}

bool OSDHostingView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (Platform::isAppearanceChange(*event))
        tintTitle();
    return handled;
}

} // namespace TolvanUI
