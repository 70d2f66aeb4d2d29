/*
 * A small rounded badge that shows a text symbol, a number, or both, depending on the modifier
 * keys held. Visibility follows the modifiers and the settings, while content follows the text
 * colour, the background and the index; the two are updated separately.
 */
#include <TolvanApp/Cards/ItemCellShortcutIndicatorView.h>

#include <TolvanApp/SettingsKeys.h>

#include <TolvanUI/ColorOperations.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/StackView.h>
#include <TolvanUI/SymbolView.h>
#include <TolvanUI/ViewLayout.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>

#include <QLabel>

namespace Tolvan {

using TolvanUI::StackView;
using TolvanUI::XXLayoutAnchorProvider;

namespace {

// Modifiers held beyond the wanted ones don't matter: held 6 contains wanted 2, but held 4 doesn't
// contain wanted 6. A wanted value of 0 is contained in anything.
bool containsAll(std::uint64_t held, std::uint64_t wanted) { return (held & wanted) == wanted; }

} // namespace

ItemCellShortcutIndicatorView::ItemCellShortcutIndicatorView(std::shared_ptr<Platform::UserDefaults> defaults,
    QWidget* parent)
    : ItemCellOverlayView(parent)
    , m_defaults(std::move(defaults))
    , m_textColor(TolvanUI::Palette::secondaryContent())
    , m_plainTextIndicator(new TolvanUI::SymbolView(QStringLiteral("text.justify.leading"),
          TolvanUI::pointSize(TolvanUI::TextStyle::Footnote), m_textColor))
    , m_quickZorirIndicator(new QLabel)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setCornerRadius(4);
    // This already runs updateContent(), so both indicators must exist by now; the stack view need
    // not.
    setBackground(Fill { TolvanUI::Palette::cardBackground() });

    m_quickZorirIndicator->setFont(TolvanUI::Fonts::callout());
    m_quickZorirIndicator->setAlignment(Qt::AlignCenter);
    m_stackView = new StackView({ StackView::horizontal(), 4.0 }, { m_plainTextIndicator, m_quickZorirIndicator });
    TolvanUI::addSubviews(*this, { m_stackView }, [this] {
        return TolvanUI::LayoutBuilder::buildBlock(
            XXLayoutAnchorProvider(m_stackView).pinEdges(this, { 0.5, 4, 0.5, 4 }),
            XXLayoutAnchorProvider(m_stackView).heightAnchor().equalToConstant(18));
    });
    // Starts as if no modifier were held.
    updateVisibility(0);
    updateContent();
}

void ItemCellShortcutIndicatorView::setBackground(const Background& background)
{
    // The base stores the background first, because updateContent() reads it back to choose the
    // text colour.
    ItemCellOverlayView::setBackground(background);
    updateContent();
}

void ItemCellShortcutIndicatorView::updateContent()
{
    m_plainTextIndicator->setTintColor(m_textColor.withAlpha(0.65));
    QColor text = m_textColor.resolved(this);
    // The number changes colour only on an opaque fill other than the card background. On a
    // material or a translucent fill the real ground isn't known from the colour alone, so the
    // normal text colour stays.
    if (const auto* fill = std::get_if<Fill>(&background()); fill && fill->color != TolvanUI::Palette::cardBackground()) {
        if (const QColor ground = fill->color.resolved(this); ground.alpha() == 255)
            text = TolvanUI::legibleTextColor(ground, text.alphaF());
    }
    QPalette palette = m_quickZorirIndicator->palette();
    palette.setColor(QPalette::WindowText, text);
    m_quickZorirIndicator->setPalette(palette);
    m_quickZorirIndicator->setText(m_quickZorirIndex ? QString::number(*m_quickZorirIndex) : QString());
}

void ItemCellShortcutIndicatorView::updateVisibility(std::uint64_t modifierFlags)
{
    // Read on each call, so a changed setting counts from the next call on.
    const std::uint64_t plainText = Settings::read(*m_defaults, Settings::plainTextModeModifierFlags()).rawValue;
    const bool showsPlainText = containsAll(modifierFlags, plainText);
    bool showsNumber = false;
    // Without an index there is no number to show, whatever keys are held.
    if (m_quickZorirIndex) {
        const std::uint64_t quickZorir = Settings::read(*m_defaults, Settings::quickZorirModifierFlags()).rawValue;
        showsNumber = containsAll(modifierFlags, quickZorir);
    }
    TolvanUI::setIsVisible(*m_plainTextIndicator, showsPlainText);
    TolvanUI::setIsVisible(*m_quickZorirIndicator, showsNumber);
    // With neither indicator showing, the badge hides too, so no empty box is left.
    TolvanUI::setIsVisible(*this, showsPlainText || showsNumber);
}

} // namespace Tolvan
