/*
 * Builds a fixed collection of snippets for card tests: text, colours, images, files, links, an
 * unknown type and a pinned item. Small helpers generate the pictures, icons and typed data in
 * code, so no files are read. makeFixtureItems() creates the objects in the given context, puts
 * them in the history and returns them with a name and display flags. Ages count back from the
 * time passed in, so the same time gives the same ages.
 */
#include "CardFixtures.h"

#include <TolvanCore/Application.h>
#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/TextSnippet.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QUrl>

namespace Tolvan::CardTesting {

namespace {

using TolvanCore::PasteboardItem;

// The result carries one representation; the caller may add others, as the styled text below does.
PasteboardItem typed(const QByteArray& bytes, const QString& type)
{
    PasteboardItem item;
    item.setData(bytes, type);
    return item;
}

// PNG keeps the alpha channel, which the transparent picture depends on.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Draws the same shapes in two variants. The opaque one has a solid ground; the other has a clear
// ground and a rectangle at alpha 160, so it holds both full and partial transparency.
QImage picture(bool opaque)
{
    QImage image(480, 320, QImage::Format_ARGB32);
    image.fill(opaque ? QColor(0x2e, 0x7d, 0x32) : QColor(Qt::transparent));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xff, 0xc1, 0x07));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(240, 160), 110, 110);
    painter.setBrush(QColor(0x1e, 0x88, 0xe5, opaque ? 255 : 160));
    painter.drawRect(40, 40, 140, 90);
    return image;
}

// The icon is a white dot on a rounded square of the given colour. The same colour is also set on
// the application directly, so it does not hang on the icon's pixels.
TolvanCore::Application* application(Platform::ManagedObjectContext& context, const QString& identifier,
    const QString& name, const QColor& color)
{
    QImage icon(128, 128, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(8, 8, 112, 112), 26, 26);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(64, 64), 26, 26);
    // Painting ends before the icon is handed on, so no active painter is left on an image that
    // others may share.
    painter.end();
    TolvanCore::Application* made = TolvanCore::Application::create(identifier, name, icon, context);
    made->setColor(color);
    return made;
}

// RTF sizes are in half points, so fs40 is 20 points and fs26 is 13. The colour table starts with
// an empty default entry, which makes cf1 the red and cf2 the blue.
constexpr const char* kStyledRtf = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}"
                                   "{\\colortbl;\\red200\\green40\\blue40;\\red30\\green90\\blue200;}"
                                   "\\f0\\b\\fs40\\cf1 Styled heading\\b0\\fs26\\par"
                                   "\\cf2 Blue body text with \\i emphasis\\i0 .\\par}";

} // namespace

std::vector<FixtureItem> makeFixtureItems(Platform::ManagedObjectContext& context, TolvanCore::PasteboardHistory& history,
    Platform::Timestamp now)
{
    using namespace TolvanCore;
    Application* editor = application(context, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"),
        QColor(0x18, 0xa0, 0xfb));
    Application* browser = application(context, QStringLiteral("org.example.Browser"), QStringLiteral("Browser"),
        QColor(0xe6, 0x51, 0x00));
    auto* board = context.insertNewObject<Pinboard>(Pinboard::kEntityName);
    board->setName(QStringLiteral("Recipes"));
    // Takes the fourth colour, so the palette must have at least four.
    board->setColor(Pinboard::palette()[3]);

    std::vector<FixtureItem> items;
    int minutes = 1;
    // Finishes a snippet and records it. A null snippet is skipped without an error, so the result
    // can be shorter than the list of calls below; find entries by name and not by position.
    const auto add = [&](const QString& name, Snippet* item, Application* source, bool selected = false,
                         bool dimmed = false) {
        if (!item)
            return;
        item->setSourceApplication(source);
        item->addToList(history);
        item->setTimestamp(now - std::chrono::minutes(minutes));
        // Ages in minutes run 1, 3, 7, 15 and so on, each entry older than the one before. The
        // seventeenth is 131071 minutes old, about 91 days. The doubling fits a 32-bit int for 30
        // entries, so a much longer list needs another step.
        minutes = minutes * 2 + 1;
        items.push_back({ name, item, selected, dimmed });
    };

    const QString plain = QStringLiteral("Meet at the station at 9, bring the tickets.");
    add(QStringLiteral("text-plain"), TextSnippet::make(plain, context), editor);
    add(QStringLiteral("text-styled"),
        TextSnippet::make({ [] {
            // The same item offers RTF and plain text, with the wording kept equal in both.
            PasteboardItem item = typed(kStyledRtf, QStringLiteral("public.rtf"));
            item.setString(QStringLiteral("Styled heading\nBlue body text with emphasis."),
                QStringLiteral("public.utf8-plain-text"));
            return item;
        }() },
            context),
        editor);
    QString longText;
    for (int line = 1; line <= 40; ++line)
        longText += QStringLiteral("Line %1 of a long note that runs past the bottom of the card.\n").arg(line);
    // The last argument marks this entry as selected.
    add(QStringLiteral("text-long"), TextSnippet::make(longText, context), editor, true);
    // The three colours cover both ends of the lightness range and a tone between them.
    add(QStringLiteral("color-white"), ColorSnippet::make({ PasteboardItem::textItem(QStringLiteral("#FFFFFF")) }, context),
        browser);
    add(QStringLiteral("color-black"), ColorSnippet::make({ PasteboardItem::textItem(QStringLiteral("#000000")) }, context),
        browser);
    add(QStringLiteral("color-mid"), ColorSnippet::make({ PasteboardItem::textItem(QStringLiteral("#3F8FBF")) }, context),
        browser);
    add(QStringLiteral("image-opaque"),
        ImageSnippet::make({ typed(png(picture(true)), QStringLiteral("public.png")) }, context), browser);
    // Not selected, but dimmed: the two flags follow the source application in that order.
    add(QStringLiteral("image-transparent"),
        ImageSnippet::make({ typed(png(picture(false)), QStringLiteral("public.png")) }, context), browser, false, true);
    add(QStringLiteral("file-one"),
        FileSnippet::make({ typed(QUrl::fromLocalFile(QStringLiteral("/home/user/Documents/Reports/2026/annual-report.pdf"))
                                      .toEncoded(),
            QStringLiteral("public.file-url")) },
            context),
        editor);
    // Two pasteboard items, one per file, go into a single snippet.
    add(QStringLiteral("file-several"),
        FileSnippet::make({ typed(QUrl::fromLocalFile(QStringLiteral("/home/user/a.txt")).toEncoded(),
                               QStringLiteral("public.file-url")),
                              typed(QUrl::fromLocalFile(QStringLiteral("/home/user/b.txt")).toEncoded(),
                                  QStringLiteral("public.file-url")) },
            context),
        editor);
    // A bare address, with no title, image or icon set on it.
    add(QStringLiteral("link"),
        LinkSnippet::make({ typed("https://example.org/articles/cards", QStringLiteral("public.url")) }, context),
        browser);
    // Makes a link and sets its title, and on request an image and an icon, from generated data. A
    // null result is passed on for add() to skip.
    const auto link = [&](const char* url, const QString& title, bool withImage, bool withIcon) {
        LinkSnippet* made = LinkSnippet::make({ typed(url, QStringLiteral("public.url")) }, context);
        if (!made)
            return made;
        made->setUrlName(title);
        // scaled() ignores the aspect ratio by default, so the 480 by 320 picture is squeezed to
        // exactly 300 by 157.
        if (withImage)
            made->setImage(picture(true).scaled(300, 157));
        if (withIcon) {
            QImage icon(64, 64, QImage::Format_ARGB32);
            icon.fill(QColor(0xe6, 0x51, 0x00));
            made->setIcon(icon);
        }
        return made;
    };
    add(QStringLiteral("link-image"),
        link("https://www.example.org/travel/lisbon", QStringLiteral("Three days in Lisbon: where to eat"), true, true),
        browser);
    add(QStringLiteral("link-icon"), link("https://news.example.com/", QStringLiteral("Example News"), false, true),
        browser);
    add(QStringLiteral("link-bare"),
        link("https://docs.example.net/guide/getting-started?lang=en", QStringLiteral("Getting started"), false, false),
        browser);
    add(QStringLiteral("link-previews-off"),
        link("https://www.example.org/travel/lisbon", QStringLiteral("Three days in Lisbon: where to eat"), true, true),
        browser);
    // back() is the entry just added, so this has to follow its add() call directly, and it counts
    // on the link having been made. The data equals that of link-image; the flag is what sets the
    // two apart, besides name and age.
    items.back().linkPreviewsOff = true;
    // Two bytes under a private type, and the one entry without a source application.
    add(QStringLiteral("unknown"), Snippet::make({ typed("\x01\x02", QStringLiteral("org.example.private")) }, context),
        nullptr);
    TextSnippet* pinned = TextSnippet::make(QStringLiteral("2 eggs, 200 g flour, a pinch of salt."), context);
    // Tested here because the title and the board are set before add() gets to check for null. The
    // snippet ends up in two lists, the board and the history.
    if (pinned) {
        pinned->setTitle(QStringLiteral("Pancakes"));
        pinned->addToList(*board);
    }
    add(QStringLiteral("pinned"), pinned, editor);
    return items;
}

} // namespace Tolvan::CardTesting
