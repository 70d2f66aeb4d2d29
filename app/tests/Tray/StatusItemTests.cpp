/*
 * Checks the tray icon's images, copy animation, visibility, click and menu through a fake host.
 * The fixture starts the history manager, hands the host to a status item and runs the test body.
 * A test then posts a capture, pauses the manager, writes a setting or calls the host's callbacks,
 * and reads the result from the item or the host. Frames move only when the test advances the
 * scheduler, so each step of the animation can be looked at.
 */
#include "TrayTestSupport.h"

#include <TolvanApp/SettingsKeys.h>

#include <TolvanCore/PasteboardHistoryManager.h>

#include <Platform/NotificationCenter.h>

#include <gmock/gmock.h>

#include <map>

namespace Tolvan {
namespace {

using testing::ElementsAre;
using TrayTesting::FakeStatusItemHost;
using TrayTesting::TrayTest;

// Images by name only, each a distinct 1 × 1 colour.
class NamedImages final : public StatusImages {
public:
    explicit NamedImages(std::vector<QString> names)
        : m_names(std::move(names))
    {
    }
    // The dark flag is ignored, and a name that was not listed gives no image, which lets a test
    // leave out chosen ones.
    std::optional<QImage> image(const QString& name, bool) const override
    {
        const auto found = std::find(m_names.begin(), m_names.end(), name);
        if (found == m_names.end())
            return std::nullopt;
        QImage image(1, 1, QImage::Format_ARGB32);
        // The colour is the position plus one: the first name gets RGB value 1, the second 2.
        image.fill(QColor::fromRgb(static_cast<QRgb>(found - m_names.begin() + 1)));
        return image;
    }

private:
    std::vector<QString> m_names;
};

class StatusItemTest : public TrayTest {
protected:
    template<typename Body>
    void withItem(std::shared_ptr<const StatusImages> images, Body&& body)
    {
        withTray([&] {
            manager->start();
            auto fake = std::make_unique<FakeStatusItemHost>();
            // The item takes ownership of the host, so this pointer is good only while the item
            // lives, that is, inside the body.
            host = fake.get();
            item = std::make_unique<StatusItem>(std::move(fake), std::move(images), manager, provider, defaults,
                &scheduler);
            body();
            // The item goes before the manager stops, so this last stop is not shown on it.
            item.reset();
            manager->stop();
        });
    }

    void capture()
    {
        // Sends the notification with the manager as its sender, without putting anything in the
        // history.
        Platform::NotificationCenter::defaultCenter().post(
            TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification, manager.get());
    }

    // The image names shown at each frame step until the animation ends.
    std::vector<QString> playedFrames()
    {
        // Starts with the image showing now. A full run from "1" to "8" and back to "0" takes
        // eight steps and gives nine names. The limit of 20 steps makes an animation that never
        // ends fail the comparison instead of hanging the test.
        std::vector<QString> shown { item->imageName() };
        for (int step = 0; step < 20 && shown.back() != "0"; ++step) {
            scheduler.advance(Platform::Duration(StatusItem::kFrameInterval));
            shown.push_back(item->imageName());
        }
        return shown;
    }

    FakeStatusItemHost* host = nullptr;
    std::unique_ptr<StatusItem> item;
};

TEST_F(StatusItemTest, PausingShowsDisabledAndResumingTheStillImage)
{
    withItem(std::make_shared<DrawnStatusImages>(), [&] {
        EXPECT_EQ(item->imageName(), "0");
        manager->stop();
        EXPECT_EQ(item->imageName(), "disabled");
        EXPECT_FALSE(item->isEnabled());
        manager->start();
        EXPECT_EQ(item->imageName(), "0");
        EXPECT_FALSE(host->lastImage.isNull());
    });
}

TEST_F(StatusItemTest, CopyFramesPlayAFortyEighthApartAndEndOnTheStillImage)
{
    withItem(std::make_shared<DrawnStatusImages>(), [&] {
        // Counted before the capture, so that the check at the end shows the animation left no
        // timer behind.
        const std::size_t otherTimers = scheduler.activeTimerCount();
        capture();
        EXPECT_THAT(playedFrames(), ElementsAre("1", "2", "3", "4", "5", "6", "7", "8", "0"));

        // A second capture during the frames starts them over.
        capture();
        // Three intervals take the icon from "1" to "4", so the capture that follows comes in
        // mid-run and must go back to "1".
        scheduler.advance(Platform::Duration(StatusItem::kFrameInterval * 3));
        EXPECT_EQ(item->imageName(), "4");
        capture();
        EXPECT_THAT(playedFrames(), ElementsAre("1", "2", "3", "4", "5", "6", "7", "8", "0"));
        EXPECT_EQ(scheduler.activeTimerCount(), otherTimers);
    });
}

TEST_F(StatusItemTest, PausingDuringTheFramesEndsThemOnDisabled)
{
    withItem(std::make_shared<DrawnStatusImages>(), [&] {
        capture();
        manager->stop();
        // Pausing does not cut the animation short: the current frame stays, and the disabled
        // image comes after the last one.
        EXPECT_EQ(item->imageName(), "1");
        scheduler.advance(Platform::Duration(1));
        EXPECT_EQ(item->imageName(), "disabled");
    });
}

TEST_F(StatusItemTest, MissingImagesLeaveTheIconBlankAndPlayNoFrames)
{
    // Only the disabled image exists, so the still image has nothing to draw. The name still reads
    // "0" while the host's image is null, and a capture must start no timer for frames that are
    // missing.
    withItem(std::make_shared<NamedImages>(std::vector<QString> { "disabled" }), [&] {
        EXPECT_TRUE(host->lastImage.isNull());
        const std::size_t otherTimers = scheduler.activeTimerCount();
        capture();
        EXPECT_EQ(item->imageName(), "0");
        EXPECT_EQ(scheduler.activeTimerCount(), otherTimers);
    });
}

TEST_F(StatusItemTest, VisibilitySettingHidesAndShowsAtOnce)
{
    withItem(std::make_shared<DrawnStatusImages>(), [&] {
        EXPECT_TRUE(host->isVisible());
        Settings::write(*defaults, Settings::showMenuBarIcon(), false);
        // Checked with no drain or advance after the write, so the setting has to take effect
        // within it.
        EXPECT_FALSE(host->isVisible());
        EXPECT_FALSE(item->isVisible());
        Settings::write(*defaults, Settings::showMenuBarIcon(), true);
        EXPECT_TRUE(host->isVisible());
    });
}

TEST_F(StatusItemTest, LeftClickTogglesAndTheMenuIsBuiltForEachOpening)
{
    withItem(std::make_shared<DrawnStatusImages>(), [&] {
        int clicks = 0;
        item->onClick = [&] { ++clicks; };
        host->onLeftClick();
        EXPECT_EQ(clicks, 1);

        // The host keeps the item's own menu. That same object is refilled when it is about to
        // show, so the pointer stays valid while the entries follow the manager's state.
        ASSERT_EQ(host->menu, &item->menu());
        manager->stop();
        emit host->menu->aboutToShow();
        EXPECT_NE(TrayTesting::itemTitled(*host->menu, "Resume Tolvan"), nullptr);
        manager->start();
        emit host->menu->aboutToShow();
        EXPECT_NE(TrayTesting::itemTitled(*host->menu, "Pause Tolvan"), nullptr);
        EXPECT_EQ(TrayTesting::itemTitled(*host->menu, "Resume Tolvan"), nullptr);
        EXPECT_EQ(clicks, 1);
    });
}

TEST_F(StatusItemTest, IconTakesTheFormThatStandsOutOnTheTrayBehindIt)
{
    // A second set of images, used to work out the expected pictures; equality compares their
    // contents, not the objects.
    const DrawnStatusImages drawn;
    withItem(std::make_shared<DrawnStatusImages>(), [&] {
        // The desktop is light in this test; a dark panel still gets the
        // light glyph, told as soon as the host sees it.
        host->backgroundDark = true;
        host->onBackgroundChange();
        EXPECT_EQ(host->lastImage, *drawn.image("0", true));
        capture();
        EXPECT_EQ(host->lastImage, *drawn.image("1", true)) << "the frames too";
        // Lets the frames run out, so that the still image is showing again when the background
        // changes.
        scheduler.advance(Platform::Duration(1));

        host->backgroundDark = false;
        host->onBackgroundChange();
        EXPECT_EQ(host->lastImage, *drawn.image("0", false));
    });
}

TEST(DrawnStatusImagesTest, HasTheStillImagesAndEightFramesInBothForms)
{
    DrawnStatusImages images;
    for (bool dark : { false, true }) {
        for (const char* name : { "0", "disabled", "1", "8" }) {
            const std::optional<QImage> image = images.image(QString::fromLatin1(name), dark);
            ASSERT_TRUE(image) << name;
            // Measured in device-independent units, so the number of pixels may differ with the
            // scale.
            EXPECT_EQ(image->deviceIndependentSize(), QSizeF(22, 22)) << name;
        }
        // Nine is one past the last frame, and "0x" makes sure a name is matched whole, not by its
        // leading digit.
        EXPECT_FALSE(images.image("9", dark));
        EXPECT_FALSE(images.image("0x", dark));
    }
    // Light panels get a dark glyph, dark panels a light one.
    const QImage light = *images.image("0", false);
    const QImage dark = *images.image("0", true);
    EXPECT_NE(light, dark);
    // Neighbouring frames must differ, or the animation would not be seen to move.
    EXPECT_NE(*images.image("1", false), *images.image("2", false));
}

} // namespace
} // namespace Tolvan
