#pragma once

#include <TolvanUI/LayerBackedView.h>

#include <QColor>

#include <optional>

namespace Tolvan {

// What a tab's icon shows: the history's clock, or a pinboard's colour dot.
struct TabBarCellIconType {
    // Set for a pinboard; none for the history.
    std::optional<QColor> pinboardColor;

    static TabBarCellIconType history() { return {}; }
    static TabBarCellIconType pinboard(const QColor& color) { return { color }; }
    bool isHistory() const { return !pinboardColor; }
    bool operator==(const TabBarCellIconType&) const = default;
};

// The icon at the start of a tab: a 13-point dot in the pinboard's colour
// with a faint rim, or the history's clock symbol in the secondary content
// colour. Main thread only; owned by its tab.
class TabBarCellIcon final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    explicit TabBarCellIcon(TabBarCellIconType type, QWidget* parent = nullptr);

    TabBarCellIconType type() const { return m_type; }
    // Redraws and resizes for the new kind.
    void setType(TabBarCellIconType type);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TabBarCellIconType m_type;
};

} // namespace Tolvan
