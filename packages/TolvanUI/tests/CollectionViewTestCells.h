#pragma once

#include <TolvanUI/CollectionView.h>

#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <QPaintEvent>

#include <vector>

namespace TolvanUITest {

// A card that shows the item it was configured for, and remembers its
// selected and dimmed states; counts the live ones.
class TestCell : public TolvanUI::CollectionViewCell {
public:
    static inline int liveCount = 0;

    TestCell() { ++liveCount; }
    ~TestCell() override { --liveCount; }

    int item { -1 };
    // The index the cell was configured or last reindexed for.
    int index { -1 };
    bool selected { false };
    bool dimmed { false };
    bool lastDimmingAnimated { false };
    int reuseCount { 0 };

    bool isSelected() const override { return selected; }
    bool isDimmed() const override { return dimmed; }
    void setSelected(bool value, TolvanUI::Animated) override
    {
        selected = value;
        update();
    }
    void updateDimming(bool value, TolvanUI::Animated animated) override
    {
        dimmed = value;
        lastDimmingAnimated = animated == TolvanUI::Animated::yes;
        update();
    }
    void prepareForReuse() override
    {
        item = -1;
        ++reuseCount;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colors = palette();
        QColor fill = colors.color(QPalette::Base);
        if (dimmed)
            fill = colors.color(QPalette::Window);
        painter.setPen(QPen(selected ? colors.color(QPalette::Highlight) : colors.color(QPalette::Mid), selected ? 4 : 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 10, 10);
        painter.setPen(colors.color(dimmed ? QPalette::PlaceholderText : QPalette::Text));
        QFont font = painter.font();
        font.setPixelSize(std::max(10, height() / 5));
        painter.setFont(font);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(item));
    }
};

// A second card class, so that reuse queues are told apart.
class OtherTestCell : public TestCell { };

// Serves `items` (any int per index), odd items from OtherTestCell when
// `twoClasses` is set; counts the cells it is asked for. With `reindexes` set
// it tells unchanged cells their new index instead of having them made again.
class TestDataSource : public TolvanUI::CollectionViewDataSource {
public:
    std::vector<int> items;
    bool twoClasses { false };
    bool reindexes { false };
    int cellRequests { 0 };

    bool reindexCell(TolvanUI::CollectionView&, TolvanUI::CollectionViewCell& cell, int index) override
    {
        if (!reindexes)
            return false;
        static_cast<TestCell&>(cell).index = index;
        return true;
    }

    TolvanUI::CollectionViewCell* cell(TolvanUI::CollectionView& view, int index) override
    {
        ++cellRequests;
        TestCell* cell = nullptr;
        if (twoClasses && items[static_cast<std::size_t>(index)] % 2 != 0)
            cell = view.dequeueReusableCell<OtherTestCell>([] { return new OtherTestCell; });
        else
            cell = view.dequeueReusableCell<TestCell>([] { return new TestCell; });
        cell->item = items[static_cast<std::size_t>(index)];
        cell->index = index;
        return cell;
    }
    int numberOfCells() const override { return static_cast<int>(items.size()); }

    static std::vector<int> range(int count)
    {
        std::vector<int> result;
        for (int i = 0; i < count; ++i)
            result.push_back(i);
        return result;
    }
};

// Runs one turn of a nested event loop, so widgets given to deleteLater
// outside any loop (as a test's body is) are deleted.
inline void deleteLaterWidgets()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

// The item each visible cell shows, by index.
inline std::map<int, int> shownItems(const TolvanUI::CollectionView& view)
{
    std::map<int, int> shown;
    for (const auto& [index, cell] : view.visibleCells())
        shown[index] = static_cast<const TestCell*>(cell)->item;
    return shown;
}

} // namespace TolvanUITest
