// The quick-paste number on a card shows while its modifier key is held, on
// a real X server where a key let go in another program's window never
// reaches this one.

#include "../../tests/ItemActionTestSupport.h"
#include "../Recorder.h"

#include <TolvanApp/Cards/CardKinds.h>
#include <TolvanApp/Cards/ItemCell.h>

#include <TolvanCore/ItemCollectionContext.h>

#include <TolvanUI/ViewLayout.h>

#include <Platform/KeyEventsImpl.h>

#include <MainLoop.h>
#include <X11ServerCatchUp.h>

#include <QLabel>
#include <QWidget>

namespace Tolvan {
namespace {

using Platform::kWindowManagerDeadline;

class ShortcutIndicatorX11Test : public ItemActionTesting::ItemActionTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(X11Testing::waitForWindowManager()); }

    // The window manager gives `window` the keyboard, as the user's click would.
    static bool activate(QWidget& window)
    {
        X11Testing::runTool({ "xdotool", "windowactivate", QString::number(window.winId()) });
        return Platform::runMainLoopUntil([&] { return window.isActiveWindow(); }, kWindowManagerDeadline);
    }
};

// Ctrl held over the card, then another program's window takes the
// keyboard and Ctrl comes up there (the editor closed with Ctrl+W hands the
// keyboard on that way): back in the card's window, no key is held and no
// number shows.
TEST_F(ShortcutIndicatorX11Test, AKeyLetGoInAnotherProgramLeavesNoNumberBehind)
{
    withStore([&] {
        TolvanCore::TextSnippet* item = text(QStringLiteral("first"));
        item->addToList(history());
        QWidget window;
        window.resize(300, 300);
        ItemCell* card = makeCard(*item, CardEnvironment { &clock, &scheduler, defaults }, &window);
        card->setGeometry(20, 20, 240, 260);
        card->configure(*item, SizeClass::Regular, TolvanCore::ItemCollectionContext::history(history()), 1);
        window.show();
        ASSERT_TRUE(activate(window));
        const QLabel& number = card->shortcutView().quickZorirIndicator();

        ASSERT_TRUE(X11Testing::runTool({ "xdotool", "keydown", "ctrl" }));
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return TolvanUI::isVisible(number); }))
            << "Ctrl held shows the number";

        X11Testing::Recorder other(QStringLiteral("Recorder"));
        ASSERT_NE(other.window(), 0U);
        ASSERT_TRUE(other.activate());
        ASSERT_TRUE(Platform::runMainLoopUntil([&] { return !window.isActiveWindow(); }, kWindowManagerDeadline))
            << "the card's window heard the keyboard go";
        ASSERT_TRUE(X11Testing::runTool({ "xdotool", "keyup", "ctrl" }));
        Platform::KeyEventsImpl keyboard;
        ASSERT_TRUE(Platform::runMainLoopUntil([&] {
            const auto held = keyboard.heldModifiers();
            return held && !Platform::hasModifier(*held, Platform::KeyModifiers::Control);
        })) << "Ctrl came up while the other window had the keyboard";

        ASSERT_TRUE(activate(window));
        // Whatever the server sent us by now has been handled.
        Platform::catchUpWithTheXServer();
        EXPECT_FALSE(TolvanUI::isVisible(number));
        EXPECT_FALSE(TolvanUI::isVisible(card->shortcutView()));
    });
}

} // namespace
} // namespace Tolvan
