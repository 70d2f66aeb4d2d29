#pragma once

#include <Platform/Result.h>
#include <Platform/UserDefaults.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace TolvanConfig {

// The remote-configuration client. There is no remote service on Linux: a
// fetch reads a local JSON file whose path is the setting "remote-config-file"
// (kFileSettingKey) and, when it reads cleanly, makes its values the active
// ones. The file holds one JSON object from key to value; each value is
// handed out as its JSON text (true, 3, "text", [1,2]), which is what a flag
// decodes.
//
// A setting that is absent or empty, or a file that does not exist, is a
// successful fetch with no values. A relative path, something that is not a
// regular file, a file over kMaxFileSize, invalid JSON, a top level that is
// not an object, or nesting deeper than kMaxDepth levels (the top-level
// object being the first) is an error, and the active values stay as they
// were. Error messages never carry the path.
//
// A fetch reads the file on the calling thread and completes before it
// returns: the file is local and bounded, and no network is involved.
// Thread-safe.
class RemoteConfigClient final {
public:
    static inline const QString kFileSettingKey = QStringLiteral("remote-config-file");
    static constexpr qint64 kMaxFileSize = 1024 * 1024;
    static constexpr int kMaxDepth = 64;

    // Reads the file setting from `settings` at each fetch.
    explicit RemoteConfigClient(std::shared_ptr<Platform::UserDefaults> settings);
    RemoteConfigClient(const RemoteConfigClient&) = delete;
    RemoteConfigClient& operator=(const RemoteConfigClient&) = delete;

    // The process's client, over the standard user defaults; made on first use.
    static std::shared_ptr<RemoteConfigClient> shared();

    void fetchAndActivate(const std::function<void(const Platform::Status& status)>& completion);

    // The keys of the active values, in order.
    std::vector<QString> allKeys() const;
    // The active value's text; absent for a key without one.
    std::optional<QString> value(const QString& key) const;

private:
    Platform::Result<std::map<QString, QString>> readFile() const;

    const std::shared_ptr<Platform::UserDefaults> m_settings;
    mutable std::mutex m_mutex;
    std::map<QString, QString> m_active;
};

} // namespace TolvanConfig
