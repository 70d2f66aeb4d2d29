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
    auto png = pngData(icon);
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

Platform::Result<Application*> Application::findOrCreate(const QString& bundleIdentifier, const QString& name, QImage& icon,
    Platform::ManagedObjectContext& context)
{
    Platform::FetchRequest request(kEntityName);
    request.predicate = Platform::Key("bundleIdentifier") == bundleIdentifier;
    request.fetchLimit = 1;
    auto found = context.fetch(request);
    TOLVAN_TRY(found);
    if (found->empty())
        return create(bundleIdentifier, name, icon, context);
    auto* application = dynamic_cast<Application*>(found->front());
    if (!application)
        return create(bundleIdentifier, name, icon, context);
    setDisplaySize(icon);
    // Compared as pixels rather than as PNG bytes: this runs on every copy,
    // and encoding the icon twice was most of a capture's cost.
    if (samePixels(application->icon(), icon))
        return application;
    application->setIcon(icon);
    application->setColor(colorFor(bundleIdentifier, icon));
    return application;
}

Platform::Result<Application*> Application::findOrCreate(const Platform::RunningApplication& running,
    Platform::ManagedObjectContext& context)
{
    if (running.bundleIdentifier.isEmpty() || running.localizedName.isEmpty() || running.icon.isNull())
        return static_cast<Application*>(nullptr);
    QImage icon = running.icon;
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
