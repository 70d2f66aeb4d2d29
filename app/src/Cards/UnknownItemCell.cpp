#include <TolvanApp/Cards/UnknownItemCell.h>

// ItemCell's inline accessors need the ring's full type.
#include <TolvanApp/Cards/ItemCellSelectionView.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanUI/DirectionalEdgeInsets.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/SymbolView.h>
#include <TolvanUI/ViewLayout.h>

namespace Tolvan {

using TolvanUI::XXLayoutAnchorProvider;

UnknownItemCell::UnknownItemCell(CardEnvironment environment, QWidget* parent)
    : ItemCell(std::move(environment), parent)
    , m_imageView(new TolvanUI::SymbolView(
          QStringLiteral("exclamationmark.triangle"), kSymbolPointSize, TolvanUI::Palette::secondaryContent()))
    , m_textLabel(new CardTextLabel)
{
    m_textLabel->setTextColor(TolvanUI::Palette::secondaryContent());
    m_textLabel->setCentered(true);
    m_textLabel->setLabelFont(TolvanUI::Fonts::callout());
    m_textLabel->setText(Localized::General::previewNotAvailable());
    TolvanUI::addSubviews(contentView(), { m_imageView, m_textLabel }, [this] {
        return contentConstraints([this](const XXLayoutAnchorProvider& content) {
            const XXLayoutAnchorProvider text(m_textLabel);
            return TolvanUI::LayoutBuilder::buildBlock(
                XXLayoutAnchorProvider(m_imageView).pinEdges(content, TolvanUI::DirectionalEdgeInsets { 10, 12, 35, 12 }),
                text.pinHorizontalEdges(content, 0),
                text.centerYAnchor().equalTo(XXLayoutAnchorProvider(&shortcutView()).centerYAnchor()));
        });
    });
}

} // namespace Tolvan
