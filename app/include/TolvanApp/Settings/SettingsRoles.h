#pragma once

#include <Platform/Result.h>

#include <QString>

#include <memory>

namespace Tolvan {

class LoginItem;

// Whether Tolvan starts with the desktop session, as the settings switch
// reads and sets it. Main thread only.
class LoginItemRegistration {
public:
    virtual ~LoginItemRegistration() = default;
    // Our autostart entry exists and does not say Hidden=true.
    virtual bool isRegistered() const = 0;
    // Writes or removes the entry; an error when that failed.
    [[nodiscard]] virtual Platform::Status setRegistered(bool registered) = 0;
};

// Over the shell's writer of $XDG_CONFIG_HOME/autostart/tolvan.desktop.
class LoginItemRegistrationImpl final : public LoginItemRegistration {
public:
    explicit LoginItemRegistrationImpl(std::shared_ptr<LoginItem> loginItem);

    // LoginItemRegistration
    bool isRegistered() const override;
    Platform::Status setRegistered(bool registered) override;

private:
    std::shared_ptr<LoginItem> m_loginItem;
};

} // namespace Tolvan
