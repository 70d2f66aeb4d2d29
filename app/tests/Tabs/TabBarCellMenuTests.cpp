/*
 * Builds a tab's context menu directly from a list and the model and checks which items it offers,
 * what triggering them does to the model, and how its row of colour swatches looks and reacts. The
 * menu takes a callback for questions; the tests pass one that notes the title, which tells a
 * deletion done at once from one that waits for an answer. Where a result comes through the main
 * queue, the queue is drained before the result is read. One case opens the menu by a posted event
 * instead, and the last one tests a swatch cell by itself.
 */
#include <TolvanApp/Tabs/ColorPicker.h>
#include <TolvanApp/Tabs/TabBarCellMenu.h>

#include <TolvanCore/ConfirmationInfo.h>
#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/PasteboardHistory.h>

#include <TolvanUI/MenuBuilder.h>

#include "TabTestSupport.h"

#include <gmock/gmock.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidgetAction>
#include <QEnterEvent>
#include <QTest>

namespace Tolvan {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Menus made by menuFor report into asked, so its size is the number of questions put. The
// callback notes a question without confirming it, so whatever needs consent must still be there
// afterwards.
class TabBarCellMenuTest : public TabTesting::TabStripTest {
protected:
    // The titles of the menu's items; "-" for a separator, "[colours]" for the row.
    static std::vector<QString> titles(const QMenu& menu)
    {
        std::vector<QString> shown;
        for (QAction* item : menu.actions()) {
            // The separator and the colour row are told apart first, since both are QActions too
            // and would otherwise be listed by a title.
            if (item->isSeparator())
                shown.push_back("-");
            else if (qobject_cast<QWidgetAction*>(item))
                shown.push_back("[colours]");
            else
                shown.push_back(TolvanUI::menuItemTitle(*item));
        }
        return shown;
    }

    // Finds an item by the title shown to the user, so "Delete" and "Delete..." are different
    // items. ADD_FAILURE is used because the ASSERT macros return void and cannot stand in a
    // function that returns a value.
    static QAction* item(const QMenu& menu, const QString& title)
    {
        for (QAction* candidate : menu.actions()) {
            if (TolvanUI::menuItemTitle(*candidate) == title)
                return candidate;
        }
        ADD_FAILURE() << "no item " << title.toStdString();
        return nullptr;
    }

    // The callback captures the fixture, so the menu must not outlive the test. The caller owns
    // the menu.
    std::unique_ptr<TabBarCellMenu> menuFor(TolvanCore::SnippetList& list)
    {
        return std::make_unique<TabBarCellMenu>(
            list, model, [this](const TolvanCore::ConfirmationInfo& info) { asked.push_back(info.title); });
    }

    // The index counts the history at 0, so board(1) is the first pinboard. A list of another type
    // makes the cast throw std::bad_cast.
    TolvanCore::Pinboard& board(std::size_t index) { return dynamic_cast<TolvanCore::Pinboard&>(*lists[index]); }

    // Returns void because ASSERT_NE needs it. A failure there leaves this helper, not the calling
    // test.
    void addItemTo(TolvanCore::SnippetList& list)
    {
        ASSERT_NE(model->itemRepository().createTextItem("kept", list), nullptr);
        Platform::drainMainQueue();
    }

    std::vector<QString> asked;
};

TEST_F(TabBarCellMenuTest, HistoryOffersEraseOnlyWhileItHoldsItems)
{
    withStrip(0, [&] {
        EXPECT_THAT(titles(*menuFor(history())), ElementsAre("Rename"));
        addItemTo(history());
        // A second menu is built because the first one was made while the history was empty.
        auto menu = menuFor(history());
        EXPECT_THAT(titles(*menu), ElementsAre("Rename", "Erase History..."));
        item(*menu, "Erase History...")->trigger();
        Platform::drainMainQueue();
        EXPECT_EQ(asked.size(), 1u);
    });
}

TEST_F(TabBarCellMenuTest, EmptyPinboardIsDeletedAtOnce)
{
    withStrip(1, [&] {
        auto menu = menuFor(board(1));
        EXPECT_THAT(titles(*menu), ElementsAre("Rename", "Delete", "-", "[colours]"));
        item(*menu, "Delete")->trigger();
        Platform::drainMainQueue();
        EXPECT_TRUE(asked.empty());
        // The history is what remains of the two lists.
        EXPECT_EQ(model->lists()->numberOfElements(), 1);
    });
}

TEST_F(TabBarCellMenuTest, PinboardWithItemsAsksBeforeDeleting)
{
    withStrip(1, [&] {
        addItemTo(board(1));
        auto menu = menuFor(board(1));
        EXPECT_THAT(titles(*menu), ElementsAre("Rename", "Delete...", "-", "[colours]"));
        item(*menu, "Delete...")->trigger();
        Platform::drainMainQueue();
        EXPECT_EQ(asked.size(), 1u);
        // The question was noted but not confirmed, so the history and the pinboard are both still
        // there.
        EXPECT_EQ(model->lists()->numberOfElements(), 2);
    });
}

// The menu as a user opens it, by a right click on the tab, and Delete...
// chosen there with the keyboard: the question, a modal window with an event
// loop of its own, comes once the menu, which goes when it closes, is gone.
TEST_F(TabBarCellMenuTest, DeleteFromTheShownMenuAsksOnceTheMenuHasGone)
{
    withStrip(1, [&] {
        addItemTo(board(1));
        TabBarCell* tab = strip->tabAt(1);
        ASSERT_NE(tab, nullptr);
        // Turns null by itself when the menu is destroyed, which is how the callback below can
        // tell whether the menu has gone.
        QPointer<QMenu> shown;
        bool menuGoneFirst = false;
        tab->menuProvider = [&]() -> QMenu* {
            shown = new TabBarCellMenu(board(1), model, [&](const TolvanCore::ConfirmationInfo& info) {
                menuGoneFirst = shown.isNull();
                // Stands in for the modal question. The main queue is drained inside this nested
                // loop, so work still queued for the closed menu would run while the question is
                // open.
                QEventLoop modal;
                QTimer::singleShot(0, &modal, [&modal] {
                    Platform::drainMainQueue();
                    modal.quit();
                });
                modal.exec();
                // Noted after the nested loop ends, because the wait at the end of the test stops
                // as soon as asked has an entry.
                asked.push_back(info.title);
            });
            return shown;
        };
        // The menu turns a loop of its own until it closes; the choice is
        // made from inside it, once it shows.
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, [&] {
            // Until the menu is the active popup, the timer just tries again a millisecond later.
            if (!shown || QApplication::activePopupWidget() != shown)
                return;
            // Stopped before the choice is made, or a later tick could choose a second time.
            chooser.stop();
            shown->setActiveAction(item(*shown, "Delete..."));
            // Posted, not sent, so that the menu's own loop handles the keys after this slot has
            // returned. The event queue takes ownership of both events.
            QCoreApplication::postEvent(shown, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            QCoreApplication::postEvent(shown, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
        });
        chooser.start(1);
        const QPoint centre = tab->rect().center();
        QCoreApplication::postEvent(
            tab, new QContextMenuEvent(QContextMenuEvent::Mouse, centre, tab->mapToGlobal(centre)));
        ASSERT_TRUE(Platform::runEventLoopUntil([&] { return !asked.empty(); }));
        EXPECT_TRUE(menuGoneFirst);
        EXPECT_EQ(asked.size(), 1u);
    });
}

TEST_F(TabBarCellMenuTest, RenameAsksTheTabToStartEditing)
{
    withStrip(1, [&] {
        std::vector<TolvanCore::SnippetList*> requested;
        Platform::AnyCancellable watching
            = model->beginEditingListSubject.publisher().sink([&](auto* list) { requested.push_back(list); });
        // There is no drain before the check, so the request has to arrive during trigger()
        // itself.
        item(*menuFor(board(1)), "Rename")->trigger();
        EXPECT_THAT(requested, ElementsAre(lists[1]));
    });
}

TEST_F(TabBarCellMenuTest, TheSwatchOfThePinboardsColourIsSelected)
{
    withStrip(1, [&] {
        const std::vector<QColor>& palette = TolvanCore::Pinboard::palette();
        ASSERT_GE(palette.size(), 3u);
        model->updatePinboard(palette[2], board(1));
        auto menu = menuFor(board(1));
        ASSERT_NE(menu->colorPicker(), nullptr);
        std::vector<bool> selected;
        for (ColorPickerCell* cell : menu->colorPicker()->cells())
            selected.push_back(cell->isSelected());
        // Comparing whole vectors checks the number of swatches as well as the selection: one per
        // palette colour, with just the third selected.
        std::vector<bool> expected(palette.size(), false);
        expected[2] = true;
        EXPECT_EQ(selected, expected);

        // With a colour that matches no swatch, none may be selected.
        model->updatePinboard(QColor(1, 2, 3), board(1));
        menu = menuFor(board(1));
        for (ColorPickerCell* cell : menu->colorPicker()->cells())
            EXPECT_FALSE(cell->isSelected());
    });
}

TEST_F(TabBarCellMenuTest, PickingASwatchRecoloursAndClosesTheMenu)
{
    withStrip(1, [&] {
        const std::vector<QColor>& palette = TolvanCore::Pinboard::palette();
        model->updatePinboard(palette[0], board(1));
        // The first round goes from colour 0 to 3; the second picks 3 while it is already set,
        // which must still close the menu but leave no change to save.
        for (std::size_t pick : { std::size_t { 3 }, std::size_t { 3 } }) {
            auto menu = menuFor(board(1));
            menu->popup(QPoint(100, 100));
            ColorPicker& picker = *menu->colorPicker();
            ColorPickerCell* cell = picker.cells()[pick];
            // The click goes to the picker at the cell's centre, in the picker's coordinates, so
            // the picker has to work out which swatch was hit.
            QTest::mouseClick(&picker, Qt::LeftButton, {}, cell->geometry().center());
            Platform::drainMainQueue();
            EXPECT_EQ(board(1).color(), palette[pick]);
            EXPECT_FALSE(menu->isVisible());
            EXPECT_TRUE(cell->isSelected());
        }
        // The second pick of the same colour stored nothing new.
        EXPECT_FALSE(view().hasChanges());
    });
}

// The menu's own background, whatever colour the style paints it, shows
// outside each round swatch: no square of another colour behind it.
TEST_F(TabBarCellMenuTest, TheMenusBackgroundShowsAroundEachRoundSwatch)
{
    withStrip(1, [&] {
        model->updatePinboard(TolvanCore::Pinboard::palette()[1], board(1));
        auto menu = menuFor(board(1));
        menu->popup(QPoint(100, 100));
        ColorPicker& picker = *menu->colorPicker();
        QWidget& window = *picker.window();
        const QImage drawn = window.grab().toImage();
        // Cell geometry is relative to the picker, while the picture covers the whole menu window;
        // the origin converts one to the other.
        const QPoint origin = picker.mapTo(&window, QPoint(0, 0));
        // Read from the picture three pixels inside the picker's left edge, so the test depends on
        // no particular style colour.
        const QColor background = drawn.pixelColor(origin + QPoint(3, picker.height() / 2));
        for (ColorPickerCell* cell : picker.cells()) {
            const QRect square = cell->geometry().translated(origin);
            // Each corner is moved one pixel inwards. QRect's right and bottom are the last pixels
            // inside, so a square 20 wide at 0 has its right edge at 19 and is read at 18.
            for (const QPoint& corner : { square.topLeft() + QPoint(1, 1), square.topRight() + QPoint(-1, 1),
                     square.bottomLeft() + QPoint(1, -1), square.bottomRight() + QPoint(-1, -1) })
                EXPECT_EQ(drawn.pixelColor(corner), background)
                    << cell->color().name().toStdString() << " at " << corner.x() << "," << corner.y();
            EXPECT_EQ(drawn.pixelColor(square.center()), cell->color()) << "the dot";
        }
        menu->close();
    });
}

TEST(ColorPickerCellTest, RingShowsWhileHoveredOrSelected)
{
    // The events are sent directly, so no window or real pointer is needed. Leaving takes the ring
    // away at first, but once the cell is selected the same enter and leave must keep it.
    ColorPickerCell cell(Qt::red);
    EXPECT_FALSE(cell.showsRing());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&cell, &enter);
    EXPECT_TRUE(cell.showsRing());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&cell, &leave);
    EXPECT_FALSE(cell.showsRing());
    cell.setSelected(true);
    QApplication::sendEvent(&cell, &enter);
    QApplication::sendEvent(&cell, &leave);
    EXPECT_TRUE(cell.showsRing());
}

} // namespace
} // namespace Tolvan
