#pragma once

#include <Platform/Cancellable.h>
#include <Platform/DefaultsValue.h>
#include <Platform/Publisher.h>
#include <Platform/UserDefaults.h>

#include <QFlags>
#include <QString>

#include <memory>
#include <optional>

namespace TolvanConfig {

// Publishes the changes of one key of a user-defaults object as (old, new)
// updates; never fails. A plain value that holds the object strongly; each
// subscription holds it weakly.
//
// It bridges UserDefaults::observe, which reports only the new effective
// value (the current one first): each subscription keeps the value it last
// saw, which becomes the old value of the next update. The options choose
// what an update carries:
//   New      the new value (else absent);
//   Old      the previous value (else absent); absent in the initial update;
//   Initial  an update for the current value during subscription, before
//            `subscribe` returns (else the first update is the first change).
// A value that is absent in the store is absent in the update.
//
// Updates are delivered synchronously on the thread that changed the value.
// A subscription ends when its cancellable is cancelled or destroyed;
// cancelling after the object is gone does nothing.
class StringKeyPathKVOPublisher {
public:
    enum class Option : unsigned {
        New = 0x1,
        Old = 0x2,
        Initial = 0x4,
    };
    Q_DECLARE_FLAGS(Options, Option)

    struct Update {
        std::optional<Platform::DefaultsValue> oldValue;
        std::optional<Platform::DefaultsValue> newValue;

        bool operator==(const Update&) const = default;
    };
    using Output = Update;

    StringKeyPathKVOPublisher(std::shared_ptr<Platform::UserDefaults> object, QString keyPath, Options options);

    const std::shared_ptr<Platform::UserDefaults>& object() const { return m_object; }
    const QString& keyPath() const { return m_keyPath; }
    Options options() const { return m_options; }

    // Registers `subscriber` with the object; with Initial, the first update
    // reaches it before this returns.
    [[nodiscard]] Platform::AnyCancellable subscribe(Platform::Subscriber<Update> subscriber) const;

    // The same, type-erased, for the reactive operators and `sink`.
    Platform::Publisher<Update> publisher() const;

private:
    std::shared_ptr<Platform::UserDefaults> m_object;
    QString m_keyPath;
    Options m_options;
};

} // namespace TolvanConfig

Q_DECLARE_OPERATORS_FOR_FLAGS(TolvanConfig::StringKeyPathKVOPublisher::Options)
