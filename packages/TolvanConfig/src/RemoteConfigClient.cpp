/*
 * Loads a local JSON file into a map from key to JSON text and swaps that map in as the active
 * values. A fetch runs readFile, which ends in parseValues, and replaces the map only when both
 * succeed. The mutex guards just the map, so file reading and completions run outside it.
 */
#include <TolvanConfig/RemoteConfigClient.h>

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <string>

namespace TolvanConfig {

namespace {

using Platform::Error;
using Values = std::map<QString, QString>;

Platform::Result<Values> parseValues(const QByteArray& bytes)
{
    using nlohmann::json;
    // The parser itself is iterative, but writing a value back out as text
    // recurses, so depth is bounded while parsing: too deep a value is dropped
    // at once and the whole file refused afterwards.
    bool isTooDeep = false;
    // The callback's depth is 0 for the top-level object, its first level.
    const json::parser_callback_t limitDepth = [&isTooDeep](int depth, json::parse_event_t, json&) {
        // With the limit at 64, depths 0 to 63 pass and an event at depth 64 sets the flag. Keys
        // and scalars are reported as well as containers, one deeper than the container that holds
        // them.
        if (depth < RemoteConfigClient::kMaxDepth)
            return true;
        isTooDeep = true;
        return false;
    };
    json root;
    try {
        root = json::parse(bytes.cbegin(), bytes.cend(), limitDepth);
    } catch (const json::exception& error) {
        return Platform::posixError(EINVAL, std::string("The remote config file is not valid JSON: ") + error.what());
    }
    // Dropping a value raises no parse error and leaves the tree incomplete, so the flag must be
    // checked before root is used.
    if (isTooDeep)
        return Platform::posixError(EINVAL, "The remote config file is nested deeper than " + std::to_string(RemoteConfigClient::kMaxDepth) + " levels");
    if (!root.is_object())
        return Platform::posixError(EINVAL, "The remote config file does not hold a JSON object");

    Values values;
    // Strings keep their quotes: "on" is stored as four characters, true as plain true. The parser
    // has already refused text that is not UTF-8, on which dump() would throw.
    for (const auto& [key, value] : root.items())
        values.emplace(QString::fromStdString(key), QString::fromStdString(value.dump()));
    return values;
}

} // namespace

RemoteConfigClient::RemoteConfigClient(std::shared_ptr<Platform::UserDefaults> settings)
    : m_settings(std::move(settings))
{
}

std::shared_ptr<RemoteConfigClient> RemoteConfigClient::shared()
{
    // The language runs this initialisation once, even when several threads make the first call
    // together.
    static const auto client = std::make_shared<RemoteConfigClient>(Platform::UserDefaults::standard());
    return client;
}

void RemoteConfigClient::fetchAndActivate(const std::function<void(const Platform::Status& status)>& completion)
{
    auto fetched = readFile();
    if (!fetched) {
        completion(fetched.error());
        return;
    }
    {
        // The inner scope frees the mutex before the completion runs; a completion that calls
        // value() or allKeys() would otherwise deadlock.
        std::lock_guard lock(m_mutex);
        // Replaces the whole map, so a key missing from the new file loses its value, and an empty
        // result clears them all.
        m_active = std::move(fetched).value();
    }
    completion({});
}

std::vector<QString> RemoteConfigClient::allKeys() const
{
    std::lock_guard lock(m_mutex);
    std::vector<QString> keys;
    keys.reserve(m_active.size());
    for (const auto& entry : m_active)
        keys.push_back(entry.first);
    return keys;
}

std::optional<QString> RemoteConfigClient::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    // The text is copied out under the lock, because a later fetch may replace the map.
    if (auto it = m_active.find(key); it != m_active.end())
        return it->second;
    return std::nullopt;
}

Platform::Result<std::map<QString, QString>> RemoteConfigClient::readFile() const
{
    const QString path = m_settings->string(kFileSettingKey).value_or(QString());
    if (path.isEmpty())
        return Values {};
    const QFileInfo info(path);
    // Tested before existence, so a relative path is an error even when no such file exists.
    if (!info.isAbsolute())
        return Platform::posixError(EINVAL, "The remote config file setting is not an absolute path");
    if (!info.exists())
        return Values {};
    // A FIFO or device would block or never end.
    if (!info.isFile())
        return Platform::posixError(EINVAL, "The remote config file is not a regular file");

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Platform::posixError(EIO, "Can't read the remote config file: " + file.errorString().toStdString());
    // One byte past the limit tells a file that grew since it was looked at.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    // A failed read can return few or no bytes, so the error is checked before they are measured
    // or parsed.
    if (file.error() != QFileDevice::NoError)
        return Platform::posixError(EIO, "Can't read the remote config file: " + file.errorString().toStdString());
    // A file of exactly 1048576 bytes passes; reading 1048577 proves it is too large.
    if (bytes.size() > kMaxFileSize)
        return Platform::posixError(EFBIG, "The remote config file is larger than " + std::to_string(kMaxFileSize) + " bytes");
    return parseValues(bytes);
}

} // namespace TolvanConfig
