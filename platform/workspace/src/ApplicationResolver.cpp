#include <Platform/ApplicationResolver.h>

#include <algorithm>
#include <array>
#include <utility>

#include "DesktopEntryIndex.h"

#include <QDir>
#include <QSet>

namespace Platform {

namespace {

const QString kDesktopSuffix = QStringLiteral(".desktop");

// Hints come from other programs' windows: anything that could not be a
// desktop-file id or a class name is not taken as one.
QString plausibleId(const QString& text)
{
    QString trimmed = text.trimmed();
    return isPlausibleApplicationId(trimmed) ? trimmed : QString();
}

QString withoutDesktopSuffix(QString text)
{
    if (text.endsWith(kDesktopSuffix))
        text.chop(kDesktopSuffix.size());
    return text;
}

QString environmentPath(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

} // namespace

QStringList ApplicationResolver::standardApplicationDirectories()
{
    const QString home = environmentPath("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    QStringList dataDirectories { home };
    const QString system = environmentPath("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString& directory : system.split(u':', Qt::SkipEmptyParts))
        dataDirectories.append(directory);

    QStringList result;
    for (const QString& directory : std::as_const(dataDirectories)) {
        // Relative entries are invalid by the base-directory rules: they
        // would depend on whatever folder the program was started in.
        if (!QDir::isAbsolutePath(directory))
            continue;
        const QString applications = QDir::cleanPath(directory + QStringLiteral("/applications"));
        if (!result.contains(applications))
            result.append(applications);
    }
    return result;
}

ApplicationResolver::ApplicationResolver(QStringList applicationDirectories, QLocale locale)
    : m_index(std::make_unique<DesktopEntryIndex>(std::move(applicationDirectories), std::move(locale)))
{
}

ApplicationResolver::~ApplicationResolver() = default;

ApplicationIdentity ApplicationResolver::resolve(const WindowApplicationHints& hints)
{
    std::lock_guard lock(m_mutex);
    m_index->refreshIfChanged();

    const QString className = plausibleId(hints.windowClassName);
    const QString instanceName = plausibleId(hints.windowClassInstance);

    QString id = plausibleId(hints.gtkApplicationId);
    if (id.isEmpty())
        id = plausibleId(withoutDesktopSuffix(hints.kdeDesktopFile));
    // Most programs' desktop files name no StartupWMClass (GIMP's, PCManFM's)
    // and are found by their id: the instance name is mostly the program's
    // own name, in lower case like the ids.
    using Lookup = const DesktopEntry* (DesktopEntryIndex::*)(const QString&) const;
    const std::pair<Lookup, std::array<QString, 2>> lookups[] = {
        { &DesktopEntryIndex::entryForWindowClass, { className, instanceName } },
        { &DesktopEntryIndex::applicationWithIdIgnoringCase, { instanceName, className } },
        { &DesktopEntryIndex::applicationWithLastIdPart, { instanceName, className } },
    };
    for (const auto& [lookup, names] : lookups) {
        for (const QString& windowClass : names) {
            if (!id.isEmpty() || windowClass.isEmpty())
                continue;
            if (const DesktopEntry* entry = (m_index.get()->*lookup)(windowClass))
                id = entry->id;
        }
    }
    if (id.isEmpty())
        id = className;

    ApplicationIdentity identity;
    identity.bundleIdentifier = id;
    identity.windowClassName = className;
    if (const DesktopEntry* entry = id.isEmpty() ? nullptr : m_index->entry(id)) {
        identity.name = entry->name;
        identity.iconName = entry->icon;
    } else {
        identity.name = className;
    }
    return identity;
}

QStringList ApplicationResolver::categories(const QString& desktopFileId)
{
    std::lock_guard lock(m_mutex);
    m_index->refreshIfChanged();
    const DesktopEntry* entry = desktopFileId.isEmpty() ? nullptr : m_index->entry(desktopFileId);
    return entry != nullptr ? entry->categories : QStringList();
}

std::vector<InstalledApplication> ApplicationResolver::installedApplications()
{
    std::vector<InstalledApplication> result;
    {
        std::lock_guard lock(m_mutex);
        m_index->refreshIfChanged();
        result.reserve(static_cast<std::size_t>(m_index->entries().size()));
        const auto isListed = [](const DesktopEntry& entry) {
            return entry.type == u"Application" && !entry.noDisplay && !entry.hidden;
        };
        const auto isSettingsDialog
            = [](const DesktopEntry& entry) { return entry.categories.contains(QStringLiteral("Settings")); };
        // A program may install a second entry that opens its own settings
        // dialog in a desktop's settings manager (Mousepad's
        // org.xfce.mousepad-settings: "Text Editor Settings", Categories
        // Settings, Mousepad's icon). Its windows are the program's and are
        // known under the program's id, so the program is listed once.
        QSet<QString> applicationIcons;
        for (const DesktopEntry& entry : m_index->entries()) {
            if (isListed(entry) && !isSettingsDialog(entry) && !entry.icon.isEmpty())
                applicationIcons.insert(entry.icon);
        }
        for (const DesktopEntry& entry : m_index->entries()) {
            if (!isListed(entry) || (isSettingsDialog(entry) && applicationIcons.contains(entry.icon)))
                continue;
            result.push_back({ entry.id, entry.name, entry.icon });
        }
    }
    std::sort(result.begin(), result.end(),
        [](const InstalledApplication& a, const InstalledApplication& b) { return a.bundleIdentifier < b.bundleIdentifier; });
    return result;
}

std::optional<InstalledApplication> ApplicationResolver::application(const QString& desktopFileId)
{
    std::lock_guard lock(m_mutex);
    m_index->refreshIfChanged();
    const DesktopEntry* entry = desktopFileId.isEmpty() ? nullptr : m_index->entry(desktopFileId);
    if (entry == nullptr || entry->hidden)
        return std::nullopt;
    return InstalledApplication { entry->id, entry->name, entry->icon };
}

bool ApplicationResolver::isPlausibleId(const QString& text) { return isPlausibleApplicationId(text); }

} // namespace Platform
