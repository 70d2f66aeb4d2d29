/*
 * Turns changes of one user defaults key into updates that carry the old value, the new value,
 * both or neither, as the options ask. subscribe() creates a KVOSubscription, which registers an
 * observer with the object and hands what it receives to the subscriber. The returned cancellable
 * owns that subscription, so the caller has to hold on to it for as long as updates are wanted.
 */
#include <TolvanConfig/StringKeyPathKVOPublisher.h>

#include <mutex>
#include <utility>

namespace TolvanConfig {

namespace {

using Platform::DefaultsValue;
using Update = StringKeyPathKVOPublisher::Update;
using Option = StringKeyPathKVOPublisher::Option;

// One subscription: the observer registered with the object. Demand does not
// exist in our reactive layer; every change is delivered.
class KVOSubscription final : public std::enable_shared_from_this<KVOSubscription> {
public:
    KVOSubscription(std::weak_ptr<Platform::UserDefaults> object, QString keyPath,
        StringKeyPathKVOPublisher::Options options, Platform::Subscriber<Update> subscriber)
        : m_object(std::move(object))
        , m_keyPath(std::move(keyPath))
        , m_options(options)
        , m_subscriber(std::move(subscriber))
    {
    }

    // The observer captures the subscription weakly: the object's registration
    // must not keep it alive, or it would never end.
    void start()
    {
        auto object = m_object.lock();
        // With the object already gone, no observer is registered and the subscriber hears
        // nothing.
        if (!object)
            return;
        auto observation = object->observe(m_keyPath, [weakSelf = weak_from_this()](const std::optional<DefaultsValue>& value) {
            if (auto self = weakSelf.lock())
                self->receive(value);
        });
        std::lock_guard lock(m_mutex);
        m_observation = std::move(observation);
    }

    void cancel()
    {
        // Moved out under the lock but cancelled after it, so m_mutex is free while the object
        // unregisters the observer.
        Platform::AnyCancellable observation;
        {
            std::lock_guard lock(m_mutex);
            observation = std::move(m_observation);
        }
        // Unregisters while the object exists; does nothing once it is gone.
        observation.cancel();
    }

private:
    // The first delivery counts as the initial value, whatever caused it. Testing and setting
    // m_hasReceived under one lock lets just one delivery be the first.
    void receive(const std::optional<DefaultsValue>& value)
    {
        Update update;
        bool isInitial = false;
        {
            std::lock_guard lock(m_mutex);
            isInitial = !m_hasReceived;
            m_hasReceived = true;
            // With Old and New set and values 1 then 2, the first call only stores 1, and the
            // second reports old 1 and new 2. The value is stored even when nothing is sent, or
            // that old value would be missing.
            if (!isInitial && m_options.testFlag(Option::Old))
                update.oldValue = m_previous;
            m_previous = value;
        }
        if (isInitial && !m_options.testFlag(Option::Initial))
            return;
        if (m_options.testFlag(Option::New))
            update.newValue = value;
        // Outside the lock: the subscriber may write the same key.
        m_subscriber(update);
    }

    const std::weak_ptr<Platform::UserDefaults> m_object;
    const QString m_keyPath;
    const StringKeyPathKVOPublisher::Options m_options;
    const Platform::Subscriber<Update> m_subscriber;

    std::mutex m_mutex;
    bool m_hasReceived { false };
    std::optional<DefaultsValue> m_previous;
    Platform::AnyCancellable m_observation;
};

} // namespace

StringKeyPathKVOPublisher::StringKeyPathKVOPublisher(std::shared_ptr<Platform::UserDefaults> object, QString keyPath,
    Options options)
    : m_object(std::move(object))
    , m_keyPath(std::move(keyPath))
    , m_options(options)
{
}

Platform::AnyCancellable StringKeyPathKVOPublisher::subscribe(Platform::Subscriber<Update> subscriber) const
{
    auto subscription = std::make_shared<KVOSubscription>(m_object, m_keyPath, m_options, std::move(subscriber));
    // Must follow make_shared: weak_from_this() is empty until a shared_ptr owns the subscription.
    subscription->start();
    return Platform::AnyCancellable([subscription] { subscription->cancel(); });
}

Platform::Publisher<StringKeyPathKVOPublisher::Update> StringKeyPathKVOPublisher::publisher() const
{
    // Captures a copy, so the result stays usable after this object is destroyed.
    return Platform::Publisher<Update>([publisher = *this](Platform::Subscriber<Update> subscriber) {
        return publisher.subscribe(std::move(subscriber));
    });
}

} // namespace TolvanConfig
