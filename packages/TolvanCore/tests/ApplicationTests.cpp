/*
 * Checks how Application records are found, created and refreshed from a bundle identifier, a name
 * and an icon. Several tests seed a record with findOrCreate, save so that the context has nothing
 * pending, then call findOrCreate again and read hasChanges() to learn whether the second call
 * wrote anything. The result has two levels: a false outer value means the look-up failed, while a
 * true one holding null means that nothing was created. Listed identifiers take their colour from
 * a fixed table, others from the icon.
 */
#include <TolvanCore/Application.h>
#include <TolvanCore/ColorPacking.h>
#include <TolvanCore/ImageProcessing.h>

#include "ModelTestSupport.h"

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObjectModel.h>

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

using ModelTesting::pngOf;
using ModelTesting::solidImage;

class ApplicationTest : public ModelTesting::ModelTest {};

// The pixel at (31, 17) lies in the last column, so this differs from a solid blue icon in one of
// 1024 pixels. Comparing size, dominant colour or the first few pixels would miss it.
QImage blueWithOneRedPixel()
{
    QImage image = solidImage(32, 32, Qt::blue);
    image.setPixelColor(31, 17, Qt::red);
    return image;
}

TEST_F(ApplicationTest, AListedApplicationGetsItsTableColourWhateverItsIcon)
{
    // A named, mutable image, because findOrCreate changes the one it is given: 64 pixels shown at
    // 128 points means a device pixel ratio of 0.5.
    QImage icon = solidImage(64, 64, Qt::red);
    auto application = Application::findOrCreate("com.figma.Desktop", "Figma", icon, context());
    ASSERT_TRUE(application);
    ASSERT_NE(*application, nullptr);
    EXPECT_EQ((*application)->color(), QColor(0x18, 0xA0, 0xFB));
    // The colour is stored as one integer with alpha in the top byte: 0xFF, then 0x18, 0xA0 and
    // 0xFB. That is 4279804155, too large for a signed 32-bit integer, hence qint64.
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
    // The record holds a packed integer, so the expected colour takes the same trip through
    // argbValue and back; dominantColor's own result could differ in precision.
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
    // Without this save the insertion would still be pending, and hasChanges() below could not
    // speak for the second call alone.
    save();
    QImage again = solidImage(32, 32, Qt::blue);
    // The look-up goes by bundle identifier; a different name neither makes a second record nor
    // counts as a change.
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

// The digest rides in a text chunk, so any PNG reader still takes the icon.
TEST_F(ApplicationTest, AStoredIconIsAPlainPngCarryingItsPixelDigest)
{
    QImage icon = blueWithOneRedPixel();
    Application* application = Application::create("org.example.App", "App", icon, context());
    const QByteArray stored = application->bytesValue("icon").value_or(QByteArray());
    QBuffer buffer;
    buffer.setData(stored);
    QImageReader reader(&buffer, "png");
    EXPECT_FALSE(reader.text("TolvanPixels").isEmpty());
    // QImage equality also requires equal formats, and the PNG decoder picks its own, so the
    // decoded image is converted first.
    EXPECT_EQ(reader.read().convertToFormat(QImage::Format_ARGB32), icon);
}

// How the icon was stored before the copy: as this version stores it, as a
// plain PNG (older records, records synchronised from other devices), or as
// bytes that are no image.
enum class StoredIcon { Current, PlainPng, Unreadable };

struct IconChangeCase {
    const char* name;
    StoredIcon stored;
    QImage given;
    // Compared with hasChanges() after the second findOrCreate, so false demands that nothing at
    // all was written to the record.
    bool replaced;
};

class ApplicationIconChangeTest : public ModelTesting::ModelTest,
                                  public ::testing::WithParamInterface<IconChangeCase> {};

TEST_P(ApplicationIconChangeTest, TheIconIsReplacedExactlyWhenItsPixelsChanged)
{
    QImage blue = solidImage(32, 32, Qt::blue);
    auto first = Application::findOrCreate("org.example.App", "App", blue, context());
    ASSERT_TRUE(first && *first);
    if (GetParam().stored == StoredIcon::PlainPng)
        (*first)->setValue("icon", pngOf(solidImage(32, 32, Qt::blue)));
    else if (GetParam().stored == StoredIcon::Unreadable)
        (*first)->setValue("icon", QByteArray("\x89PNG\r\n\x1a\n not an image", 23));
    // Saves the seeded record together with any swapped icon bytes, so a change pending later can
    // come only from the second findOrCreate.
    save();

    QImage given = GetParam().given;
    auto second = Application::findOrCreate("org.example.App", "App", given, context());
    ASSERT_TRUE(second && *second == *first);
    EXPECT_EQ(context().hasChanges(), GetParam().replaced);
    // Whatever was stored, the record now shows the given pixels.
    EXPECT_EQ((*first)->icon().convertToFormat(QImage::Format_ARGB32), given.convertToFormat(QImage::Format_ARGB32));
}

// OtherSize is 16 x 64, which has the same 1024 blue pixels as 32 x 32, so the dimensions must
// count as well as the pixel data. The RGB32 row holds the same opaque blue and must count as
// unchanged. The PlainPng rows show that the way an icon was stored is no reason to rewrite it;
// its pixels decide.
INSTANTIATE_TEST_SUITE_P(Icons, ApplicationIconChangeTest,
    ::testing::Values(IconChangeCase { "SamePixels", StoredIcon::Current, solidImage(32, 32, Qt::blue), false },
        IconChangeCase { "SamePixelsInAnotherFormat", StoredIcon::Current,
            solidImage(32, 32, Qt::blue).convertToFormat(QImage::Format_RGB32), false },
        IconChangeCase { "OtherColour", StoredIcon::Current, solidImage(32, 32, Qt::green), true },
        IconChangeCase { "OnePixelDiffers", StoredIcon::Current, blueWithOneRedPixel(), true },
        IconChangeCase { "OtherSize", StoredIcon::Current, solidImage(16, 64, Qt::blue), true },
        IconChangeCase { "PlainPngSamePixels", StoredIcon::PlainPng, solidImage(32, 32, Qt::blue), false },
        IconChangeCase { "PlainPngOtherPixels", StoredIcon::PlainPng, blueWithOneRedPixel(), true },
        IconChangeCase { "UnreadableStored", StoredIcon::Unreadable, solidImage(32, 32, Qt::blue), true }),
    [](const ::testing::TestParamInfo<IconChangeCase>& row) { return std::string(row.param.name); });

TEST_F(ApplicationTest, ARunningApplicationWithoutANameCreatesNothing)
{
    // The icon is present, so the empty name alone prevents the record. The call still succeeds,
    // with a null pointer inside.
    Platform::RunningApplication running { .bundleIdentifier = "org.example.App", .localizedName = {},
        .icon = solidImage(8, 8, Qt::red), .pid = std::nullopt, .windowClassName = {} };
    auto application = Application::findOrCreate(running, context());
    ASSERT_TRUE(application);
    EXPECT_EQ(*application, nullptr);
    EXPECT_FALSE(context().hasChanges());
}

// xterm's icon exists only as SVG: without an SVG icon engine the desktop
// draws none, and the application is still the one the items came from.
TEST_F(ApplicationTest, ARunningApplicationWithoutAnIconKeepsItsIdentifierAndName)
{
    const Platform::RunningApplication iconless { .bundleIdentifier = "debian-xterm", .localizedName = "XTerm", .icon = {},
        .pid = std::nullopt, .windowClassName = "XTerm" };
    auto created = Application::findOrCreate(iconless, context());
    ASSERT_TRUE(created);
    ASSERT_NE(*created, nullptr);
    EXPECT_EQ((*created)->bundleIdentifier(), "debian-xterm");
    EXPECT_EQ((*created)->name(), "XTerm");
    EXPECT_TRUE((*created)->icon().isNull());

    // Once drawn, the icon is kept, and a later copy that cannot draw it
    // leaves it in place.
    Platform::RunningApplication drawn = iconless;
    drawn.icon = solidImage(16, 16, Qt::darkGreen);
    auto withIcon = Application::findOrCreate(drawn, context());
    ASSERT_TRUE(withIcon);
    // This test never saves, so the look-up has to find the first call's record without that step.
    ASSERT_EQ(*withIcon, *created);
    auto again = Application::findOrCreate(iconless, context());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *created);
    EXPECT_EQ((*again)->icon().pixelColor(1, 1), QColor(Qt::darkGreen));
}

TEST_F(ApplicationTest, IconBytesThatAreNoImageReadAsAnEmptyImage)
{
    QImage icon = solidImage(8, 8, Qt::red);
    Application* application = Application::create("org.example.App", "App", icon, context());
    application->setValue("icon", QByteArray("not an image"));
    EXPECT_TRUE(application->icon().isNull());
    // With a default-constructed Value in place of the colour, color() falls back to black.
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
    // Here the outer value itself is false, unlike the nameless application above. Taking a failed
    // look-up for "not found" would insert a record that may already exist.
    EXPECT_FALSE(application);
    EXPECT_TRUE(context.insertedObjects().empty());
}

TEST(ApplicationTableTest, IsExactAndCaseSensitive)
{
    EXPECT_TRUE(Application::knownColors().contains("com.tdesktop.Telegram"));
    EXPECT_FALSE(Application::knownColors().contains("com.TDesktop.Telegram"));
    // Table values are 0xRRGGBB without alpha, whereas the integer stored in a record has 0xFF
    // above them.
    EXPECT_EQ(Application::knownColors().value("app.tolvan.Tolvan"), 0xF8B92Eu);
}

} // namespace
} // namespace TolvanCore
