#pragma once

#include <TolvanApp/Shell/AutomationCallQueue.h>
#include <TolvanApp/Shell/OwnUserCallers.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace Tolvan {

// Where the running Tolvan answers on the session bus: the session's name
// (held by the first Tolvan of the session), the per-profile name every
// instance holds, its object, and the two interfaces on it.
namespace Bus {
inline constexpr const char* kServiceName = "app.tolvan.Tolvan";
inline constexpr const char* kProfileServicePrefix = "app.tolvan.Tolvan.Profile_";
inline constexpr const char* kObjectPath = "/app/tolvan/Tolvan";
inline constexpr const char* kApplicationInterface = "app.tolvan.Tolvan.Application";
inline constexpr const char* kAutomationInterface = "app.tolvan.Tolvan.Automation";
// What an automation call answers when a value it needs is missing.
inline constexpr const char* kNeedsValueError = "app.tolvan.Tolvan.Error.NeedsValue";
// What an automation call answers when too many calls wait before it.
inline constexpr const char* kBusyError = "app.tolvan.Tolvan.Error.Busy";
// What a content call answers for a text that holds a NUL character: a bus
// string ends at the first one, so the text would arrive cut.
inline constexpr const char* kTextHoldsNulError = "app.tolvan.Tolvan.Error.TextHoldsNul";

// The name of the profile whose store is `storeFile`: the prefix and the
// first 16 hex digits of SHA-256 of the path, made absolute with symbolic
// links resolved, so every spelling of one folder gives one name.
QString profileServiceName(const std::filesystem::path& storeFile);

// The profile name of this process's environment (XDG_DATA_HOME or HOME),
// worked out without making any folder; empty when neither names a folder.
QString currentProfileServiceName();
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
    // This process is its profile's one instance; its object answers on the bus.
    Claimed,
    // Another process of the same profile holds the profile name.
    HeldElsewhere,
    // No session bus: this process runs alone, unreachable.
    NoBus,
};

// This process's presence on the session bus: it claims its profile's
// name, also takes the session's name when no other profile holds it, and
// serves the application interface (OpenURL, Reopen) and the automation
// interface on one object. Two profiles of one user thus run side by side,
// while a second start of one profile reaches the first through the profile
// name.
//
// Main thread; one per process, kept for its life. The handlers run on the
// main thread. Both interfaces answer only callers of this process's own
// Unix user (OwnUserCallers); others get AccessDenied. Automation calls are
// answered in arrival order (AutomationCallQueue); past its limit, a call
// gets kBusyError.
class ApplicationBus final : public QObject {
    Q_OBJECT

public:
    // On the session bus; the callers' users are asked over a connection of
    // their own (OwnUserCallers::askingOver).
    ApplicationBus(QString profileService, std::function<void(const QString&)> openURL, std::function<void()> reopen);
    // On another bus than the session's (tests and benchmarks use a private
    // one), with the automation queue's limits given, and the callers' users
    // told by `userOf` (by default, asked over `bus` itself).
    ApplicationBus(QDBusConnection bus, QString profileService, std::function<void(const QString&)> openURL,
        std::function<void()> reopen, AutomationCallQueue::Options automation = {},
        OwnUserCallers::UserOf userOf = {});
    ~ApplicationBus() override;

    // Registers the object, then asks for the profile name without
    // queueing; once it is ours, the session's name too (kept by whoever
    // holds it).
    InstanceClaim claim();

    // Hands a second start to the instance that holds the profile name: its
    // link (OpenURL), or a reopen. False when no instance answered.
    static bool forward(const QString& profileService, const std::optional<QString>& url);
    // Has that instance show or hide its stack (ToggleStack). False when no
    // instance answered.
    static bool forwardStackToggle(const QString& profileService);

    // What ToggleStack does here; nothing until it is set.
    void setToggleStack(std::function<void()> toggleStack) { m_toggleStack = std::move(toggleStack); }

private:
    QDBusConnection m_bus;
    QString m_profileService;
    std::unique_ptr<OwnUserCallers> m_callers;
    bool m_registered { false };
    std::function<void()> m_toggleStack;
};

} // namespace Tolvan

Q_DECLARE_METATYPE(Tolvan::PinboardOption)
