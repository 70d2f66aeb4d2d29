#pragma once

#include <TolvanApp/Cards/CardTextLabel.h>
#include <TolvanApp/Cards/ItemCell.h>

namespace Tolvan {

// The card of a colour item: the whole card in the colour, its "#RRGGBB"
// code in the middle in the fixed-pitch font at 17 points, dark on light
// colours and light on dark ones (the card's own appearance). In the compact
// size class the colour runs under a transparent header without separator.
//
// Main thread only; made and reused by the item list. An item of another
// kind leaves the card as it was.
class ColorItemCell final : public ItemCell {
    Q_OBJECT
public:
    static constexpr double kCodePointSize = 17;

    explicit ColorItemCell(CardEnvironment environment = CardEnvironment::standard(), QWidget* parent = nullptr);

    void configure(TolvanCore::Snippet& item, SizeClass sizeClass, const TolvanCore::ItemCollectionContext& context,
        std::optional<int> quickZorirIndex) override;

    CardTextLabel& colorLabel() const { return *m_colorLabel; }

private:
    CardTextLabel* m_colorLabel;
};

} // namespace Tolvan
