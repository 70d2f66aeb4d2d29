#include <Platform/UserDefaults.h>

#include <Platform/UserDefaultsImpl.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

namespace Platform {

namespace fs = std::filesystem;

namespace {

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
    const QByteArray bytes = QFile::encodeName(name);
    auto refuse = [](const char* reason) {
        return Status(Error { EINVAL, std::string("Invalid user defaults suite name: ") + reason });
    };
    if (bytes.isEmpty())
        return refuse("it is empty");
    if (bytes.size() > kMaxSuiteNameBytes)
        return refuse("it is longer than 200 bytes");
    if (bytes.contains('/'))
        return refuse("it contains '/'");
    if (bytes.contains('\0'))
        return refuse("it contains a NUL character");
    if (bytes == "." || bytes.contains(".."))
        return refuse("it is or contains a relative folder (\".\" or \"..\")");
    return {};
}

// One live instance per file, so two users of a suite share writes and
// observers. Never destroyed: the standard defaults may be used until exit.
struct Registry {
    std::mutex mutex;
    std::shared_ptr<UserDefaults> standard;
    std::map<fs::path, std::weak_ptr<UserDefaultsImpl>> instances;

    // Requires `mutex`.
    std::shared_ptr<UserDefaultsImpl> instance(const fs::path& file)
    {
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

template<typename T>
std::optional<T> typed(const std::optional<DefaultsValue>& value, const T* (DefaultsValue::*accessor)() const)
{
    if (!value)
        return std::nullopt;
    if (const T* typedValue = ((*value).*accessor)())
        return *typedValue;
    return std::nullopt;
}

} // namespace

std::optional<QString> UserDefaults::string(const QString& key) const
{
    return typed(value(key), &DefaultsValue::asString);
}

std::int64_t UserDefaults::integer(const QString& key) const
{
    return typed(value(key), &DefaultsValue::asInteger).value_or(0);
}

double UserDefaults::doubleValue(const QString& key) const
{
    return typed(value(key), &DefaultsValue::asDouble).value_or(0.0);
}

bool UserDefaults::boolean(const QString& key) const
{
    return typed(value(key), &DefaultsValue::asBoolean).value_or(false);
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    return typed(value(key), &DefaultsValue::asData);
}

std::optional<DefaultsDate> UserDefaults::date(const QString& key) const
{
    return typed(value(key), &DefaultsValue::asDate);
}

std::optional<DefaultsValue::Array> UserDefaults::array(const QString& key) const
{
    return typed(value(key), &DefaultsValue::asArray);
}

std::optional<DefaultsValue::Map> UserDefaults::map(const QString& key) const
{
    return typed(value(key), &DefaultsValue::asMap);
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const
{
    const auto elements = array(key);
    if (!elements)
        return std::nullopt;
    QStringList texts;
    texts.reserve(qsizetype(elements->size()));
    for (const auto& element : *elements) {
        const QString* text = element.asString();
        if (!text)
            return std::nullopt;
        texts.append(*text);
    }
    return texts;
}

std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    if (!shared.standard)
        shared.standard = shared.instance(defaultsDirectory() / "defaults.json");
    return shared.standard;
}

void UserDefaults::setStandardForTesting(std::shared_ptr<UserDefaults> defaults)
{
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    shared.standard = std::move(defaults);
}

Result<std::shared_ptr<UserDefaults>> UserDefaults::makeSuite(const QString& name)
{
    if (auto valid = validateSuiteName(name); !valid)
        return valid.error();
    const fs::path file = defaultsDirectory() / (QFile::encodeName(name).toStdString() + ".json");
    auto& shared = registry();
    std::lock_guard lock(shared.mutex);
    return std::shared_ptr<UserDefaults>(shared.instance(file));
}

} // namespace Platform
