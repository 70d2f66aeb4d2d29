#pragma once

#include <Platform/Result.h>

#include <QByteArray>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace TolvanNotifications {

class PushTokenHandler {
public:
    virtual ~PushTokenHandler() = default;
    virtual void didReceivePushToken(const QByteArray& token) = 0;
    virtual void didFailToReceivePushToken(const Platform::Error& error) = 0;
};

class PushTokenService {
public:
    virtual ~PushTokenService() = default;
    // A handler added after an outcome hears it at once.
    virtual void addHandler(std::shared_ptr<PushTokenHandler> handler) = 0;
    virtual void didRegister(const QByteArray& token) = 0;
    virtual void didFailToRegister(const Platform::Error& error) = 0;
};

// Keeps the last registration outcome (token bytes or error) and hands each
// outcome to every handler, in the order added, synchronously. Nothing on this
// desktop registers for pushes, so no outcome arrives unless a caller passes
// one. Handlers are held strongly and never removed. Main thread only; lives
// for the process.
class PushTokenServiceImpl final : public PushTokenService {
public:
    // PushTokenService
    void addHandler(std::shared_ptr<PushTokenHandler> handler) override;
    void didRegister(const QByteArray& token) override;
    void didFailToRegister(const Platform::Error& error) override;

private:
    std::optional<std::variant<QByteArray, Platform::Error>> m_result;
    std::vector<std::shared_ptr<PushTokenHandler>> m_handlers;
};

} // namespace TolvanNotifications
