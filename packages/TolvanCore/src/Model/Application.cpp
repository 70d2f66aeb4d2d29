#include <TolvanCore/Application.h>

#include <TolvanCore/ColorPacking.h>
#include <TolvanCore/ImageProcessing.h>
#include <TolvanCore/Snippet.h>

#include <Platform/BuildInfo.h>
#include <Platform/ImageCodec.h>
#include <Platform/Predicate.h>

namespace TolvanCore {

namespace {

// The icon's display size in points, carried as its device pixel ratio.
void setDisplaySize(QImage& icon)
{
    if (icon.isNull() || icon.width() <= 0)
        return;
    icon.setDevicePixelRatio(icon.width() / Application::kIconSize.width());
}

// What the stored PNG would hold of each: the same pixels in one format.
bool samePixels(const QImage& stored, const QImage& given)
{
    if (stored.isNull() || given.isNull())
        return stored.isNull() && given.isNull();
    if (stored.size() != given.size())
        return false;
    return stored.convertToFormat(QImage::Format_ARGB32) == given.convertToFormat(QImage::Format_ARGB32);
}

// The PNG text chunk that carries the stored icon's pixel digest. Readers
// that do not know it skip it, so the bytes stay a plain PNG.
constexpr const char* kPixelDigestKey = "TolvanPixels";

// A digest of the pixels as the PNG keeps them (straight ARGB, 8 bits each),
// with the size; stable across machines and versions, since stored icons
// carry it. Not for security: a collision only keeps a stale icon.
QByteArray pixelDigest(const QImage& image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(pixels.width()) << 32)
        ^ static_cast<std::uint64_t>(pixels.height());
    const auto mix = [&hash](std::uint64_t word) {
        hash ^= word * 0xC2B2AE3D27D4EB4Full;
        hash = ((hash << 31) | (hash >> 33)) * 0x9E3779B97F4A7C15ull;
    };
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        int x = 0;
        for (; x + 1 < pixels.width(); x += 2)
            mix(static_cast<std::uint64_t>(line[x]) | (static_cast<std::uint64_t>(line[x + 1]) << 32));
        if (x < pixels.width())
            mix(line[x]);
    }
    hash ^= hash >> 29;
    return QByteArray::number(static_cast<qulonglong>(hash), 16).rightJustified(16, '0');
}

quint32 bigEndian32(const char* bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    return (quint32(data[0]) << 24) | (quint32(data[1]) << 16) | (quint32(data[2]) << 8) | quint32(data[3]);
}

// The digest a stored PNG carries, read from its text chunks before the image
// data without decoding anything; absent for icons stored without one
// (older records, records from other devices).
std::optional<QByteArray> storedPixelDigest(const QByteArray& png)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!png.startsWith(signature))
        return std::nullopt;
    const QByteArray keyword = QByteArray(kPixelDigestKey) + '\0';
    qsizetype at = signature.size();
    while (png.size() - at >= 12) {
        const quint32 length = bigEndian32(png.constData() + at);
        if (static_cast<qsizetype>(length) > png.size() - at - 12)
            return std::nullopt;
        const QByteArrayView type(png.constData() + at + 4, 4);
        const QByteArrayView data(png.constData() + at + 8, static_cast<qsizetype>(length));
        if (type == "IDAT" || type == "IEND")
            return std::nullopt;
        if (type == "tEXt" && data.startsWith(keyword))
            return data.sliced(keyword.size()).toByteArray();
        at += 12 + static_cast<qsizetype>(length);
    }
    return std::nullopt;
}

// The digest of the image whose cache key is `key`: the front application's
// icon is the same image copy after copy, and its digest is most of the
// comparison's cost. Per thread, as contexts of other threads ask too.
QByteArray rememberedPixelDigest(const QImage& image, qint64 key)
{
    thread_local qint64 rememberedKey = 0;
    thread_local QByteArray remembered;
    if (key == 0 || key != rememberedKey) {
        remembered = pixelDigest(image);
        rememberedKey = key;
    }
    return remembered;
}

// Whether the stored icon holds the given pixels. A stored digest answers
// without decoding the PNG, which was most of the first copy after a start.
// `givenKey` is the cache key of the image the pixels came in (a copy whose
// display size was set has a key of its own).
bool sameIcon(const Application& application, const QByteArray* stored, const QImage& given, qint64 givenKey)
{
    if (stored && !given.isNull()) {
        if (auto digest = storedPixelDigest(*stored))
            return *digest == rememberedPixelDigest(given, givenKey);
    }
    return samePixels(application.icon(), given);
}

} // namespace

QString Application::bundleIdentifier() const { return stringValue("bundleIdentifier").value_or(QString()); }
void Application::setBundleIdentifier(const QString& bundleIdentifier) { setValue("bundleIdentifier", bundleIdentifier); }
QString Application::name() const { return stringValue("name").value_or(QString()); }
void Application::setName(const QString& name) { setValue("name", name); }

QImage Application::icon() const
{
    auto bytes = bytesValue("icon");
    if (!bytes) {
        m_decodedIconBytes = QByteArray();
        m_decodedIcon = QImage();
        return QImage();
    }
    if (m_decodedIcon.isNull() || *bytes != m_decodedIconBytes) {
        auto image = Platform::decodeImage(*bytes);
        if (!image)
            return QImage();
        m_decodedIconBytes = *bytes;
        m_decodedIcon = *image;
    }
    return m_decodedIcon;
}

void Application::setIcon(const QImage& icon)
{
    QImage marked = icon;
    if (!marked.isNull())
        marked.setText(kPixelDigestKey, QString::fromLatin1(pixelDigest(icon)));
    auto png = pngData(marked);
    setValue("icon", png ? Platform::Value(*png) : Platform::Value());
}

QColor Application::color() const
{
    return colorFromArgbValue(static_cast<std::uint64_t>(integerValue("color").value_or(0)));
}

void Application::setColor(const QColor& color) { setValue("color", static_cast<qint64>(argbValue(color))); }

std::vector<Snippet*> Application::snippets() const
{
    std::vector<Snippet*> result;
    for (ManagedObject* item : objects("snippets")) {
        if (auto* snippet = dynamic_cast<Snippet*>(item))
            result.push_back(snippet);
    }
    return result;
}

const QHash<QString, std::uint64_t>& Application::knownColors()
{
    // The rows for other platforms' own applications keep their identifiers:
    // records synchronised from those machines carry them.
    static const QHash<QString, std::uint64_t> table {
        { QString::fromUtf8(Platform::kBundleIdentifier), 0xF8B92E },
        { "com.adobe.Acrobat", 0x9B0A00 },
        { "com.adobe.AfterEffects", 0x3B3B92 },
        { "com.adobe.Dreamweaver", 0x285C28 },
        { "com.adobe.flash", 0x901313 },
        { "com.adobe.Fonts", 0x34363A },
        { "com.adobe.illustrator", 0xE58B00 },
        { "com.adobe.InDesign", 0xC0264D },
        { "com.adobe.Lean", 0x74528F },
        { "com.adobe.Photoshop", 0x005C90 },
        { "com.adobe.RoboHelp", 0x0A957C },
        { "com.adobe.XD", 0x85156B },
        { "com.agilebits.onepassword7", 0x299DE6 },
        { "com.apple.AddressBook", 0xAB8248 },
        { "com.apple.AppStore", 0x62A9F5 },
        { "com.apple.calculator", 0x5B5F61 },
        { "com.apple.dt.Xcode", 0x62A9F5 },
        { "com.apple.finder", 0x62A9F5 },
        { "com.apple.iCal", 0xF0554D },
        { "com.apple.iBooksX", 0xFA9214 },
        { "com.apple.iWork.Keynote", 0x62A9F5 },
        { "com.apple.iWork.Numbers", 0x52CC64 },
        { "com.apple.iWork.Pages", 0xFA9214 },
        { "com.apple.mail", 0x62A9F5 },
        { "com.apple.Photos", 0xF0554D },
        { "com.apple.reminders", 0xF0554D },
        { "com.apple.Safari", 0x62A9F5 },
        { "com.apple.Terminal", 0x454D4D },
        { "com.apple.TextEdit", 0x9C9C9C },
        { "com.bohemiancoding.sketch3", 0xFF8D00 },
        { "com.figma.Desktop", 0x18A0FB },
        { "com.framer.electron", 0x2983DA },
        { "com.google.Chrome", 0x4285F4 },
        { "com.linear", 0x4952C1 },
        { "com.microsoft.Excel", 0x107C41 },
        { "com.microsoft.onenote.mac", 0x963CBA },
        { "com.microsoft.Outlook", 0x0078D4 },
        { "com.microsoft.Powerpoint", 0xCF4D2B },
        { "com.microsoft.teams", 0x4650C2 },
        { "com.microsoft.Word", 0x185ABD },
        { "com.microsoft.VSCode", 0x0D76BD },
        { "com.tinyspeck.slackmacgap", 0x611F69 },
        { "notion.id", 0x000000 },
        { "ru.keepcoder.Telegram", 0x50A5DF },
        { "com.tdesktop.Telegram", 0x50A5DF },
    };
    return table;
}

QColor Application::colorFor(const QString& bundleIdentifier, const QImage& icon)
{
    if (auto known = knownColors().find(bundleIdentifier); known != knownColors().end())
        return colorFromArgbValue(*known);
    if (auto dominant = dominantColor(icon))
        return *dominant;
    return platformGrayColor();
}

namespace {

// The stored application of the identifier; null when there is none.
Platform::Result<Application*> fetchApplication(const QString& bundleIdentifier, Platform::ManagedObjectContext& context)
{
    Platform::FetchRequest request(Application::kEntityName);
    request.predicate = Platform::Key("bundleIdentifier") == bundleIdentifier;
    request.fetchLimit = 1;
    TOLVAN_TRY_ASSIGN(const auto found, context.fetch(request));
    return found.empty() ? nullptr : dynamic_cast<Application*>(found.front());
}

} // namespace

Platform::Result<Application*> Application::findOrCreate(const QString& bundleIdentifier, const QString& name, QImage& icon,
    Platform::ManagedObjectContext& context)
{
    TOLVAN_TRY_ASSIGN(Application* application, fetchApplication(bundleIdentifier, context));
    if (!application)
        return create(bundleIdentifier, name, icon, context);
    const qint64 givenKey = icon.cacheKey();
    setDisplaySize(icon);
    // Compared as pixels rather than as PNG bytes: this runs on every copy,
    // and encoding the icon twice was most of a capture's cost.
    const auto stored = application->bytesValue("icon");
    if (sameIcon(*application, stored ? &*stored : nullptr, icon, givenKey))
        return application;
    application->setIcon(icon);
    application->setColor(colorFor(bundleIdentifier, icon));
    return application;
}

Platform::Result<Application*> Application::findOrCreate(const Platform::RunningApplication& running,
    Platform::ManagedObjectContext& context)
{
    if (running.bundleIdentifier.isEmpty() || running.localizedName.isEmpty())
        return static_cast<Application*>(nullptr);
    QImage icon = running.icon;
    if (icon.isNull()) {
        // An icon the desktop cannot draw (one that exists only as SVG, with
        // no SVG icon engine) does not make the application unknown: a new
        // record keeps no icon, so the cards draw their generic one, and a
        // stored icon stays.
        TOLVAN_TRY_ASSIGN(Application* application, fetchApplication(running.bundleIdentifier, context));
        return application ? application : create(running.bundleIdentifier, running.localizedName, icon, context);
    }
    return findOrCreate(running.bundleIdentifier, running.localizedName, icon, context);
}

Application* Application::create(const QString& bundleIdentifier, const QString& name, QImage& icon,
    Platform::ManagedObjectContext& context)
{
    auto* application = context.insertNewObject<Application>(kEntityName);
    setDisplaySize(icon);
    application->setBundleIdentifier(bundleIdentifier);
    application->setName(name);
    application->setIcon(icon);
    application->setColor(colorFor(bundleIdentifier, icon));
    return application;
}

const std::set<std::string>& Application::applicationSyncedPropertyKeys()
{
    static const std::set<std::string> keys { "bundleIdentifier", "name", "icon", "color" };
    return keys;
}

const std::set<std::string>& Application::syncedPropertyKeys() const { return applicationSyncedPropertyKeys(); }

} // namespace TolvanCore
