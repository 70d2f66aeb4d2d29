#pragma once

#include <Platform/ImageCodec.h>

#include <QImage>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <optional>

namespace Platform {

// What a web page says about itself in its head.
struct LinkMetadata {
    // The page's address after redirects.
    QUrl url;
    // og:title, else <title>, with white space collapsed; nothing when the
    // page names neither (or is not HTML).
    std::optional<QString> title;
    // The site's icon: the page's apple-touch-icon, else its first bitmap
    // <link rel="icon">, else /favicon.ico. Nothing when that address gives
    // no PNG, JPEG or TIFF picture (an .ico file counts when it holds a PNG).
    std::optional<QImage> icon;
    // The page's og:image; nothing when it has none or it gives no picture.
    std::optional<QImage> image;

    bool operator==(const LinkMetadata&) const = default;
};

// Bounds on one fetch. A copied link leads anywhere: to a page that never
// ends, a server that never answers, an image of gigapixels.
struct LinkFetchLimits {
    static constexpr int kDefaultMaxRedirects = 5;
    static constexpr std::chrono::milliseconds kDefaultTimeout { 10'000 };
    static constexpr std::int64_t kDefaultMaxPageBytes = std::int64_t { 2 } * 1024 * 1024;
    static constexpr std::int64_t kDefaultMaxImageBytes = std::int64_t { 5 } * 1024 * 1024;
    // 4096 by 4096 pixels: more than a preview or an icon ever needs.
    static constexpr ImageDecodingLimits kDefaultImageDecoding { 8192, std::int64_t { 64 } * 1024 * 1024 };

    // Redirects followed per address (the page, the icon, the image each).
    int maxRedirects { kDefaultMaxRedirects };
    // For the page with its redirects, and again for the icon and for the
    // image, from the request to the last byte.
    std::chrono::milliseconds timeout { kDefaultTimeout };
    // Of a page only its head is read, and never more than this: a longer
    // page is cut here.
    std::int64_t maxPageBytes { kDefaultMaxPageBytes };
    // A larger icon or image is refused: reading stops at the limit.
    std::int64_t maxImageBytes { kDefaultMaxImageBytes };
    ImageDecodingLimits imageDecoding { kDefaultImageDecoding };

    bool operator==(const LinkFetchLimits&) const = default;
};

} // namespace Platform
