#pragma once

#include <TolvanApp/Cards/CardTextLabel.h>

#include <optional>

namespace Tolvan {

// A card label whose tool tip shows only where it tells the user something:
// always when it differs from the label's text, and when it is the text
// itself only while the label cuts it (its bounds hold less area than the
// text's fitting size). Decided again at every layout (each resize) and at
// every change of text or tool tip, so widening the panel or changing the
// size class turns it on and off.
//
// Main thread only; an ordinary child widget.
class AdaptiveTooltipTextField final : public CardTextLabel {
    Q_OBJECT
public:
    explicit AdaptiveTooltipTextField(QWidget* parent = nullptr);

    // The tool tip the owner asks for; none asks for none. What shows is
    // QWidget::toolTip().
    const std::optional<QString>& storedToolTip() const { return m_storedToolTip; }
    void setStoredToolTip(const std::optional<QString>& toolTip);

    void updateToolTip();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contentDidChange() override { updateToolTip(); }

private:
    std::optional<QString> m_storedToolTip;
};

} // namespace Tolvan
