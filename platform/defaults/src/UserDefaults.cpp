/*
 * Gives typed access to settings and hands out the shared stores behind them. The typed getters go
 * through typed(), which reads the effective value, checks its type and falls back to the
 * registered default. standard() and makeSuite() use one process-wide registry, whose mutex guards
 * the map from file path to store, so that requests for one file get the same object while someone
 * holds it. synchronizeAll() collects the live stores under that mutex and synchronizes them after
 * releasing it.
 */
#include <Platform/UserDefaults.h>

#include <Platform/SystemLog.h>
#include <Platform/UserDefaultsImpl.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace Platform {

namespace fs = std::filesystem;

namespace {

// Common file systems allow 255 bytes in a file name; 200 plus ".json" makes 205.
constexpr qsizetype kMaxSuiteNameBytes = 200;

fs::path defaultsDirectory()
{
    // Relative values are ignored, as every XDG-aware program does.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    fs::path base = configHome && configHome[0] == '/'
        ? fs::path(configHome)
        : fs::path(QFile::encodeName(QDir::homePath()).toStdString()) / ".config";
    return base / "Tolvan";
}

Status validateSuiteName(const QString& name)
{
    // The checks run on the encoded bytes, which become the file name: 150 letters "é" take at
    // least 300 bytes in UTF-8 and are refused.
    const QByteArray bytes = QFile::encodeName(name);
    auto refuse = [](const char* reason) {
        return posixError(EINVAL, std::string("Invalid user defaults suite name: ") + reason);
    };
    if (bytes.isEmpty())
        return refuse("it is empty");
    if (bytes.size() > kMaxSuiteNameBytes)
        return refuse("it is longer than 200 bytes");
    if (bytes.contains('/'))
        return refuse("it contains '/'");
    if (bytes.contains('\0'))
        return refuse("it contains a NUL character");
    // Two dots in a row are refused anywhere in the name, so "a..b" fails while "a.b" passes.
    if (bytes == "." || bytes.contains(".."))
        return refuse("it is or contains a relative folder (\".\" or \"..\")");
    return {};
}

// One live instance per file, so two users of a suite share writes and
// observers. Never destroyed: the standard defaults may be used until exit.
struct Registry {
    std::mutex mutex;
    std::shared_ptr<UserDefaults> standard;
    // Weak references, so a suite's store goes away with its last user; the expired entry stays
    // and is filled again on the next request.
    std::map<fs::path, std::weak_ptr<UserDefaultsImpl>> instances;

    // Requires `mutex`.
    std::shared_ptr<UserDefaultsImpl> instance(const fs::path& file)
    {
        // Normalised so that spellings such as "a/./b" and "a/b" share one slot; this works on the
        // text alone and does not resolve symbolic links.
        auto& slot = instances[file.lexically_normal()];
        if (auto existing = slot.lock())
            return existing;
        auto created = std::make_shared<UserDefaultsImpl>(file);
        slot = created;
        return created;
    }
};

Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}

const SystemLogger& logger()
{
    static const SystemLogger instance("UserDefaults", "UserDefaults");
    return instance;
}

const char* typeName(DefaultsValue::Type type)
{
    switch (type) {
    case DefaultsValue::Type::Data:
        return "data";
    case DefaultsValue::Type::String:
        return "text";
    case DefaultsValue::Type::Integer:
        return "integer";
    case DefaultsValue::Type::Double:
        return "double";
    case DefaultsValue::Type::Boolean:
        return "flag";
    case DefaultsValue::Type::Date:
        return "date";
    case DefaultsValue::Type::Array:
        return "list";
    case DefaultsValue::Type::Map:
        return "map";
    }
    return "value";
}

template<typename T>
using Extract = std::optional<T> (*)(const DefaultsValue&);

// Turns an accessor that returns a pointer into an Extract: null becomes nullopt, and a match is
// copied out, so the result does not depend on the lifetime of `value`.
template<auto accessor>
auto member(const DefaultsValue& value) -> std::optional<std::remove_cvref_t<decltype(*(value.*accessor)())>>
{
    if (const auto* typedValue = (value.*accessor)())
        return *typedValue;
    return std::nullopt;
}

std::optional<QStringList> texts(const DefaultsValue& value)
{
    const auto* elements = value.asArray();
    if (!elements)
        return std::nullopt;
    QStringList list;
    list.reserve(qsizetype(elements->size()));
    // One element that is not text fails the whole list, while an empty array gives an empty list,
    // not nullopt.
    for (const auto& element : *elements) {
        const QString* text = element.asString();
        if (!text)
            return std::nullopt;
        list.append(*text);
    }
    return list;
}

// The effective value when it has the type, else the registered one when
// that has it. The log names the key and the types, never the value.
template<typename T>
std::optional<T> typed(const UserDefaults& defaults, const QString& key, Extract<T> extract, const char* expected)
{
    const auto value = defaults.value(key);
    if (!value)
        return std::nullopt;
    if (auto result = extract(*value))
        return result;
    // With text stored under a key whose registered default is the integer 3, integer() logs the
    // mismatch and returns 3; with nothing registered it returns 0.
    logger().write(LogType::Error,
        "The setting \"" + key.toStdString() + "\" is of type " + typeName(value->type()) + ", not " + expected
            + "; its registered default applies");
    // When the mismatched value was itself the registered one, this extraction fails too and the
    // result is nullopt.
    if (const auto registered = defaults.registeredValue(key))
        return extract(*registered);
    return std::nullopt;
}

} // namespace

std::optional<QString> UserDefaults::string(const QString& key) const
{
    return typed<QString>(*this, key, member<&DefaultsValue::asString>, "text");
}

std::int64_t UserDefaults::integer(const QString& key) const
{
    return typed<std::int64_t>(*this, key, member<&DefaultsValue::asInteger>, "integer").value_or(0);
}

double UserDefaults::doubleValue(const QString& key) const
{
    return typed<double>(*this, key, member<&DefaultsValue::asDouble>, "double").value_or(0.0);
}

bool UserDefaults::boolean(const QString& key) const
{
    return typed<bool>(*this, key, member<&DefaultsValue::asBoolean>, "flag").value_or(false);
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    return typed<QByteArray>(*this, key, member<&DefaultsValue::asData>, "data");
}

std::optional<DefaultsDate> UserDefaults::date(const QString& key) const
{
    return typed<DefaultsDate>(*this, key, member<&DefaultsValue::asDate>, "date");
}

std::optional<DefaultsValue::Array> UserDefaults::array(const QString& key) const
{
    return typed<DefaultsValue::Array>(*this, key, member<&DefaultsValue::asArray>, "list");
}

std::optional<DefaultsValue::Map> UserDefaults::map(const QString& key) const
{
    return typed<DefaultsValue::Map>(*this, key, member<&DefaultsValue::asMap>, "map");
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const
{
    return typed<QStringList>(*this, key, texts, "list of texts");
}

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    // Held by a strong reference, unlike suites, so the store lasts between calls even when no
    // caller keeps it.
    if (!shared.standard)
        shared.standard = shared.instance(defaultsDirectory() / "defaults.json");
    return shared.standard;
}

void UserDefaults::setStandardForTesting(std::shared_ptr<UserDefaults> defaults)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    // Later calls of standard() see the replacement, while callers holding the earlier object keep
    // it. After a null pointer, the next call goes back to the registry's store for the standard
    // file.
    shared.standard = std::move(defaults);
}

void UserDefaults::synchronizeAll()
{
    // Strong references keep each store alive through its save. Declared outside the locked block,
    // they are released only after the mutex is.
    std::vector<std::shared_ptr<UserDefaults>> live;
    {
        auto& shared = registry();
        std::lock_guard lock(shared.mutex);
        if (shared.standard)
            live.push_back(shared.standard);
        for (const auto& [file, instance] : shared.instances) {
            if (auto alive = instance.lock())
                live.push_back(std::move(alive));
        }
    }
    // Outside the registry's lock: a write can take a while.
    for (const auto& defaults : live)
        defaults->synchronize();
}

Result<std::shared_ptr<UserDefaults>> UserDefaults::makeSuite(const QString& name)
{
    TOLVAN_TRY(validateSuiteName(name));
    // The suite name "defaults" leads to the same file as standard().
    const fs::path file = defaultsDirectory() / (QFile::encodeName(name).toStdString() + ".json");
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    return std::shared_ptr<UserDefaults>(shared.instance(file));
}

} // namespace Platform
