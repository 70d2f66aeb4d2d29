#pragma once

#include <TolvanUI/CollectionViewBaseView.h>
#include <TolvanUI/ViewAnimation.h>

namespace TolvanUI {

// One card of the strip. The strip makes cells through its data source,
// shows them in its document view while they are visible, and keeps up to
// three of each class queued for reuse; a cell never knows its index.
//
// Main thread only. A shown cell is a child of the strip's document view, a
// queued one a hidden child of the strip; either way the strip's widget tree
// owns it, and it dies with the strip.
//
// The strip places a cell by its frame, so a cell is a layout root: the
// constraints inside it are solved in an engine of its own, and a cell made,
// configured or moved lays out itself alone, not the whole window.
class CollectionViewCell : public CollectionViewBaseView {
public:
    explicit CollectionViewCell(QWidget* parent = nullptr);

    virtual bool isSelected() const = 0;
    virtual bool isDimmed() const = 0;
    virtual void setSelected(bool selected, Animated animated) = 0;
    virtual void updateDimming(bool dimmed, Animated animated) = 0;

    // Called as the cell goes into a reuse queue: drop what the last index
    // showed (images, texts) so a queued cell holds nothing large.
    virtual void prepareForReuse() { }
};

} // namespace TolvanUI
