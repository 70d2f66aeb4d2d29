// Feeds the application resolver's outside inputs: desktop files (parsed
// alone, then indexed from a folder and resolved against a window's hints),
// the pictures their Icon values name (a file, or a name looked up in an
// icon theme) and a window's _NET_WM_ICON value. The input is parts, each
// opened by a line that starts with "@@ ":
//
//   @@ file <path under the applications folder>   the file's bytes follow
//   @@ picture <path under the pictures folder>    the file's bytes follow
//   @@ hints        four lines: _GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE,
//                   and WM_CLASS's instance and class names
//   @@ wmicon       the rest is _NET_WM_ICON's words
//
// An absolute Icon value is taken under the fuzzer's own folder, so nothing
// of the machine's is read. Besides memory errors, it stops on a bundle
// identifier that is no plausible id, on a resolver that answers the same
// hints differently twice, on an icon of another size than asked, and on a
// themed icon that shows the bait picture placed beside the theme (a name
// that walked out of the theme's folders).

#include "ApplicationIcon.h"
#include "DesktopEntry.h"

#include <Platform/ApplicationResolver.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace Platform;

constexpr int kSide = 24;
const QRgb kThemeColour = qRgb(0, 200, 0);
const QRgb kBaitColour = qRgb(230, 0, 0);

std::unique_ptr<QTemporaryDir> g_root;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "DesktopEntryFuzzer: %s\n", what);
    std::abort();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void writePicture(const QString& path, QRgb colour)
{
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(colour);
    QDir().mkpath(QFileInfo(path).path());
    picture.save(path, "PNG");
}

// A path of the input kept under `folder`: no empty, "." or ".." parts.
QString under(const QString& folder, const QByteArray& relative)
{
    QStringList parts;
    for (const QString& part : QString::fromUtf8(relative).split(u'/', Qt::SkipEmptyParts)) {
        if (part != u"." && part != u".." && !part.contains(QChar(u'\0')))
            parts.append(part);
    }
    return parts.isEmpty() ? QString() : folder + u'/' + parts.join(u'/');
}

bool isPlausibleId(const QString& id)
{
    if (id.isEmpty())
        return true;
    if (id.size() > ApplicationResolver::kMaxIdLength || id != id.trimmed())
        return false;
    for (const QChar c : id) {
        if (c == u'/' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool showsBait(const QImage& icon)
{
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const QColor colour = QColor::fromRgba(icon.pixel(x, y));
            if (colour.alpha() > 128 && colour.red() > 128 && colour.green() < 64)
                return true;
        }
    }
    return false;
}

void checkIcon(const QString& iconValue)
{
    if (iconValue.isEmpty())
        return;
    const bool isPath = QDir::isAbsolutePath(iconValue);
    const QString pictures = g_root->path() + QStringLiteral("/pictures");
    const QString value = isPath ? QDir::cleanPath(pictures + iconValue) : iconValue;
    if (isPath && !value.startsWith(pictures + u'/'))
        return;
    const QImage icon = iconForDesktopEntry(value, kSide);
    if (icon.isNull())
        return;
    if (icon.size() != QSize(kSide, kSide))
        fail("an application icon of another size than asked");
    if (!isPath && showsBait(icon))
        fail("a themed icon came from outside the theme's folders");
}

struct Input {
    std::vector<std::pair<QByteArray, QByteArray>> files;
    std::vector<std::pair<QByteArray, QByteArray>> pictures;
    QByteArrayList hints;
    QByteArray windowIcon;
};

// A part runs from its "@@ " line to the newline before the next one.
Input split(const QByteArray& bytes)
{
    Input input;
    qsizetype at = bytes.startsWith("@@ ") ? 0 : bytes.indexOf("\n@@ ");
    if (at > 0)
        ++at;
    while (at >= 0 && at < bytes.size()) {
        qsizetype headerEnd = bytes.indexOf('\n', at);
        if (headerEnd < 0)
            headerEnd = bytes.size();
        const qsizetype next = headerEnd < bytes.size() ? bytes.indexOf("\n@@ ", headerEnd) : -1;
        const qsizetype bodyEnd = next < 0 ? bytes.size() : next;
        const QByteArray body = bytes.mid(headerEnd + 1, std::max<qsizetype>(0, bodyEnd - headerEnd - 1));
        const QByteArray header = bytes.mid(at + 3, headerEnd - at - 3);
        const qsizetype space = header.indexOf(' ');
        const QByteArray kind = space < 0 ? header : header.left(space);
        const QByteArray argument = space < 0 ? QByteArray() : header.mid(space + 1);
        if (kind == "file")
            input.files.emplace_back(argument, body);
        else if (kind == "picture")
            input.pictures.emplace_back(argument, body);
        else if (kind == "wmicon")
            input.windowIcon = body;
        else if (kind == "hints")
            input.hints.append(body);
        at = next < 0 ? -1 : next + 1;
    }
    return input;
}

WindowApplicationHints hintsFrom(const QByteArray& text)
{
    const QByteArrayList lines = text.split('\n');
    auto line = [&](int index) { return index < lines.size() ? QString::fromUtf8(lines[index]) : QString(); };
    return { line(0), line(1), line(2), line(3) };
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's warnings about broken file names and damaged pictures are what
    // the input asks for; they would only flood the fuzzer's output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Never deleted: libFuzzer leaves through exit(), after Qt's own statics
    // that the application's destructor would still use are gone.
    new QGuiApplication(*argc, *argv);
    g_root = std::make_unique<QTemporaryDir>();
    const QString root = g_root->path();
    // One theme with one icon, an empty fallback folder, and the bait
    // picture beside them both.
    writeFile(root + QStringLiteral("/icons/fuzz/index.theme"),
        "[Icon Theme]\nName=Fuzz\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
    writePicture(root + QStringLiteral("/icons/fuzz/16x16/apps/org.example.App.png"), kThemeColour);
    writePicture(root + QStringLiteral("/icons/fuzz/16x16/apps/utilities-terminal.png"), kThemeColour);
    writePicture(root + QStringLiteral("/bait.png"), kBaitColour);
    QDir().mkpath(root + QStringLiteral("/pixmaps"));
    QIcon::setThemeSearchPaths({ root + QStringLiteral("/icons") });
    QIcon::setFallbackSearchPaths({ root + QStringLiteral("/pixmaps") });
    QIcon::setThemeName(QStringLiteral("fuzz"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Input input = split(bytes);
    const QString applications = g_root->path() + QStringLiteral("/applications");
    const QString pictures = g_root->path() + QStringLiteral("/pictures");
    QDir(applications).removeRecursively();
    QDir(pictures).removeRecursively();
    QDir().mkpath(applications);

    for (const auto& [path, content] : input.files) {
        for (const QLocale& locale : { QLocale::c(), QLocale(QLocale::German, QLocale::Germany) }) {
            const std::optional<DesktopEntry> entry = parseDesktopEntry(content, locale);
            if (entry && entry->name.isEmpty())
                fail("a desktop entry without a name was taken");
        }
        if (const QString file = under(applications, path); !file.isEmpty())
            writeFile(file, content);
    }
    for (const auto& [path, content] : input.pictures) {
        if (const QString file = under(pictures, path); !file.isEmpty())
            writeFile(file, content);
    }

    ApplicationResolver resolver({ applications }, QLocale(QLocale::German, QLocale::Germany));
    for (const QByteArray& text : input.hints) {
        const WindowApplicationHints hints = hintsFrom(text);
        const ApplicationIdentity identity = resolver.resolve(hints);
        if (!isPlausibleId(identity.bundleIdentifier) || !isPlausibleId(identity.windowClassName))
            fail("a bundle identifier that is no plausible id");
        if (resolver.resolve(hints) != identity)
            fail("the same hints resolved differently twice");
        checkIcon(identity.iconName);
    }
    for (const auto& [path, content] : input.files) {
        if (const std::optional<DesktopEntry> entry = parseDesktopEntry(content, QLocale::c()))
            checkIcon(entry->icon);
    }

    std::vector<std::uint32_t> words(static_cast<std::size_t>(input.windowIcon.size()) / 4);
    if (!words.empty())
        std::memcpy(words.data(), input.windowIcon.constData(), words.size() * 4);
    const QImage windowIcon = iconFromWindowIconProperty(words.data(), words.size(), kSide);
    if (!windowIcon.isNull() && windowIcon.size() != QSize(kSide, kSide))
        fail("a window icon of another size than asked");
    return 0;
}
