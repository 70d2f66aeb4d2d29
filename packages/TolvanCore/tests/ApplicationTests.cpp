#include <TolvanCore/Application.h>
#include <TolvanCore/ColorPacking.h>
#include <TolvanCore/ImageProcessing.h>

#include "ModelTestSupport.h"

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObjectModel.h>

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

using ModelTesting::solidImage;

class ApplicationTest : public ModelTesting::ModelTest {};

TEST_F(ApplicationTest, AListedApplicationGetsItsTableColourWhateverItsIcon)
{
    QImage icon = solidImage(64, 64, Qt::red);
    auto application = Application::findOrCreate("com.figma.Desktop", "Figma", icon, context());
    ASSERT_TRUE(application);
    ASSERT_NE(*application, nullptr);
    EXPECT_EQ((*application)->color(), QColor(0x18, 0xA0, 0xFB));
    EXPECT_EQ((*application)->integerValue("color"), qint64 { 0xFF18A0FB });
    EXPECT_EQ((*application)->name(), "Figma");
    // The caller's image gets the 128-point display size.
    EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(128, 128));
}

TEST_F(ApplicationTest, AnUnlistedApplicationTakesItsIconsDominantColour)
{
    QImage icon = solidImage(32, 32, Qt::red);
    auto application = Application::findOrCreate("org.example.Red", "Red", icon, context());
    ASSERT_TRUE(application && *application);
    const QColor colour = (*application)->color();
    EXPECT_EQ(colour, colorFromArgbValue(argbValue(*dominantColor(icon))));
    EXPECT_GT(colour.red(), 200);
    EXPECT_LT(colour.green(), 50);
    EXPECT_NE(colour, TolvanCore::platformGrayColor());
}

TEST_F(ApplicationTest, TheSameIconLeavesTheRecordUnchanged)
{
    QImage icon = solidImage(32, 32, Qt::blue);
    auto first = Application::findOrCreate("org.example.App", "App", icon, context());
    ASSERT_TRUE(first && *first);
    save();
    QImage again = solidImage(32, 32, Qt::blue);
    auto second = Application::findOrCreate("org.example.App", "Renamed", again, context());
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(countOf<Application>(), 1u);
}

TEST_F(ApplicationTest, AChangedIconReplacesIconAndColourButKeepsTheName)
{
    QImage icon = solidImage(32, 32, Qt::blue);
    auto first = Application::findOrCreate("org.example.App", "App", icon, context());
    ASSERT_TRUE(first && *first);
    save();
    QImage green = solidImage(32, 32, Qt::green);
    auto second = Application::findOrCreate("org.example.App", "Renamed", green, context());
    ASSERT_TRUE(second && *second == *first);
    EXPECT_EQ((*first)->name(), "App");
    EXPECT_EQ((*first)->icon().pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ((*first)->color(), colorFromArgbValue(argbValue(*dominantColor(green))));
    EXPECT_GT((*first)->color().green(), 200);
}

TEST_F(ApplicationTest, ARunningApplicationWithoutANameCreatesNothing)
{
    Platform::RunningApplication running { .bundleIdentifier = "org.example.App", .localizedName = {},
        .icon = solidImage(8, 8, Qt::red), .pid = std::nullopt, .windowClassName = {} };
    auto application = Application::findOrCreate(running, context());
    ASSERT_TRUE(application);
    EXPECT_EQ(*application, nullptr);
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(ApplicationTest, IconBytesThatAreNoImageReadAsAnEmptyImage)
{
    QImage icon = solidImage(8, 8, Qt::red);
    Application* application = Application::create("org.example.App", "App", icon, context());
    application->setValue("icon", QByteArray("not an image"));
    EXPECT_TRUE(application->icon().isNull());
    application->setValue("color", Platform::Value());
    EXPECT_EQ(application->color(), QColor(Qt::black));
}

// A store whose Application entity lacks the bundle identifier: every
// look-up by it fails, as a damaged store would.
TEST(ApplicationStoreErrorTest, AFailedFindCreatesNothing)
{
    auto model = std::make_shared<Platform::ManagedObjectModel>(1);
    model->addEntity("Application").setClass<Application>().addAttribute({ .name = "name" });
    ASSERT_TRUE(model->finalize());
    auto container = Platform::PersistentContainer::openInMemory(model);
    ASSERT_TRUE(container);
    Platform::ManagedObjectContext& context = (*container)->viewContext();
    QImage icon = solidImage(8, 8, Qt::red);
    auto application = Application::findOrCreate("org.example.App", "App", icon, context);
    EXPECT_FALSE(application);
    EXPECT_TRUE(context.insertedObjects().empty());
}

TEST(ApplicationTableTest, IsExactAndCaseSensitive)
{
    EXPECT_TRUE(Application::knownColors().contains("com.tdesktop.Telegram"));
    EXPECT_FALSE(Application::knownColors().contains("com.TDesktop.Telegram"));
    EXPECT_EQ(Application::knownColors().value("app.tolvan.Tolvan"), 0xF8B92Eu);
}

} // namespace
} // namespace TolvanCore
