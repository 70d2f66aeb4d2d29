#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace Platform {

// What the head of a page names, before any address is resolved.
struct HtmlHead {
    std::optional<QString> title; // <title>
    std::optional<QString> openGraphTitle; // <meta property="og:title">
    std::optional<QString> openGraphImage; // <meta property="og:image">, as written
    QStringList touchIcons; // <link rel="apple-touch-icon(-precomposed)">, in page order
    QStringList icons; // <link rel="icon"> (and "shortcut icon") other than SVG, in page order

    bool operator==(const HtmlHead&) const = default;
};

// Titles past this many characters are cut: a page may put megabytes in one.
inline constexpr qsizetype kMaxTitleLength = 2048;

// Reads the head of a page from its first bytes (which may end anywhere).
// Reading stops at </head> or <body>. Comments, and the content of script,
// style, template and noscript elements, are passed over, so a "<title>"
// inside them counts for nothing. Texts have their character references
// decoded and their white space collapsed. The encoding is the
// Content-Type header's charset, else a <meta> charset, else UTF-8; bytes
// that do not decode become U+FFFD.
HtmlHead parseHtmlHead(const QByteArray& bytes, const QByteArray& contentType);

// Whether the bytes, from about `from` on, reach the end of the head: the
// download of a page stops there.
bool reachesHeadEnd(const QByteArray& bytes, qsizetype from);

} // namespace Platform
