/*
 * Keeps the latest registration result, token or error, and tells the registered handlers on the
 * main thread. A new result replaces the stored one before the handlers hear of it, and a handler
 * that joins later gets it replayed by addHandler.
 */
#include <TolvanNotifications/PushTokenService.h>

#include <Platform/MainThreadCheck.h>

namespace TolvanNotifications {

void PushTokenServiceImpl::addHandler(std::shared_ptr<PushTokenHandler> handler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_handlers.push_back(handler);
    // No result yet: the handler simply waits for didRegister or didFailToRegister.
    if (!m_result)
        return;
    if (const auto* token = std::get_if<QByteArray>(&*m_result))
        handler->didReceivePushToken(*token);
    else
        handler->didFailToReceivePushToken(std::get<Platform::Error>(*m_result));
}

void PushTokenServiceImpl::didRegister(const QByteArray& token)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_result = token;
    // A handler may add another while it is told: index, not iterators.
    for (std::size_t index = 0; index < m_handlers.size(); ++index)
        m_handlers[index]->didReceivePushToken(token);
}

void PushTokenServiceImpl::didFailToRegister(const Platform::Error& error)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_result = error;
    for (std::size_t index = 0; index < m_handlers.size(); ++index)
        m_handlers[index]->didFailToReceivePushToken(error);
}

} // namespace TolvanNotifications
