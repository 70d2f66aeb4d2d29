#include <Platform/PasteboardMimeMapping.h>

#include "MimeNames.h"

#include <algorithm>
#include <utility>

namespace Platform {

using namespace MimeNames;

namespace {

// How much a type is wanted as the one rendering of an item's picture; absent
// for a type that is no rendering of a picture. A vector drawing (SVG, EMF,
// WMF, EPS) says more than its pixels and is kept beside them.
std::optional<int> renderingPreference(const QString& type)
{
    if (type == kPngType)
        return 0;
    if (type == kJpegType)
        return 1;
    if (type == kTiffType)
        return 2;
    const QString mime = normalizedMime(type);
    // GTK names ICO under two names outside image/ as well.
    if (mime == u"application/ico" || mime == u"text/ico")
        return 3;
    if (!mime.startsWith(u"image/"))
        return std::nullopt;
    const QStringView subtype = QStringView(mime).sliced(6);
    static constexpr QLatin1StringView kDrawings[] { QLatin1StringView("emf"), QLatin1StringView("x-emf"),
        QLatin1StringView("wmf"), QLatin1StringView("x-wmf"), QLatin1StringView("eps"), QLatin1StringView("x-eps") };
    if (subtype.contains(u"svg") || std::find(std::begin(kDrawings), std::end(kDrawings), subtype) != std::end(kDrawings))
        return std::nullopt;
    return 3;
}

enum class EmptyBytes { Count, AreNone };

// The bytes of one type: known already, or from the first of its targets
// that the owner answers (with bytes, when empty ones are none).
Result<std::optional<QByteArray>> readSource(const PasteboardTypeSource& source, const TargetFetcher& fetch, EmptyBytes empty)
{
    if (source.data) {
        if (empty == EmptyBytes::AreNone && source.data->isEmpty())
            return std::optional<QByteArray> {};
        return source.data;
    }
    for (const QString& target : source.targets) {
        Result<std::optional<QByteArray>> fetched = fetch(target);
        TOLVAN_TRY(fetched);
        if (!fetched->has_value() || (empty == EmptyBytes::AreNone && (*fetched)->isEmpty()))
            continue;
        QByteArray bytes = std::move(**fetched);
        return std::optional<QByteArray>(source.isLatin1 ? QString::fromLatin1(bytes).toUtf8() : std::move(bytes));
    }
    return std::optional<QByteArray> {};
}

struct Picture {
    QString type;
    QByteArray bytes;
};

// The picture of one item: its most wanted rendering that gives bytes.
// Owners such as GIMP encode each format on request, so the others are
// never asked for.
Result<std::optional<Picture>> readPicture(const std::vector<PasteboardTypeSource>& sources, const QStringList& wanted,
    const TargetFetcher& fetch)
{
    std::vector<std::pair<int, const PasteboardTypeSource*>> renderings;
    for (const PasteboardTypeSource& source : sources) {
        if (const std::optional<int> preference = renderingPreference(source.type); preference && wanted.contains(source.type))
            renderings.emplace_back(*preference, &source);
    }
    std::stable_sort(renderings.begin(), renderings.end(), [](const auto& left, const auto& right) { return left.first < right.first; });
    for (const auto& [preference, source] : renderings) {
        TOLVAN_TRY_ASSIGN(std::optional<QByteArray> bytes, readSource(*source, fetch, EmptyBytes::AreNone));
        if (bytes)
            return std::optional<Picture>(Picture { source->type, std::move(*bytes) });
    }
    return std::optional<Picture> {};
}

} // namespace

Result<std::vector<SystemPasteboardItem>> resolvePasteboardRead(const PasteboardReadPlan& plan,
    const std::vector<QStringList>& wantedTypes, const TargetFetcher& fetch)
{
    std::vector<SystemPasteboardItem> items;
    items.reserve(wantedTypes.size());
    for (std::size_t index = 0; index < wantedTypes.size(); ++index) {
        static const std::vector<PasteboardTypeSource> kNoSources;
        const auto& sources = index < plan.items.size() ? plan.items[index] : kNoSources;
        SystemPasteboardItem item;
        // Read where the first of its renderings stands among the wanted types.
        bool pictureRead = false;
        std::optional<Picture> picture;
        for (const QString& type : wantedTypes[index]) {
            const auto source = std::find_if(sources.begin(), sources.end(), [&](const PasteboardTypeSource& candidate) { return candidate.type == type; });
            if (source == sources.end())
                continue;
            if (renderingPreference(type)) {
                if (!pictureRead) {
                    TOLVAN_TRY_ASSIGN(picture, readPicture(sources, wantedTypes[index], fetch));
                    pictureRead = true;
                }
                if (picture && picture->type == type)
                    item.setData(type, std::move(picture->bytes));
                continue;
            }
            TOLVAN_TRY_ASSIGN(std::optional<QByteArray> bytes, readSource(*source, fetch, EmptyBytes::Count));
            if (bytes)
                item.setData(type, std::move(*bytes));
        }
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace Platform
