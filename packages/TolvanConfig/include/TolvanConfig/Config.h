#pragma once

#include <TolvanConfig/ConfigItem.h>
#include <TolvanConfig/ConfigSuite.h>
#include <TolvanConfig/JsonCoding.h>
#include <TolvanConfig/StringKeyPathKVOPublisher.h>

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/Publisher.h>
#include <Platform/UserDefaults.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace TolvanConfig {

// Reads, writes and observes one setting, stored as JSON bytes under its
// item's key in the suite's user defaults. A stored value counts only when it
// is bytes that decode as T; anything else reads as the item's default with a
// logged error naming the key, and the stored value is left as it is.
//
// The item is named by a key-path function that the wrapper calls, once, with
// itself:
//
//     Config<int>::Item historySize(const Config<int>&) { return { "history-size", 100 }; }
//     Config<int> m_historySize { historySize };
//     m_historySize.setWrappedValue(m_historySize.wrappedValue() + 1);
//
// Threads: reads and writes go straight to the user defaults and may come
// from any thread. Changes are published on the thread that made them.
// Identity type: the publisher holds it weakly and stops when it is gone.
template<typename T>
class Config {
public:
    using Item = ConfigItem<T>;
    using Suite = ConfigSuite;
    using KeyPath = Item (*)(const Config&);

    // One published change.
    struct Change {
        T oldValue;
        T newValue;

        bool operator==(const Change&) const = default;
    };

    // Opens the suite's user defaults now; an unusable suite name stops the
    // process.
    explicit Config(KeyPath keyPath, Suite suite = Suite::standard())
        : m_state(std::make_shared<State>(keyPath, suite.userDefaults()))
    {
    }
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    const Item& item() const
    {
        std::call_once(m_state->itemResolved, [this] { m_state->item.emplace(m_state->itemResolver(*this)); });
        return *m_state->item;
    }

    T wrappedValue() const
    {
        const Item& current = item();
        return m_state->convert(m_state->userDefaults->value(current.key), current);
    }

    // A value that cannot be encoded is logged and removes the stored value,
    // so that later reads give the default.
    void setWrappedValue(const T& value)
    {
        const Item& current = item();
        auto encoded = encodeJson(value);
        if (encoded) {
            m_state->userDefaults->set(current.key, Platform::DefaultsValue(std::move(encoded).value()));
            return;
        }
        m_state->logError("Failed to encode user default " + current.key.toStdString() + ": " + encoded.error().message);
        m_state->userDefaults->remove(current.key);
    }

    // Reads the value, lets `change` alter it in place, writes it back.
    template<typename Mutation>
    void modify(Mutation&& change)
    {
        T value = wrappedValue();
        std::forward<Mutation>(change)(value);
        setWrappedValue(value);
    }

    // Delivers (default, current value) during subscription, then
    // (previous, new) for each change of the stored value; a removal gives
    // (previous, default). Nothing more once the wrapper is destroyed.
    Platform::Publisher<Change> publisher() const
    {
        using Option = StringKeyPathKVOPublisher::Option;
        using Update = StringKeyPathKVOPublisher::Update;
        const StringKeyPathKVOPublisher observation(
            m_state->userDefaults, item().key, Option::New | Option::Old | Option::Initial);
        return Platform::makeOperator<Change>(observation.publisher(),
            [weakState = std::weak_ptr<State>(m_state)](Platform::Subscriber<Change> downstream) {
                return [weakState, downstream = std::move(downstream)](const Update& update) {
                    auto state = weakState.lock();
                    if (!state)
                        return;
                    // `publisher()` resolved the item before subscribing.
                    const Item& current = *state->item;
                    Change change { state->convert(update.oldValue, current), state->convert(update.newValue, current) };
                    state.reset();
                    downstream(change);
                };
            });
    }

private:
    // Shared with the publishers, which hold it weakly.
    struct State {
        State(KeyPath resolver, std::shared_ptr<Platform::UserDefaults> defaults)
            : itemResolver(resolver)
            , userDefaults(std::move(defaults))
        {
        }

        T convert(const std::optional<Platform::DefaultsValue>& stored, const Item& current)
        {
            if (!stored)
                return current.defaultValue;
            const QByteArray* data = stored->asData();
            if (!data) {
                // A registered value of another form is ours and says nothing;
                // a stored one is a setting spoiled by hand.
                if (stored != userDefaults->registeredValue(current.key))
                    logError("User default " + current.key.toStdString() + " is not JSON data; its default applies");
                return current.defaultValue;
            }
            auto decoded = decodeJson<T>(*data);
            if (decoded)
                return std::move(decoded).value();
            logError("Failed to decode user default " + current.key.toStdString() + ": " + decoded.error().message);
            return current.defaultValue;
        }

        // The logger is made on first use, which must not race between the
        // threads that read, write and publish.
        void logError(const std::string& message)
        {
            std::lock_guard lock(loggerMutex);
            logger->error(message);
        }

        const KeyPath itemResolver;
        const std::shared_ptr<Platform::UserDefaults> userDefaults;
        std::once_flag itemResolved;
        std::optional<Item> item;
        std::mutex loggerMutex;
        TolvanLogging::InjectedLogger logger { "Config" };
    };

    std::shared_ptr<State> m_state;
};

} // namespace TolvanConfig
