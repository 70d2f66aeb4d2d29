#pragma once

#include <Platform/LayoutEngine.h>

#include <QLayout>
#include <QList>

#include <vector>

namespace Platform {

// The Qt side of the window's layout engine for one host widget: Qt asks it
// for the host's size hint and minimum size, which the engine measures, and
// hands it the host's rectangle, for which the engine solves the whole window
// and sets the frames of the constraint-driven widgets.
//
// Main thread only; owned by its host widget like any QLayout. Children are
// placed by constraints, not by items: widgets added through QLayout's own
// calls are kept but never placed.
class AnchorLayout final : public QLayout {
    Q_OBJECT
public:
    explicit AnchorLayout(QWidget& host);
    ~AnchorLayout() override;

    // The host's anchor layout, installed when it has none. Null when the
    // host already has a layout of another kind.
    static AnchorLayout* ensure(QWidget& host);
    // The anchor layouts whose hosts share the engine of `root` (a window or
    // layout root), in the order they were made.
    static std::vector<AnchorLayout*> layoutsIn(const QWidget& root);

    // Solves for `hostRect` (host coordinates) and returns the frames without
    // applying them, for animating towards them.
    std::vector<LayoutFrame> framesFor(const QRect& hostRect);
    // Solves for the host's current rectangle and applies the frames now.
    void layoutNow();

    // QLayout
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;
    Qt::Orientations expandingDirections() const override;

private:
    QWidget& host() const;
    LayoutEngine& engine() const;

    QList<QLayoutItem*> m_items;
    mutable std::optional<QSize> m_sizeHint;
    mutable std::optional<QSize> m_minimumSize;
    bool m_invalidating { false };
};

} // namespace Platform
