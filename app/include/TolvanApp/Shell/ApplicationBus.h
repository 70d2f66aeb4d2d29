#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace Tolvan {

// Where the running Tolvan answers on the session bus: the one instance's
// name, its object, and the two interfaces on it.
namespace Bus {
inline constexpr const char* kServiceName = "app.tolvan.Tolvan";
inline constexpr const char* kObjectPath = "/app/tolvan/Tolvan";
inline constexpr const char* kApplicationInterface = "app.tolvan.Tolvan.Application";
inline constexpr const char* kAutomationInterface = "app.tolvan.Tolvan.Automation";
// What an automation call answers when a value it needs is missing.
inline constexpr const char* kNeedsValueError = "app.tolvan.Tolvan.Error.NeedsValue";
} // namespace Bus

// One list as ListPinboards answers it: (identifier, name).
struct PinboardOption {
    QString identifier;
    QString name;
    bool operator==(const PinboardOption&) const = default;
};
using PinboardOptionList = QList<PinboardOption>;

QDBusArgument& operator<<(QDBusArgument& argument, const PinboardOption& option);
const QDBusArgument& operator>>(const QDBusArgument& argument, PinboardOption& option);

// Registers the types above with the bus layer; once per process, before
// the first call that carries them.
void registerBusTypes();

enum class InstanceClaim {
    // This process is the one instance; its object answers on the bus.
    Claimed,
    // Another process holds the name.
    HeldElsewhere,
    // No session bus: this process runs alone, unreachable.
    NoBus,
};

// This process's presence on the session bus: it claims the one-instance
// name and serves the application interface (OpenURL, Reopen) and the
// automation interface on one object.
//
// Main thread; one per process, kept for its life. The handlers run on the
// main thread. Automation answers only callers of this process's own Unix
// user; others get AccessDenied.
class ApplicationBus final : public QObject {
    Q_OBJECT

public:
    ApplicationBus(std::function<void(const QString&)> openURL, std::function<void()> reopen);
    ~ApplicationBus() override;

    // Registers the object, then asks for the name without queueing.
    InstanceClaim claim();

    // Hands a second start to the instance that holds the name: its link
    // (OpenURL), or a reopen. False when no instance answered.
    static bool forward(const std::optional<QString>& url);

private:
    bool m_registered { false };
};

} // namespace Tolvan

Q_DECLARE_METATYPE(Tolvan::PinboardOption)
