/*
 * Checks which picture fileIcon returns for a path and at what size. The fixture swaps in a small
 * icon theme of solid colours for the whole suite, so the colour of an icon's centre pixel shows
 * which theme file was drawn. Where the theme has no match, or the call comes from another thread,
 * the result is compared with builtInIcon pixel by pixel. Qt's theme settings are global to the
 * process, so they are saved before the suite and restored after it. The size and built-in icon
 * tests at the end need no theme.
 */
#include "WorkspaceTestSupport.h"

#include "FileIcon.h"

#include <Platform/WorkspaceImpl.h>

#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include <future>

using namespace Platform;

namespace {

constexpr QRgb kTextPlainColor = 0xffff0000;
constexpr QRgb kTextGenericColor = 0xff00ff00;
constexpr QRgb kFolderColor = 0xff0000ff;
constexpr QRgb kImageGenericColor = 0xffffff00;

// An icon theme of our own, so the test knows which picture the desktop has
// for each type: solid 48-pixel squares for "text-plain", the generic
// "text-x-generic" and "image-x-generic", and "folder". Nothing else, so any
// other type falls through to the built-in picture.
class IconThemeTest : public testing::Test {
protected:
    // Runs once for each suite, so once for IconThemeTest and again for FileIconTest, which
    // inherits it. Each run makes its own theme folder and is paired with a TearDownTestSuite.
    static void SetUpTestSuite()
    {
        s_themes = new QTemporaryDir;
        const QString theme = s_themes->filePath(QStringLiteral("TolvanTest"));
        makeFolder(theme + "/48x48/mimetypes");
        makeFolder(theme + "/48x48/places");
        QFile index(theme + "/index.theme");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        // Qt reads only the folders named under Directories, so a new icon folder needs an entry
        // there and a section of its own.
        index.write("[Icon Theme]\nName=TolvanTest\nDirectories=48x48/mimetypes,48x48/places\n\n"
                    "[48x48/mimetypes]\nSize=48\nType=Fixed\n\n[48x48/places]\nSize=48\nType=Fixed\n");
        index.close();
        writeIcon(theme + "/48x48/mimetypes/text-plain.png", kTextPlainColor);
        writeIcon(theme + "/48x48/mimetypes/text-x-generic.png", kTextGenericColor);
        writeIcon(theme + "/48x48/mimetypes/image-x-generic.png", kImageGenericColor);
        writeIcon(theme + "/48x48/places/folder.png", kFolderColor);

        // Has to be read before the two setters below, which overwrite the values.
        s_savedSearchPaths = new QStringList(QIcon::themeSearchPaths());
        s_savedThemeName = new QString(QIcon::themeName());
        // Replaces the search paths instead of adding to them, so a theme installed on the machine
        // can't supply a picture.
        QIcon::setThemeSearchPaths({ s_themes->path() });
        QIcon::setThemeName(QStringLiteral("TolvanTest"));
    }

    static void TearDownTestSuite()
    {
        // The saved values are dereferenced here, so they must be restored before they are
        // deleted. Deleting s_themes also removes the theme folder from disk.
        QIcon::setThemeSearchPaths(*s_savedSearchPaths);
        QIcon::setThemeName(*s_savedThemeName);
        delete s_savedSearchPaths;
        delete s_savedThemeName;
        delete s_themes;
    }

    static void writeIcon(const QString& path, QRgb color)
    {
        QImage icon(48, 48, QImage::Format_ARGB32);
        icon.fill(color);
        ASSERT_TRUE(icon.save(path, "PNG"));
    }

    void SetUp() override
    {
        writeFile(path("notes.txt"), 12);
        writeFile(path("main.c"), 12);
        makeFolder(path("folder"));
        // Content decides over the name: this is a PNG signature.
        QFile file(path("picture.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is given because the data contains NUL bytes, at which a plain string write
        // would stop: 8 bytes of signature, 4 of chunk length and 4 of chunk type make 16.
        file.write("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    }

    QString path(const QString& relative) const { return m_files.filePath(relative); }

    static inline QTemporaryDir* s_themes = nullptr;
    static inline QStringList* s_savedSearchPaths = nullptr;
    static inline QString* s_savedThemeName = nullptr;

    QTemporaryDir m_files;
    WorkspaceImpl m_workspace;
};

// The picture in the icon's centre tells which icon was drawn.
QRgb centre(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2); }

struct IconCase {
    const char* name;
    QString path;
    std::optional<QRgb> themeColor; // nullopt: the built-in picture
    // Compared only when themeColor is empty; in the other rows it has no effect on the result.
    BuiltInIcon builtIn;
};

void PrintTo(const IconCase& row, std::ostream* os) { *os << row.name; }

const IconCase kIconCases[] = {
    { "type_icon", "notes.txt", kTextPlainColor, BuiltInIcon::Document },
    { "generic_icon_when_type_has_none", "main.c", kTextGenericColor, BuiltInIcon::Document },
    { "folder", "folder", kFolderColor, BuiltInIcon::Folder },
    { "type_from_content", "picture.bin", kImageGenericColor, BuiltInIcon::Document },
    { "missing_file_by_name", "absent.png", kImageGenericColor, BuiltInIcon::Document },
    { "no_theme_icon_is_built_in_document", "archive.zip", std::nullopt, BuiltInIcon::Document },
};

class FileIconTest : public IconThemeTest, public testing::WithParamInterface<IconCase> {};

TEST_P(FileIconTest, ThemeIconElseBuiltIn)
{
    // SetUp doesn't create this file, so the one row that names it does so here.
    if (GetParam().path == "archive.zip")
        writeFile(path("archive.zip"), 4);
    // The theme offers 48 pixels only, so 16 needs shrinking and 128 and 256 need enlarging, yet
    // the image must come back at exactly the size asked for. A solid colour survives that scaling
    // at its centre.
    for (const int side : { 16, 48, 128, 256 }) {
        SCOPED_TRACE(side);
        const QSize size(side, side);
        const Result<QImage> icon = m_workspace.fileIcon(path(GetParam().path), size);
        ASSERT_TRUE(icon.hasValue()) << icon.error().message;
        ASSERT_FALSE(icon->isNull());
        EXPECT_EQ(icon->size(), size);
        if (GetParam().themeColor)
            EXPECT_EQ(centre(*icon), *GetParam().themeColor);
        else
            EXPECT_EQ(*icon, builtInIcon(GetParam().builtIn, size));
    }
}

INSTANTIATE_TEST_SUITE_P(Types, FileIconTest, testing::ValuesIn(kIconCases),
    [](const auto& row) { return std::string(row.param.name); });

// A square theme icon keeps its shape in an oblong box: centred, with
// transparent margins.
TEST_F(IconThemeTest, OblongSizeIsFilledExactly)
{
    const Result<QImage> icon = m_workspace.fileIcon(path("notes.txt"), QSize(64, 32));
    ASSERT_TRUE(icon.hasValue()) << icon.error().message;
    EXPECT_EQ(icon->size(), QSize(64, 32));
    EXPECT_EQ(centre(*icon), kTextPlainColor);
    // The square is fitted to the height of 32 and centred in 64, so it covers columns 16 to 47.
    // Column 2 lies in the left margin and must be fully transparent.
    EXPECT_EQ(qAlpha(icon->pixel(2, 16)), 0);
}

// Qt's icon theme is not thread-safe, so off the main thread the workspace
// draws its own picture rather than touch it.
TEST_F(IconThemeTest, OffTheMainThreadDrawsBuiltInIcons)
{
    const QSize size(64, 64);
    // The theme has icons for both paths, so a built-in picture can only come from the thread
    // check. get() waits for the thread, which keeps the captured references valid.
    auto icons = std::async(std::launch::async, [&] {
        return std::pair(m_workspace.fileIcon(path("notes.txt"), size), m_workspace.fileIcon(path("folder"), size));
    }).get();
    ASSERT_TRUE(icons.first.hasValue());
    ASSERT_TRUE(icons.second.hasValue());
    EXPECT_EQ(*icons.first, builtInIcon(BuiltInIcon::Document, size));
    EXPECT_EQ(*icons.second, builtInIcon(BuiltInIcon::Folder, size));
}

struct SizeCase {
    const char* name;
    QSize size;
};

void PrintTo(const SizeCase& row, std::ostream* os) { *os << row.name; }

// A default QSize is -1 by -1. The last two rows go one pixel over the limit on one side and keep
// the other at a valid 16, so each side is tested alone.
const SizeCase kBadSizes[] = {
    { "zero", QSize(0, 0) },
    { "zero_height", QSize(16, 0) },
    { "negative", QSize(-1, 16) },
    { "invalid", QSize() },
    { "too_wide", QSize(Workspace::kMaxIconSide + 1, 16) },
    { "too_tall", QSize(16, Workspace::kMaxIconSide + 1) },
};

class FileIconSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(FileIconSizeTest, RefusesSize)
{
    const WorkspaceImpl workspace;
    // The file need not exist: a missing file still gets an icon, so the error can only come from
    // the size.
    EXPECT_TRUE(answers(workspace.fileIcon(QStringLiteral("/tmp/x.txt"), GetParam().size),
        Answer<QImage>(WorkspaceErrorCode::InvalidSize)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileIconSizeTest, testing::ValuesIn(kBadSizes),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BuiltInIconTest, DocumentAndFolderDiffer)
{
    const QSize size(128, 128);
    const QImage document = builtInIcon(BuiltInIcon::Document, size);
    const QImage folder = builtInIcon(BuiltInIcon::Folder, size);
    EXPECT_EQ(document.size(), size);
    // Other tests tell the two built-in icons apart by comparing whole images, which would prove
    // nothing if they were alike.
    EXPECT_NE(document, folder);
    EXPECT_NE(qAlpha(centre(document)), 0);
    EXPECT_NE(qAlpha(centre(folder)), 0);
}

} // namespace
