/*
 * Checks how two icon sources become a square QImage: the raw words of a window property, through
 * iconFromWindowIconProperty, and a file path or theme icon name, through iconForDesktopEntry. The
 * pictures are solid colours made in the tests, so one pixel read back tells which picture was
 * chosen, or that the point lies in the transparent margin. A null image stands for no usable
 * icon. The themed tests change Qt's process-wide icon settings, which their fixture saves and
 * puts back.
 */
#include "ApplicationIcon.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <vector>

using namespace Platform;

namespace {

// A _NET_WM_ICON value: for each (side, colour), a square of that colour.
std::vector<std::uint32_t> iconProperty(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> squares)
{
    std::vector<std::uint32_t> words;
    for (const auto& [side, color] : squares) {
        // Width, height, then the pixels: the pair (2, c) becomes 2, 2, c, c, c, c.
        words.push_back(side);
        words.push_back(side);
        // Widening one side first makes the product a size_t instead of a 32-bit value that could
        // wrap.
        words.insert(words.end(), std::size_t { side } * side, color);
    }
    return words;
}

constexpr std::uint32_t kRed = 0xffff0000;
constexpr std::uint32_t kGreen = 0xff00ff00;
constexpr std::uint32_t kBlue = 0xff0000ff;

struct WindowIconCase {
    const char* name;
    std::vector<std::uint32_t> words;
    std::optional<QRgb> expectedColor; // nothing: no icon
};

class WindowIconTest : public testing::TestWithParam<WindowIconCase> {};

TEST_P(WindowIconTest, PicksPicture)
{
    const std::vector<std::uint32_t>& words = GetParam().words;
    const QImage icon = iconFromWindowIconProperty(words.data(), words.size(), 32);
    if (!GetParam().expectedColor) {
        EXPECT_TRUE(icon.isNull());
        return;
    }
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    // The centre is covered whatever picture was chosen: even a 16-pixel square, the smallest
    // expected here, spans 8 to 23.
    EXPECT_EQ(icon.pixel(16, 16), *GetParam().expectedColor);
}

// The full value is 258 + 2306 = 2564 words. Dropping the last leaves the green picture 2303 of
// its 2304 pixels; if it were still accepted, its side of 48 would win over the red 16.
std::vector<std::uint32_t> truncatedAfterFirst()
{
    std::vector<std::uint32_t> words = iconProperty({ { 16, kRed }, { 48, kGreen } });
    words.resize(words.size() - 1);
    return words;
}

// The second header claims 100000 × 100000 pixels, which is more than 32 bits can count, and one
// word follows it. The complete red picture before it must still be used.
std::vector<std::uint32_t> withHugeClaim()
{
    std::vector<std::uint32_t> words = iconProperty({ { 16, kRed } });
    words.insert(words.end(), { 100000, 100000, kGreen });
    return words;
}

// The asked side is 32. In the first row both 64 and 48 are large enough, and 48 is the nearer. In
// the zero_side row, reading must end at the width 0: if it went on, 1 and 2 would be taken as a
// size and 3 and 4 as its two pixels, which is a complete picture, and the result would not be
// null.
const WindowIconCase kWindowIconCases[] = {
    { "smallest_at_least_the_side", iconProperty({ { 16, kRed }, { 64, kGreen }, { 48, kBlue } }), kBlue },
    { "largest_when_all_are_smaller", iconProperty({ { 8, kRed }, { 24, kGreen }, { 16, kBlue } }), kGreen },
    { "exact_side", iconProperty({ { 64, kRed }, { 32, kGreen } }), kGreen },
    { "truncated_picture_is_left_out", truncatedAfterFirst(), kRed },
    { "huge_claim_ends_reading", withHugeClaim(), kRed },
    { "zero_side_ends_reading", { 0, 4, 1, 2, 3, 4 }, std::nullopt },
    { "empty_value", {}, std::nullopt },
    { "only_a_width", { 16 }, std::nullopt },
};

// The row's name becomes part of the test's name, so it must be unique and hold no spaces or
// hyphens.
INSTANTIATE_TEST_SUITE_P(Cases, WindowIconTest, testing::ValuesIn(kWindowIconCases),
    [](const auto& row) { return std::string(row.param.name); });

// A window that offers only a small picture gets it at its own size in the
// middle of the square, not blown up into a blur.
TEST(WindowIconTest, ASmallerPictureIsNeverScaledUp)
{
    const std::vector<std::uint32_t> words = iconProperty({ { 8, kRed }, { 16, kGreen } });
    const QImage icon = iconFromWindowIconProperty(words.data(), words.size(), 32);
    ASSERT_EQ(icon.size(), QSize(32, 32));
    // The margin is (32 − 16) / 2 = 8, so the picture covers 8 to 23 both ways. These are its
    // opposite corners, and the points below lie one pixel beyond each edge.
    EXPECT_EQ(icon.pixel(8, 8), kGreen);
    EXPECT_EQ(icon.pixel(23, 23), kGreen);
    for (const QPoint outside : { QPoint(7, 16), QPoint(24, 16), QPoint(16, 7), QPoint(16, 24) })
        EXPECT_EQ(qAlpha(icon.pixel(outside)), 0) << outside.x() << "," << outside.y();
}

TEST(WindowIconTest, KeepsAlpha)
{
    // A picture of exactly the asked side leaves no margin, so pixel (5, 5) belongs to it.
    const std::vector<std::uint32_t> words = iconProperty({ { 32, 0x80ff0000 } });
    const QImage icon = iconFromWindowIconProperty(words.data(), words.size(), 32);
    const QColor color = icon.pixelColor(5, 5);
    EXPECT_EQ(color.alpha(), 0x80);
    EXPECT_NEAR(color.red(), 0xff, 2); // premultiplied storage rounds
    EXPECT_EQ(color.green(), 0);
}

class DesktopIconTest : public testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir m_dir;
};

TEST_F(DesktopIconTest, AbsolutePathIsDecodedAndFitted)
{
    QImage wide(40, 20, QImage::Format_ARGB32);
    wide.fill(QColor::fromRgba(kBlue));
    ASSERT_TRUE(wide.save(path("wide.png"), "PNG"));

    const QImage icon = iconForDesktopEntry(path("wide.png"), 64);
    ASSERT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(icon.pixel(32, 32), kBlue);
    EXPECT_EQ(qAlpha(icon.pixel(32, 2)), 0); // letterboxed, not stretched
    // Smaller than the square, it keeps its own size: 40 × 20 in the middle.
    EXPECT_EQ(icon.pixel(12, 32), kBlue);
    // The margins are (64 − 40) / 2 = 12 and (64 − 20) / 2 = 22, so the picture covers columns 12
    // to 51 and rows 22 to 41. These three points lie just outside.
    EXPECT_EQ(qAlpha(icon.pixel(11, 32)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(52, 32)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(32, 21)), 0);

    QImage large(256, 128, QImage::Format_ARGB32);
    large.fill(QColor::fromRgba(kBlue));
    ASSERT_TRUE(large.save(path("large.png"), "PNG"));
    // The width decides the scale: 256 × 128 becomes 64 × 32 and covers rows 16 to 47, so row 32
    // is blue at the very edge and row 8 is clear.
    const QImage fitted = iconForDesktopEntry(path("large.png"), 64);
    ASSERT_EQ(fitted.size(), QSize(64, 64));
    EXPECT_EQ(fitted.pixel(0, 32), kBlue) << "a larger picture is made smaller to fit";
    EXPECT_EQ(qAlpha(fitted.pixel(32, 8)), 0);
}

TEST_F(DesktopIconTest, WhatIsNoPictureFileGivesNothing)
{
    // Opening a pipe for reading waits for a writer, so a reader that does not check the file's
    // type would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.png")).constData(), 0600), 0);
    QFile text(path("text.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    // Closing writes out the buffer, so the text is on disk before it is read as a picture.
    text.close();

    EXPECT_TRUE(iconForDesktopEntry(path("pipe.png"), 64).isNull());
    EXPECT_TRUE(iconForDesktopEntry(path("text.png"), 64).isNull());
    EXPECT_TRUE(iconForDesktopEntry(path("absent.png"), 64).isNull());
    EXPECT_TRUE(iconForDesktopEntry(m_dir.path(), 64).isNull());
    EXPECT_TRUE(iconForDesktopEntry(QStringLiteral("tolvan-no-such-theme-icon"), 64).isNull());
    EXPECT_TRUE(iconForDesktopEntry(QString(), 64).isNull());
}

// A theme of one icon in a temporary folder, with a picture of another
// colour beside the theme's folders (and beside the unthemed fallback
// folder) that no icon name may reach.
class ThemedIconTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString root = m_dir.path();
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/icons/test/16x16/apps")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/pixmaps")));
        QFile index(root + QStringLiteral("/icons/test/index.theme"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        // The only folder is of fixed size 16, so a request for 32 has no exact match.
        index.write("[Icon Theme]\nName=Test\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
        index.close();
        ASSERT_TRUE(square(kGreen).save(root + QStringLiteral("/icons/test/16x16/apps/tolvan-test-app.png"), "PNG"));
        ASSERT_TRUE(square(kRed).save(root + QStringLiteral("/bait.png"), "PNG"));

        // These settings are static in QIcon and shared by the whole test program, so all four are
        // saved before the first is changed.
        m_searchPaths = QIcon::themeSearchPaths();
        m_fallbackPaths = QIcon::fallbackSearchPaths();
        m_themeName = QIcon::themeName();
        m_fallbackThemeName = QIcon::fallbackThemeName();
        QIcon::setThemeSearchPaths({ root + QStringLiteral("/icons") });
        QIcon::setFallbackSearchPaths({ root + QStringLiteral("/pixmaps") });
        QIcon::setThemeName(QStringLiteral("test"));
    }

    void TearDown() override
    {
        // Runs before m_dir is destroyed, so Qt no longer points at the folder when it is deleted.
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setFallbackSearchPaths(m_fallbackPaths);
        QIcon::setThemeName(m_themeName);
        QIcon::setFallbackThemeName(m_fallbackThemeName);
    }

    static QImage square(std::uint32_t colour)
    {
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(QColor::fromRgba(colour));
        return picture;
    }

    QTemporaryDir m_dir;
    QStringList m_searchPaths;
    QStringList m_fallbackPaths;
    QString m_themeName;
    QString m_fallbackThemeName;
};

TEST_F(ThemedIconTest, NameIsLookedUpInTheTheme)
{
    const QImage icon = iconForDesktopEntry(QStringLiteral("tolvan-test-app"), 32);
    ASSERT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.pixel(16, 16), kGreen);
    // The theme has it at 16 only: it stays 16, in the middle.
    EXPECT_EQ(icon.pixel(8, 8), kGreen);
    EXPECT_EQ(qAlpha(icon.pixel(7, 7)), 0);
}

// A KDE session without Breeze installed names "breeze" as the theme and as
// its fallback: the programs' own icons in hicolor are found all the same.
TEST_F(ThemedIconTest, HicolorIsLookedInWhenTheDesktopsThemeIsNotInstalled)
{
    const QString root = m_dir.path();
    // A theme is found by its folder's name, so the rename alone makes this the hicolor theme;
    // Name=Test in the index does not matter.
    ASSERT_TRUE(QDir().rename(root + QStringLiteral("/icons/test"), root + QStringLiteral("/icons/hicolor")));
    QIcon::setThemeName(QStringLiteral("tolvan-not-installed"));
    QIcon::setFallbackThemeName(QStringLiteral("tolvan-not-installed"));
    ASSERT_FALSE(QIcon::hasThemeIcon(QStringLiteral("tolvan-test-app"))) << "Qt finds it on its own: the case shows nothing";

    const QImage icon = iconForDesktopEntry(QStringLiteral("tolvan-test-app"), 32);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixel(16, 16), kGreen);
}

// An installed theme keeps the fallback the desktop chose.
TEST_F(ThemedIconTest, AnInstalledThemeKeepsItsFallback)
{
    QIcon::setFallbackThemeName(QStringLiteral("tolvan-chosen-fallback"));
    EXPECT_FALSE(iconForDesktopEntry(QStringLiteral("tolvan-test-app"), 32).isNull());
    // The setting is process-wide, so a lookup that changed it would affect icons everywhere else.
    EXPECT_EQ(QIcon::fallbackThemeName(), QStringLiteral("tolvan-chosen-fallback"));
}

// The red bait.png lies in the root. From pixmaps, "../bait" reaches it; from
// icons/test/16x16/apps, four steps up do. A name joined to a folder unchecked would therefore
// give a picture, not a null image.
TEST_F(ThemedIconTest, NameThatWalksOutOfTheThemeGivesNothing)
{
    // From the fallback folder, from the theme's icon folder, and through a
    // folder name that exists.
    for (const char* name : { "../bait", "../../../../bait", "16x16/../../../../bait", "apps/../../../../../bait" })
        EXPECT_TRUE(iconForDesktopEntry(QString::fromLatin1(name), 32).isNull()) << name;
    EXPECT_TRUE(iconForDesktopEntry(QStringLiteral(".."), 32).isNull());
}

} // namespace
