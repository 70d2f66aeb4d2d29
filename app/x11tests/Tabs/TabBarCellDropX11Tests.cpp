#include <TolvanApp/Tabs/TabBarCell.h>

#include <TolvanCore/PasteboardType.h>

#include <gmock/gmock.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace Tolvan {
namespace {

using testing::ElementsAre;

// Runs `body` while a real drag begun in this process is under way (the X
// server's drag loop), then ends the drag. False when no drag loop ran.
bool duringOwnDrag(QMimeData* data, const std::function<void()>& body)
{
    QObject source;
    auto* drag = new QDrag(&source);
    drag->setMimeData(data);
    bool ran = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ran = true;
        body();
        QDrag::cancel();
    });
    timer.start(0);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    return ran;
}

class TabBarCellDropTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 80);
        tab = new TabBarCell("Work", TabBarCellIconType::pinboard(Qt::blue), &window);
        tab->setGeometry(10, 10, 120, 36);
        tab->onPerformDragOperation = [this](const QStringList& identifiers) { drops.push_back(identifiers); };
        window.show();
    }

    // Enters and drops at the tab; answers whether each was accepted.
    std::pair<bool, bool> enterAndDrop(QMimeData* data)
    {
        std::pair<bool, bool> accepted { false, false };
        const bool ran = duringOwnDrag(data, [&] {
            QDragEnterEvent enter(QPoint(20, 18), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
            QApplication::sendEvent(tab, &enter);
            accepted.first = enter.isAccepted() && tab->isDragDestination();
            QDropEvent drop(QPointF(20, 18), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
            QApplication::sendEvent(tab, &drop);
            accepted.second = drop.isAccepted();
        });
        EXPECT_TRUE(ran) << "no drag loop ran";
        return accepted;
    }

    static QMimeData* itemData(const QByteArray& payload)
    {
        auto* data = new QMimeData;
        data->setData(TolvanCore::PasteboardType::itemID(), payload);
        return data;
    }

    QWidget window;
    TabBarCell* tab = nullptr;
    std::vector<QStringList> drops;
};

TEST_F(TabBarCellDropTest, TakesItemsDraggedWithinThisProcess)
{
    const auto [entered, dropped]
        = enterAndDrop(itemData("x-tolvan://store/TextSnippet/p1\nx-tolvan://store/TextSnippet/p2\n"));
    EXPECT_TRUE(entered);
    EXPECT_TRUE(dropped);
    EXPECT_FALSE(tab->isDragDestination());
    EXPECT_THAT(drops,
        ElementsAre(QStringList { "x-tolvan://store/TextSnippet/p1", "x-tolvan://store/TextSnippet/p2" }));
}

TEST_F(TabBarCellDropTest, RefusesAnOwnDragWhosePayloadIsNotItemIdentifiers)
{
    const auto [entered, dropped] = enterAndDrop(itemData("x-tolvan://store/TextSnippet/p1\n\nrm -rf\n"));
    EXPECT_TRUE(entered);
    EXPECT_FALSE(dropped);
    EXPECT_FALSE(tab->isDragDestination());
    EXPECT_TRUE(drops.empty());
}

} // namespace
} // namespace Tolvan
