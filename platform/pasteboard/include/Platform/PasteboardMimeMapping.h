#pragma once

#include <Platform/Result.h>
#include <Platform/SystemPasteboardItem.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// How pasteboard items travel over an X11 clipboard, which holds one item
// offered under MIME types and X11 target names:
//
//   public.utf8-plain-text          UTF8_STRING, text/plain;charset=utf-8 (read
//                                   in this order: GTK ends the latter's lines
//                                   with CRLF)
//   public.plain-text, public.text  text/plain: read only when no UTF-8 text
//                                   is offered (GTK's is US-ASCII with \uXXXX
//                                   escapes), written with the UTF-8 text
//   public.utf16-plain-text         text/plain;charset=utf-16
//   public.rtf                      text/rtf (read also application/rtf, text/richtext)
//   public.html                     text/html
//   public.png/jpeg/tiff            image/png, image/jpeg, image/tiff
//   public.file-url                 text/uri-list with file: URIs, one item per URI
//                                   (x-special/gnome-copied-files also written;
//                                   NULs that end a list are no part of it)
//   public.url (+ public.url-name)  text/x-moz-url, or text/uri-list with other URIs
//   org.nspasteboard.ConcealedType  x-kde-passwordManagerHint holding "secret"
//                                   (any case, blanks and trailing NULs aside)
//   any other type T                the target T itself
//
// Targets that are not content are never read or written: the X11
// pseudo-targets (TARGETS, TIMESTAMP, MULTIPLE, SAVE_TARGETS), those that ask
// the owner to act (DELETE, INSERT_SELECTION, INSERT_PROPERTY), server
// resources (PIXMAP, BITMAP, DRAWABLE, COLORMAP, FOREGROUND, BACKGROUND),
// ICCCM's information about the selection and its owner (LENGTH,
// LIST_LENGTH, HOSTNAME, IP_ADDRESS, CLASS, NAME, CLIENT_WINDOW, OWNER_OS,
// USER and the like), GTK's in-process GTK_TEXT_BUFFER_CONTENTS, and Qt's
// synthetic application/x-qt-image. TEXT and COMPOUND_TEXT carry the text in
// an encoding the owner picks and are passed over; STRING (Latin-1) is read
// as UTF-8 text only when the owner offers no other plain text.
namespace Platform {

// One format an owner offers: its target name and bytes.
struct MimeFormat {
    QString name;
    QByteArray data;

    bool operator==(const MimeFormat&) const = default;
};

// Writing. The formats that carry the items, in order, each once. Several
// items become one: the URIs of every public.file-url and public.url join,
// in item order, into one text/uri-list (and the file URIs into
// x-special/gnome-copied-files); for every other format the first item that
// has bytes for it wins. text/plain, which Qt also answers UTF8_STRING,
// STRING and TEXT from, carries the UTF-8 text of the first item that has
// one, else the first plain text, so that every text target gives the same
// text; it is written whenever UTF-8 text is. public.url-name is not written: as the owner, Qt answers
// text/x-moz-url from the URI list and has no place for a title. Types that
// are no valid target name (empty, or other than printable ASCII without
// spaces) and the non-content targets above are skipped.
std::vector<MimeFormat> mimeFormatsForItems(const std::vector<SystemPasteboardItem>& items);

// Reading, in two steps that match the two steps of Pasteboard.

// Where the bytes of one type come from: known already (read while shaping
// the items) or the first of `targets` that the owner answers.
struct PasteboardTypeSource {
    QString type;
    std::optional<QByteArray> data;
    QStringList targets;
    // STRING: ISO 8859-1 bytes, turned into UTF-8.
    bool isLatin1 { false };

    bool operator==(const PasteboardTypeSource&) const = default;
};

struct PasteboardReadPlan {
    std::vector<std::vector<PasteboardTypeSource>> items;
    // The owner offers URI lists that were not read yet: the plan lacks
    // their links, and the items the links make.
    bool hasUnreadLinks { false };

    std::vector<QStringList> itemTypes() const;
    bool operator==(const PasteboardReadPlan&) const = default;
};

// Of the targets an owner offers, those whose bytes decide the items' shape
// and must be read before planning: the URI lists and the password hint.
QStringList shapingTargets(const QStringList& offeredTargets);
// The password hint alone: what is read before deciding whether to take the
// content at all, so nothing else of content that is passed over is asked for.
QStringList hintTargets(const QStringList& offeredTargets);
// The URI lists alone: read once the content is to be taken.
QStringList linkTargets(const QStringList& offeredTargets);

// Whether a password manager's hint value means the content is concealed:
// "secret" in any case, with surrounding ASCII blanks and trailing NULs
// (`echo secret | xclip` sends "secret\n") dropped.
bool isConcealingPasswordHint(const QByteArray& value);

// Whether the URI lists' bytes are among the shaping data yet.
enum class LinkReading {
    Done, // read (a list the owner refused is simply missing)
    Pending, // not read: the plan leaves the links out and says so
};

// The items of content offered under the targets, given the bytes of its
// shaping targets (a shaping target the owner refused is simply missing).
// Content without any readable type gives no item.
PasteboardReadPlan planPasteboardRead(const QStringList& offeredTargets, const QHash<QString, QByteArray>& shapingData,
    LinkReading links = LinkReading::Done);

// Converts one target: its bytes, absent when the owner refuses it, or an
// error that ends the whole reading (a hung owner).
using TargetFetcher = std::function<Result<std::optional<QByteArray>>(const QString& target)>;

// The bytes of the wanted types (see Pasteboard::readItems), fetched through
// `fetch` in order. Of an item's picture, offered in every format its owner
// can encode and some formats under several names (GTK: BMP under three,
// ICO under eight), one rendering is read, where the first of them stands:
// public.png, else public.jpeg, else public.tiff, else the first other raster
// format, passing over those that give no bytes or empty ones. A vector
// drawing (SVG, EMF, WMF, EPS) is no rendering and is read as any type. A
// wanted item past the plan's items, or a type the plan does not know,
// gives nothing.
Result<std::vector<SystemPasteboardItem>> resolvePasteboardRead(const PasteboardReadPlan& plan,
    const std::vector<QStringList>& wantedTypes, const TargetFetcher& fetch);

// The plan of formats held in this process (our own clipboard, or an
// in-memory one): every type's bytes are known already, STRING converted,
// so resolving it asks for nothing.
PasteboardReadPlan planFormatsRead(const std::vector<MimeFormat>& formats);

} // namespace Platform
