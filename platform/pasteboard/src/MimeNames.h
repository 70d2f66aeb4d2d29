#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

// The type identifiers and X11 target names that the mapping between them
// speaks of. Shared by reading and writing so both sides name them alike.
namespace Platform::MimeNames {

inline constexpr QLatin1StringView kUtf8PlainTextType { "public.utf8-plain-text" };
inline constexpr QLatin1StringView kPlainTextType { "public.plain-text" };
inline constexpr QLatin1StringView kTextType { "public.text" };
inline constexpr QLatin1StringView kUtf16PlainTextType { "public.utf16-plain-text" };
inline constexpr QLatin1StringView kRtfType { "public.rtf" };
inline constexpr QLatin1StringView kHtmlType { "public.html" };
inline constexpr QLatin1StringView kPngType { "public.png" };
inline constexpr QLatin1StringView kJpegType { "public.jpeg" };
inline constexpr QLatin1StringView kTiffType { "public.tiff" };
inline constexpr QLatin1StringView kFileUrlType { "public.file-url" };
inline constexpr QLatin1StringView kUrlType { "public.url" };
inline constexpr QLatin1StringView kUrlNameType { "public.url-name" };
inline constexpr QLatin1StringView kConcealedType { "org.nspasteboard.ConcealedType" };

inline constexpr QLatin1StringView kUtf8PlainTextMime { "text/plain;charset=utf-8" };
inline constexpr QLatin1StringView kUtf8StringTarget { "UTF8_STRING" };
inline constexpr QLatin1StringView kPlainTextMime { "text/plain" };
inline constexpr QLatin1StringView kLatin1StringTarget { "STRING" };
inline constexpr QLatin1StringView kUtf16PlainTextMime { "text/plain;charset=utf-16" };
inline constexpr QLatin1StringView kRtfMime { "text/rtf" };
inline constexpr QLatin1StringView kApplicationRtfMime { "application/rtf" };
inline constexpr QLatin1StringView kRichTextMime { "text/richtext" };
inline constexpr QLatin1StringView kHtmlMime { "text/html" };
inline constexpr QLatin1StringView kPngMime { "image/png" };
inline constexpr QLatin1StringView kJpegMime { "image/jpeg" };
inline constexpr QLatin1StringView kTiffMime { "image/tiff" };
inline constexpr QLatin1StringView kUriListMime { "text/uri-list" };
inline constexpr QLatin1StringView kGnomeCopiedFilesMime { "x-special/gnome-copied-files" };
inline constexpr QLatin1StringView kMozUrlMime { "text/x-moz-url" };
inline constexpr QLatin1StringView kPasswordHintMime { "x-kde-passwordManagerHint" };
inline constexpr QLatin1StringView kPasswordHintSecret { "secret" };

// MIME types compare without case and without the blanks some owners put
// after the ";" of a parameter ("text/plain; charset=UTF-8").
QString normalizedMime(const QString& name);

// Targets that are not content: never read, never written.
bool isNonContentTarget(const QString& name);

// Printable ASCII, so that it survives as an X11 atom name unchanged.
bool isValidTargetName(const QString& name);

} // namespace Platform::MimeNames
