#pragma once

#include <QString>

// The standard type identifiers that pasteboard items are read by. Functions,
// not QString globals, so they are right even in another file's static
// initializers.
namespace TolvanCore::TypeIdentifier {

inline QString plainText() { return QStringLiteral("public.plain-text"); }
inline QString utf8PlainText() { return QStringLiteral("public.utf8-plain-text"); }
inline QString text() { return QStringLiteral("public.text"); }
inline QString url() { return QStringLiteral("public.url"); }
inline QString urlName() { return QStringLiteral("public.url-name"); }
inline QString fileUrl() { return QStringLiteral("public.file-url"); }
inline QString flatRtfd() { return QStringLiteral("com.apple.flat-rtfd"); }
inline QString rtfd() { return QStringLiteral("com.apple.rtfd"); }
inline QString rtf() { return QStringLiteral("public.rtf"); }
inline QString html() { return QStringLiteral("public.html"); }
inline QString png() { return QStringLiteral("public.png"); }
inline QString jpeg() { return QStringLiteral("public.jpeg"); }
inline QString tiff() { return QStringLiteral("public.tiff"); }
inline QString icns() { return QStringLiteral("com.apple.icns"); }

} // namespace TolvanCore::TypeIdentifier
