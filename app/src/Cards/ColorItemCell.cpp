#include <TolvanApp/Cards/ColorItemCell.h>

// ItemCell's inline accessors need the ring's full type.
#include <TolvanApp/Cards/ItemCellSelectionView.h>

#include <TolvanCore/ColorSnippet.h>
#include <TolvanUI/ColorOperations.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/ViewLayout.h>

#include <Platform/MainThreadCheck.h>

#include <QFontDatabase>

namespace Tolvan {

using TolvanUI::XXLayoutAnchorProvider;

namespace {

// The primary content colour's alpha.
constexpr double kCodeAlpha = 0.85;

} // namespace

ColorItemCell::ColorItemCell(CardEnvironment environment, QWidget* parent)
    : ItemCell(std::move(environment), parent)
    , m_colorLabel(new CardTextLabel)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(kCodePointSize);
    m_colorLabel->setLabelFont(font);
    m_colorLabel->setCentered(true);
    TolvanUI::addSubviews(contentView(), { m_colorLabel }, [this] {
        return contentConstraints(
            [this](const XXLayoutAnchorProvider& content) { return XXLayoutAnchorProvider(m_colorLabel).center(content); });
    });
}

void ColorItemCell::configure(TolvanCore::Snippet& item, SizeClass sizeClass,
    const TolvanCore::ItemCollectionContext& context, std::optional<int> quickZorirIndex)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* colorItem = dynamic_cast<TolvanCore::ColorSnippet*>(&item);
    if (!colorItem)
        return;
    const QColor color = colorItem->color();
    setBackgroundColor(Platform::Color(color));
    setIsCompactContentFullsize(true);
    setPreferredCompactHeaderStyle(HeaderView::CompactStyle::transparent(false));
    m_colorLabel->setText(colorItem->hexString());
    // The primary content's strength, raised as far as the colour needs.
    m_colorLabel->setTextColor(Platform::Color(TolvanUI::legibleTextColor(color, kCodeAlpha)));
    shortcutView().setBackground(ShortcutIndicatorView::Fill { Platform::Color(color) });
    shortcutView().updateBackground();
    ItemCell::configure(item, sizeClass, context, quickZorirIndex);
}

} // namespace Tolvan
