/*
 * Loads a folder of per-language JSON tables into memory and answers lookups from it. open makes
 * one Localization per "*.lproj" folder through readLocalization, which sorts files by suffix into
 * readStrings and readPlurals; both parse through readTableFile. Bad input below the bundle folder
 * is logged and dropped, and only a missing bundle folder is an error. localizationBundle ties
 * this to the current location and keeps what it opened. Two mutexes guard the shared state: one
 * the location override, the other the opened bundles.
 */
#include <TolvanLocalization/LocalizationBundle.h>

#include "BundleLocationOverride.h"

#include <Platform/BuildInfo.h>
#include <Platform/Fatal.h>
#include <Platform/SystemLog.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace TolvanLocalization {

namespace {

// Far above any real table; a larger file is not ours.
constexpr qint64 kMaxTableBytes = 4 * 1024 * 1024;

constexpr QLatin1String kStringsSuffix(".strings.json");
constexpr QLatin1String kPluralsSuffix(".plurals.json");

// Built on first use, so it is ready whenever a table is read, whatever the order in which statics
// are initialized.
const Platform::SystemLogger& logger()
{
    static const Platform::SystemLogger instance(std::string(Platform::kBundleIdentifier), "Localization");
    return instance;
}

// Guards locationOverride(); take it before touching that value, as the setter and
// bundleLocation() do.
std::mutex& locationMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<QString>& locationOverride()
{
    static std::optional<QString> location;
    return location;
}

// Logs and answers an empty object when the file is not a JSON object.
QJsonObject readTableFile(const QString& path)
{
    QFile file(path);
    // Checked before the read, so an oversized file is never pulled into memory. A file of exactly
    // the limit still passes.
    if (file.size() > kMaxTableBytes) {
        logger().write(Platform::LogType::Error, "Localization table too large: " + QFileInfo(path).fileName().toStdString());
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        logger().write(Platform::LogType::Error, "Can't read localization table: " + QFileInfo(path).fileName().toStdString());
        return {};
    }
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(file.readAll(), &error);
    // A top-level array parses without an error, hence the separate test for an object.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        logger().write(Platform::LogType::Error,
            "Malformed localization table " + QFileInfo(path).fileName().toStdString() + ": " + error.errorString().toStdString());
        return {};
    }
    return document.object();
}

void logSkipped(const QString& file, const QString& key)
{
    logger().write(Platform::LogType::Error,
        "Skipped malformed entry \"" + key.toStdString() + "\" of " + QFileInfo(file).fileName().toStdString());
}

// A value that is not a string costs only its own key; the rest of the table is kept.
Localization::Strings readStrings(const QString& path)
{
    Localization::Strings strings;
    const auto object = readTableFile(path);
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        if (!entry->isString()) {
            logSkipped(path, entry.key());
            continue;
        }
        strings.emplace(entry.key().toStdString(), entry->toString().toStdString());
    }
    return strings;
}

// All or nothing: one variable that is not an object, or one form that is not a string, rejects
// the whole entry. A value that is no object itself becomes an empty one and fails the first test.
std::optional<PluralEntry> pluralEntry(const QJsonValue& value)
{
    const auto object = value.toObject();
    if (!object.value(QStringLiteral("format")).isString() || !object.value(QStringLiteral("variables")).isObject())
        return std::nullopt;
    PluralEntry entry { object.value(QStringLiteral("format")).toString().toStdString(), {} };
    const auto variables = object.value(QStringLiteral("variables")).toObject();
    for (auto variable = variables.begin(); variable != variables.end(); ++variable) {
        if (!variable->isObject())
            return std::nullopt;
        Platform::PluralForms forms;
        const auto categories = variable->toObject();
        for (auto form = categories.begin(); form != categories.end(); ++form) {
            if (!form->isString())
                return std::nullopt;
            forms.emplace(form.key().toStdString(), form->toString().toStdString());
        }
        entry.variables.emplace(variable.key().toStdString(), std::move(forms));
    }
    return entry;
}

Localization::Plurals readPlurals(const QString& path)
{
    Localization::Plurals plurals;
    const auto object = readTableFile(path);
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        auto parsed = pluralEntry(*entry);
        if (!parsed) {
            logSkipped(path, entry.key());
            continue;
        }
        plurals.emplace(entry.key().toStdString(), std::move(*parsed));
    }
    return plurals;
}

// The table name is the file name without its suffix: "Localizable.strings.json" fills
// strings["Localizable"]. Files with neither suffix are ignored.
Localization readLocalization(const QDir& folder, std::string language)
{
    Localization localization { language, Platform::PluralRules::forLocale(language), {}, {} };
    const auto files = folder.entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const auto& name : files) {
        const auto path = folder.filePath(name);
        if (name.endsWith(kStringsSuffix))
            localization.strings.emplace(name.chopped(kStringsSuffix.size()).toStdString(), readStrings(path));
        else if (name.endsWith(kPluralsSuffix))
            localization.plurals.emplace(name.chopped(kPluralsSuffix.size()).toStdString(), readPlurals(path));
    }
    return localization;
}

} // namespace

// Null means that the table or the key is absent. Otherwise the pointer leads into this object's
// map and must not outlive it.
const std::string* Localization::string(std::string_view table, std::string_view key) const
{
    const auto found = strings.find(table);
    if (found == strings.end())
        return nullptr;
    const auto text = found->second.find(key);
    return text == found->second.end() ? nullptr : &text->second;
}

const PluralEntry* Localization::plural(std::string_view table, std::string_view key) const
{
    const auto found = plurals.find(table);
    if (found == plurals.end())
        return nullptr;
    const auto entry = found->second.find(key);
    return entry == found->second.end() ? nullptr : &entry->second;
}

// m_empty carries English plural rules but no tables, so localization() has something to refer to
// even when no English folder exists.
LocalizationBundle::LocalizationBundle(QString path)
    : m_path(std::move(path))
    , m_empty { std::string(kDevelopmentLanguage), Platform::PluralRules::forLocale(kDevelopmentLanguage), {}, {} }
{
}

Platform::Result<std::shared_ptr<const LocalizationBundle>> LocalizationBundle::open(const QString& path)
{
    const QDir root(path);
    if (!QFileInfo(path).isDir())
        return Platform::Error { LocalizationErrorCode::NoBundle, "No localization bundle at " + path.toStdString() };

    // The constructor is private, out of reach of std::make_shared. The bundle is filled through
    // this non-const pointer and leaves only as const.
    std::shared_ptr<LocalizationBundle> bundle(new LocalizationBundle(path));
    const auto folders = root.entryList({ QStringLiteral("*.lproj") }, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const auto& folder : folders) {
        // Cuts the six characters of ".lproj" and unifies the separator: "pt-BR.lproj" becomes
        // "pt_BR". If two folders yield the same language, emplace keeps the first in name order.
        auto language = folder.chopped(6).replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
        if (language.empty())
            continue;
        bundle->m_localizations.emplace(language, readLocalization(QDir(root.filePath(folder)), language));
    }
    return std::shared_ptr<const LocalizationBundle>(std::move(bundle));
}

std::vector<std::string> LocalizationBundle::languages() const
{
    std::vector<std::string> result;
    for (const auto& [language, localization] : m_localizations)
        result.push_back(language);
    return result;
}

// Names must match exactly: "de_AT" does not find "de" unless the caller lists both, in order of
// preference. The reference points into the bundle and is valid only while the bundle lives.
const Localization& LocalizationBundle::localization(const std::vector<std::string>& candidates) const
{
    for (const auto& candidate : candidates) {
        if (const auto found = m_localizations.find(candidate); found != m_localizations.end())
            return found->second;
    }
    if (const auto found = m_localizations.find(kDevelopmentLanguage); found != m_localizations.end())
        return found->second;
    return m_empty;
}

void setBundleLocationForTesting(std::optional<QString> location)
{
    const std::lock_guard lock(locationMutex());
    locationOverride() = std::move(location);
}

// Returns a copy made under the lock, so a later override cannot change the string a caller holds.
QString bundleLocation()
{
    const std::lock_guard lock(locationMutex());
    return locationOverride().value_or(QStringLiteral(":/TolvanLocalization.bundle"));
}

std::shared_ptr<const LocalizationBundle> localizationBundle()
{
    // Opened bundles are kept per location: the tables are parsed once, and
    // each call still checks that the bundle is where it was.
    static std::mutex mutex;
    // Entries are never removed or reloaded, so a location keeps its first bundle even if the
    // files in it change.
    static std::map<QString, std::shared_ptr<const LocalizationBundle>> opened;

    // The location's lock is released before the cache's lock is taken, so the two are never held
    // together.
    const auto location = bundleLocation();
    // Comes before the cache lookup, so a folder that has vanished stops the process even when its
    // bundle was already opened.
    if (!QFileInfo(location).isDir())
        Platform::fatalError("Can't find 'TolvanLocalization' bundle");

    // Held while the bundle is opened too: threads that arrive together wait for one parse and
    // share its result.
    const std::lock_guard lock(mutex);
    if (const auto found = opened.find(location); found != opened.end())
        return found->second;
    auto bundle = LocalizationBundle::open(location);
    // The folder can disappear between the check above and open(), so the result is tested before
    // it is dereferenced.
    if (!bundle)
        Platform::fatalError("Can't find 'TolvanLocalization' bundle");
    opened.emplace(location, *bundle);
    return *bundle;
}

} // namespace TolvanLocalization
