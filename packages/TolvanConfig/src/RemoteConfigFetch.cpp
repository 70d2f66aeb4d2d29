#include <TolvanConfig/RemoteConfigFetch.h>

#include <nlohmann/json.hpp>

namespace TolvanConfig {

void startRemoteConfigFetch(RemoteConfigProvider& provider, std::weak_ptr<const TolvanLogging::Logger> logger)
{
    provider.fetch([logger = std::move(logger)](const Platform::Result<RemoteConfigProvider::Values>& result) {
        const auto writer = logger.lock();
        if (!writer)
            return;
        if (result)
            writer->debug("Remote config: " + remoteConfigDescription(result.value()));
        else
            writer->error("Error fetching remote config: " + result.error().message);
    });
}

std::string remoteConfigDescription(const RemoteConfigProvider::Values& values)
{
    auto object = nlohmann::json::object();
    for (const auto& [key, text] : values)
        object[key.toStdString()] = text.toStdString();
    // Our keys and texts come from valid JSON or QString, so always UTF-8;
    // replacing rather than throwing keeps logging from ever failing.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace TolvanConfig
