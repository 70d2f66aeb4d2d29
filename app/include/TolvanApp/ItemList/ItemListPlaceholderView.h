#pragma once

#include <TolvanUI/LayerBackedView.h>

class QLabel;

namespace Tolvan {

// What the item list shows while it has no cards: one line of text in the
// tertiary content colour at 26 points, 17 points above the centre.
//
// Main thread only; the label is its child.
class ItemListPlaceholderView final : public TolvanUI::LayerBackedView {
public:
    static constexpr double kFontSize = 26;
    static constexpr int kRaise = 17;

    explicit ItemListPlaceholderView(const QString& text, QWidget* parent = nullptr);

    QString text() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_label;
};

} // namespace Tolvan
