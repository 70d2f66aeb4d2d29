// Lays out the fixture cards in each of the four size classes, in the light
// and the dark appearance, and writes each as a PNG into
// $TOLVAN_SCREENSHOT_DIR (or a temporary folder) for a person to look at.

#include "../../tests/ItemActionTestSupport.h"

#include <TolvanApp/Cards/CardKinds.h>
#include <TolvanApp/Cards/ItemCell.h>
#include <TolvanApp/Cards/PreviewImageCache.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanCore/ItemCollectionContext.h>

#include <TolvanShortcut/ModifierFlags.h>
#include <TolvanUI/Palette.h>

#include <Platform/AppearancePalette.h>
#include <Platform/Event.h>
#include <Platform/LocalEventMonitors.h>

#include <Cards/CardFixtures.h>

#include <MainLoop.h>
#include <ManualQueue.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWindow>

namespace Tolvan::CardTesting {
namespace {

constexpr int kColumns = 5;
constexpr int kSpacing = 20;
constexpr int kCardWidth = 220;

// A card height inside each size class.
int cardHeight(SizeClass sizeClass)
{
    switch (sizeClass) {
    case SizeClass::Large: return 300;
    case SizeClass::Regular: return 260;
    case SizeClass::Small: return 220;
    case SizeClass::Compact: return 150;
    }
    return 260;
}

QString screenshotFolder(const QTemporaryDir& temporary)
{
    const QString folder = qEnvironmentVariableIsSet("TOLVAN_SCREENSHOT_DIR") ? qEnvironmentVariable("TOLVAN_SCREENSHOT_DIR")
                                                                               : temporary.path();
    QDir().mkpath(folder);
    return folder;
}

// The pictures of the cards decode on queues the test drains, so that every
// one asked for is on its card before the picture of them is taken.
class CardGalleryX11Test : public ItemActionTesting::ItemActionTest {
protected:
    void decodeEveryPicture()
    {
        decodeQueue->drain();
        mainQueue.drain();
        Platform::drainMainQueue();
    }

    std::shared_ptr<Platform::ManualQueue> decodeQueue = std::make_shared<Platform::ManualQueue>("decode");
    Platform::ManualQueue mainQueue { "main" };
    std::shared_ptr<PreviewImageCache> cache = std::make_shared<PreviewImageCache>(decodeQueue, mainQueue);
};

TEST_F(CardGalleryX11Test, FixtureCardsAreWrittenInEverySizeClassLightAndDark)
{
    QTemporaryDir temporary;
    const QString folder = screenshotFolder(temporary);
    withStore([&] {
        TolvanDI::DI::mock(previewImageCache, [this] { return cache; });
        const std::vector<FixtureItem> fixtures
            = makeFixtureItems(view(), history(), Platform::toTimestamp(clock.now()));
        ASSERT_GE(fixtures.size(), 17u) << "a kind's factory refused its fixture";
        const CardEnvironment environment { &clock, &scheduler, defaults };
        auto previewsOff = std::make_shared<Platform::UserDefaultsImpl>();
        registerDefaults(*previewsOff);
        Settings::write(*previewsOff, Settings::linkPreviews(), false);
        const CardEnvironment previewsOffEnvironment { &clock, &scheduler, previewsOff };
        const TolvanCore::ItemCollectionContext context = TolvanCore::ItemCollectionContext::history(history());

        for (const bool dark : { false, true }) {
            const Platform::Appearance appearance(dark ? Platform::AppearanceName::DarkAqua : Platform::AppearanceName::Aqua);
            QApplication::setPalette(Platform::paletteFor(appearance));
            for (const SizeClass sizeClass : { SizeClass::Large, SizeClass::Regular, SizeClass::Small, SizeClass::Compact }) {
                const int height = cardHeight(sizeClass);
                const int rows = (static_cast<int>(fixtures.size()) + kColumns - 1) / kColumns;
                QWidget window;
                window.setWindowTitle(QStringLiteral("Tolvan cards"));
                window.setAutoFillBackground(true);
                window.resize(kColumns * (kCardWidth + kSpacing) + kSpacing, rows * (height + kSpacing) + kSpacing);
                std::vector<ItemCell*> cards;
                for (std::size_t index = 0; index < fixtures.size(); ++index) {
                    const FixtureItem& fixture = fixtures[index];
                    ItemCell* card = makeCard(
                        *fixture.item, fixture.linkPreviewsOff ? previewsOffEnvironment : environment, &window);
                    const int column = static_cast<int>(index) % kColumns;
                    const int row = static_cast<int>(index) / kColumns;
                    card->setGeometry(kSpacing + column * (kCardWidth + kSpacing), kSpacing + row * (height + kSpacing),
                        kCardWidth, height);
                    const std::optional<int> number = index < 9 ? std::optional<int>(static_cast<int>(index) + 1)
                                                                : std::nullopt;
                    card->configure(*fixture.item, sizeClass, context, number);
                    card->updateDimming(fixture.dimmed);
                    card->setSelected(fixture.selected || fixture.dimmed, TolvanUI::Animated::no);
                    cards.push_back(card);
                }
                window.show();
                ASSERT_TRUE(Platform::runMainLoopUntil(
                    [&] { return window.isActiveWindow(); }, Platform::kWindowManagerDeadline));
                // In the regular class the user holds Shift and Ctrl, so the
                // shortcut indicators show: the plain-text sign, and the
                // number on the first nine cards. Pressed once the window
                // has the keyboard, since the cards forget keys held when
                // the keyboard moves.
                Platform::Event flags;
                flags.type = Platform::EventType::FlagsChanged;
                flags.modifierFlags = sizeClass == SizeClass::Regular
                    ? TolvanShortcut::ModifierFlags::kShift | TolvanShortcut::ModifierFlags::kCommand
                    : 0;
                Platform::LocalEventMonitors::shared().dispatch(flags);
                decodeEveryPicture();

                const QImage shot = window.grab().toImage();
                const QString name = QStringLiteral("cards-%1-%2.png")
                                         .arg(description(sizeClass), dark ? QStringLiteral("dark") : QStringLiteral("light"));
                ASSERT_TRUE(shot.save(QDir(folder).filePath(name))) << name.toStdString();

                // The selected card's ring shows in the accent colour just
                // beyond its leading edge, halfway down.
                for (std::size_t index = 0; index < fixtures.size(); ++index) {
                    if (!fixtures[index].selected)
                        continue;
                    const QRect frame = cards[index]->geometry();
                    const QColor ring = shot.pixelColor(frame.left() - 2, frame.center().y());
                    const QColor accent = TolvanUI::Palette::accent().resolved(&window);
                    EXPECT_NEAR(ring.red(), accent.red(), 8) << name.toStdString();
                    EXPECT_NEAR(ring.green(), accent.green(), 8) << name.toStdString();
                    EXPECT_NEAR(ring.blue(), accent.blue(), 8) << name.toStdString();
                }
            }
        }
    });
}

} // namespace
} // namespace Tolvan::CardTesting
