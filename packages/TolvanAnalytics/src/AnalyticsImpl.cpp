/*
 * Fans each call out to the providers, in list order, within one block on the shared analytics
 * queue. The caller waits for that block, which is why the lambdas may capture their arguments by
 * reference. The constructor uses the same setters, so the cached id and the device properties
 * take the same path as later calls.
 */
#include <TolvanAnalytics/AnalyticsImpl.h>

#include <Platform/DispatchQueue.h>
#include <Platform/Fatal.h>

#include <QString>

#include "AnalyticsQueue.h"

namespace TolvanAnalytics {

AnalyticsImpl::AnalyticsImpl(AnalyticsConfiguration configuration, Providers providers, const std::string& deviceModelIdentifier)
    : m_isEnabled(configuration.isEnabled)
    , m_defaults(std::move(configuration.defaults))
    , m_providers(std::move(providers))
{
    // Checked before anything else in the body, because the cached id is read through this pointer
    // just below.
    if (!m_defaults)
        Platform::fatalError("AnalyticsConfiguration needs user defaults to cache the user id in");
    // The providers learn who the user is before anything else reaches them.
    if (const auto cachedUserID = m_defaults->string(kCachedUserIDKey))
        AnalyticsImpl::setUserID(cachedUserID->toStdString());
    setDefaultProperties(deviceModelIdentifier);
}

void AnalyticsImpl::setUserID(const std::string& id)
{
    analyticsQueue().sync([&] {
        for (const auto& provider : m_providers)
            provider->setUserID(id);
    });
    // Written through to disk before set() returns, so there is nothing left
    // to synchronize.
    m_defaults->set(kCachedUserIDKey, QString::fromStdString(id));
}

void AnalyticsImpl::setUserProperties(const AnalyticsProperties& properties)
{
    analyticsQueue().sync([&] {
        for (const auto& provider : m_providers)
            provider->setUserProperties(properties);
    });
}

void AnalyticsImpl::log(const AnalyticsEvent& event)
{
    // The flag is set only in the constructor, so it can be read here without entering the queue.
    if (!m_isEnabled)
        return;
    analyticsQueue().sync([&] {
        for (const auto& provider : m_providers)
            provider->logEvent(event.name, event.properties);
    });
}

void AnalyticsImpl::setDefaultProperties(const std::string& deviceModelIdentifier)
{
    // This does not look at m_isEnabled; with an empty provider list the queue block simply has
    // nothing to loop over.
    setUserProperties({
        { kDevicePlatformKey, AnalyticsPropertyValue(kDevicePlatform) },
        { kDeviceFamilyKey, AnalyticsPropertyValue(kDeviceFamily) },
        { kDeviceModelIdentifierKey, AnalyticsPropertyValue(deviceModelIdentifier) },
    });
}

} // namespace TolvanAnalytics
