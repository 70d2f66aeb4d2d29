#pragma once

#include <TolvanApp/Cards/ItemCellOverlayView.h>

#include <Platform/Color.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;

namespace Platform {
class UserDefaults;
}

namespace TolvanUI {
class StackView;
class SymbolView;
}

namespace Tolvan {

// The small badge in a card's bottom-right corner: the plain-text sign while
// the plain-text modifier is held, and the card's quick-zorir number while
// the quick-zorir modifier is held. Both modifiers are read from the settings
// at every call of updateVisibility, so a change in the settings shows at the
// next modifier change. Hidden while neither shows.
//
// Main thread only; an ordinary child widget, owned by its card. A settings
// value that cannot be read counts as its default.
class ItemCellShortcutIndicatorView final : public ItemCellOverlayView {
    Q_OBJECT
public:
    explicit ItemCellShortcutIndicatorView(std::shared_ptr<Platform::UserDefaults> defaults, QWidget* parent = nullptr);

    std::optional<int> quickZorirIndex() const { return m_quickZorirIndex; }
    void setQuickZorirIndex(std::optional<int> index) { m_quickZorirIndex = index; }
    const Platform::Color& textColor() const { return m_textColor; }
    void setTextColor(const Platform::Color& color) { m_textColor = color; }

    // Applies the text colour and the number to the two indicators. On a
    // fill of a colour of its own (a colour card's) the text colour's
    // strength is raised as far as that colour needs to read it.
    void updateContent();
    void setBackground(const Background& background) override;
    // Shows the indicators the held modifiers (stored modifier bits) ask for.
    void updateVisibility(std::uint64_t modifierFlags);

    TolvanUI::SymbolView& plainTextIndicator() const { return *m_plainTextIndicator; }
    QLabel& quickZorirIndicator() const { return *m_quickZorirIndicator; }

private:
    std::shared_ptr<Platform::UserDefaults> m_defaults;
    std::optional<int> m_quickZorirIndex;
    Platform::Color m_textColor;
    TolvanUI::SymbolView* m_plainTextIndicator;
    QLabel* m_quickZorirIndicator;
    TolvanUI::StackView* m_stackView;
};

} // namespace Tolvan
