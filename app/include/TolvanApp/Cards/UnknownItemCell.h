#pragma once

#include <TolvanApp/Cards/CardTextLabel.h>
#include <TolvanApp/Cards/ItemCell.h>

namespace TolvanUI {
class SymbolView;
}

namespace Tolvan {

// The card of an item the list cannot preview: a 48-point warning triangle
// and "Preview not available" on the shortcut indicator's line. Its content
// never changes; the base configuration fills header, indicator and layout.
//
// Main thread only; made and reused by the item list.
class UnknownItemCell final : public ItemCell {
    Q_OBJECT
public:
    static constexpr double kSymbolPointSize = 48;

    explicit UnknownItemCell(CardEnvironment environment = CardEnvironment::standard(), QWidget* parent = nullptr);

    TolvanUI::SymbolView& imageView() const { return *m_imageView; }
    CardTextLabel& textLabel() const { return *m_textLabel; }

private:
    TolvanUI::SymbolView* m_imageView;
    CardTextLabel* m_textLabel;
};

} // namespace Tolvan
