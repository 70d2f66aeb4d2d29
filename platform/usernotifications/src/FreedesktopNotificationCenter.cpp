/*
 * Schedules notifications and shows them through the desktop's notification server over D-Bus. An
 * added request becomes a pending entry with a fixed fire time. One timer, armed for the earliest
 * entry, hands what is due to the server, after asking the delegate first when the application is
 * in front. The server's reply carries an id that ties later clicks and closings to the delivered
 * entry. Both lists sit in one State struct without a lock, so the work belongs on the main
 * thread. Additions and removals are saved through NotificationStore as whole snapshots.
 */
#include <Platform/FreedesktopNotificationCenter.h>

#include "NotificationStore.h"
#include "UserNotificationsError.h"

#include <Platform/MainThreadCheck.h>
#include <Platform/SystemLog.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDateTime>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>
#include <unordered_set>

namespace Platform {

namespace {

const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";
// Past this the wall clock is read again, so a suspend or a clock change
// delays a notification by at most this much.
constexpr double kMaxTimerSeconds = 60.0;

const SystemLogger& logger()
{
    static const SystemLogger instance("UserNotifications", "Freedesktop");
    return instance;
}

// The ampersand has to go first: "a<b" becomes "a&lt;b", but replacing "&" last would turn that
// into "a&amp;lt;b" and the reader would see the entity.
QString escapeMarkup(QString text)
{
    text.replace('&', "&amp;");
    text.replace('<', "&lt;");
    text.replace('>', "&gt;");
    return text;
}

// Runs `handle` with the finished call on the main thread, then frees the watcher.
void onReply(const QDBusPendingCall& call, QObject* context, std::function<void(const QDBusPendingCall&)> handle)
{
    // The context is both the watcher's parent and the connection's receiver, so once it is
    // destroyed the handler no longer runs. That is what lets the handlers below capture a bare
    // `this`.
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
        [handle = std::move(handle)](QDBusPendingCallWatcher* finished) {
            handle(*finished);
            // Deleted later because the watcher is still emitting the signal that led here.
            finished->deleteLater();
        });
}

} // namespace

struct FreedesktopNotificationCenter::State {
    // In the order of adding, not of firing; armTimer() searches for the earliest and deliverDue()
    // sorts what it takes out.
    std::vector<PendingEntry> pending;
    // An entry's serverId stays empty until the server has answered its Notify call.
    std::vector<DeliveredEntry> delivered;
    std::vector<NotificationCategory> categories;
    std::weak_ptr<UserNotificationCenterDelegate> delegate;
    bool hasOwner { false };
    bool ownerReported { false }; // the watcher spoke: newer than the start-up probe
    bool activatable { false };
    // Counts the two questions probeServer() asks. The number must match the calls there, or
    // waiting actions would run too early or not at all.
    int probesOutstanding { 2 };
    std::vector<std::function<void()>> waitingForProbe;
    std::optional<QStringList> capabilities; // of the current owner
    std::vector<std::function<void(const std::optional<QStringList>&)>> waitingForCapabilities;
    // True while a GetCapabilities call is on its way, so that later callers join the waiting list
    // and send no second one.
    bool capabilitiesAsked { false };
    std::unique_ptr<TimerHandle> timer;
    std::optional<Date> timerFireDate; // the pending time the timer was armed for
    // The identifiers found in `pending`, kept in step with it so that add() scans the list only
    // when there is an entry to replace.
    std::unordered_set<std::string> pendingIdentifiers;
    bool saveScheduled { false };
};

// Options the caller leaves unset get the session bus, main queue, scheduler and clock of the
// running system. The stored lists are loaded before anything is asked of the server, so signals
// and replies find them in place.
FreedesktopNotificationCenter::FreedesktopNotificationCenter(Options options)
    : m_options(std::move(options))
    , m_state(std::make_unique<State>())
{
    if (!m_options.connection)
        m_options.connection = QDBusConnection::sessionBus();
    if (!m_options.mainQueue)
        m_options.mainQueue = &DispatchQueue::main();
    if (!m_options.scheduler)
        m_options.scheduler = &Scheduler::main();
    if (!m_options.clock)
        m_options.clock = &Clock::system();
    if (m_options.storePath.isEmpty())
        m_options.storePath = defaultNotificationStorePath();
    if (!m_options.isApplicationActive)
        m_options.isApplicationActive = [] { return false; };

    m_store = std::make_unique<NotificationStore>(m_options.storePath);
    auto contents = m_store->load();
    m_state->pending = std::move(contents.pending);
    // The set is not stored, so it is rebuilt here; without it a re-added identifier from an
    // earlier run would end up pending twice.
    for (const auto& entry : m_state->pending)
        m_state->pendingIdentifiers.insert(entry.request.identifier);
    m_state->delivered = std::move(contents.delivered);

    // Watching starts before probeServer() asks who owns the name, so a change between the two is
    // still reported.
    m_watcher = new QDBusServiceWatcher(kServiceName, connection(),
        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) {
            // An empty new owner means that the server left the bus and nobody took over the name.
            m_state->hasOwner = !newOwner.isEmpty();
            m_state->ownerReported = true;
            // Another server may mark up differently: ask the new one.
            m_state->capabilities.reset();
            m_state->capabilitiesAsked = false;
        });
    // Subscribed by service name: QtDBus matches the signals' sender against
    // the name's current owner, so another client's look-alike is ignored.
    connection().connect(kServiceName, kPath, kInterface, "ActionInvoked", this,
        SLOT(onActionInvoked(uint, QString)));
    connection().connect(kServiceName, kPath, kInterface, "NotificationClosed", this,
        SLOT(onNotificationClosed(uint, uint)));
    probeServer();
    // What fell due while Tolvan was not running is delivered once, oldest
    // first, as soon as the loop turns: late beats never.
    QPointer<FreedesktopNotificationCenter> guard(this);
    // Run on a later turn, which gives the creator time to set a delegate first. This call also
    // arms the first timer for the loaded entries, since deliverDue() ends in armTimer() even when
    // nothing is due.
    m_options.mainQueue->async([guard] {
        if (guard)
            guard->deliverDue();
    });
}

FreedesktopNotificationCenter::~FreedesktopNotificationCenter()
{
    // The timer's callback holds a bare `this`, so it goes first. A save still waiting in the main
    // queue will find its guard empty and do nothing, which is why the lists are written out here.
    m_state->timer.reset();
    flushStore();
}

// Takes a snapshot if one is scheduled, then blocks until the store's queue has finished the
// writes posted before this call.
void FreedesktopNotificationCenter::flushStore()
{
    saveNow();
    m_store->flush();
}

// Asks the bus itself, not the notification server, so nothing is started by asking. The two
// replies may arrive in either order, and the later one releases the actions held by whenProbed().
void FreedesktopNotificationCenter::probeServer()
{
    auto ask = [this](const char* method, QVariantList arguments, std::function<void(const QDBusMessage&)> take) {
        auto message = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", method);
        message.setArguments(arguments);
        onReply(connection().asyncCall(message), this, [this, take](const QDBusPendingCall& call) {
            if (!call.isError())
                take(call.reply());
            // Counted down on an error too; otherwise one failed question would leave the waiting
            // actions stuck. The flags then keep their false defaults.
            if (--m_state->probesOutstanding == 0) {
                auto waiting = std::move(m_state->waitingForProbe);
                for (auto& action : waiting)
                    action();
            }
        });
    };
    ask("NameHasOwner", { QString::fromLatin1(kServiceName) }, [this](const QDBusMessage& reply) {
        // A report from the watcher is newer than this answer, so a late reply must not overwrite
        // it.
        if (!m_state->ownerReported)
            m_state->hasOwner = reply.arguments().value(0).toBool();
    });
    // Names the bus can start on demand. A server that is installed but not running yet thus still
    // counts as available.
    ask("ListActivatableNames", {}, [this](const QDBusMessage& reply) {
        m_state->activatable = reply.arguments().value(0).toStringList().contains(kServiceName);
    });
}

// The action runs after this method has returned in both cases: from a probe reply, or from the
// main queue once both replies are in. Callers can rely on that order.
void FreedesktopNotificationCenter::whenProbed(std::function<void()> action)
{
    if (m_state->probesOutstanding > 0) {
        m_state->waitingForProbe.push_back(std::move(action));
        return;
    }
    m_options.mainQueue->async(std::move(action));
}

// A running server or one the bus can start is enough for `authorized`. With neither, the answer
// is `notDetermined` and not a refusal, as a server may still appear.
int FreedesktopNotificationCenter::currentStatus() const
{
    return static_cast<int>(m_state->hasOwner || m_state->activatable ? NotificationAuthorizationStatus::authorized
                                                                      : NotificationAuthorizationStatus::notDetermined);
}

void FreedesktopNotificationCenter::notificationSettings(std::function<void(NotificationSettings)> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    QPointer<FreedesktopNotificationCenter> guard(this);
    whenProbed([guard, completion = std::move(completion)] {
        // The centre may be gone by the time the queued action runs; the completion is still
        // called, with status 0.
        completion(NotificationSettings { guard ? guard->currentStatus() : 0 });
    });
}

// Granted means that GetCapabilities got an answer, even an empty list; the requested options play
// no part.
void FreedesktopNotificationCenter::requestAuthorization(std::uint64_t,
    std::function<void(Result<bool>)> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Nobody is asked: a server that answers is all the consent there is.
    withCapabilities([this, completion = std::move(completion)](const std::optional<QStringList>& capabilities) {
        if (!capabilities)
            logger().write(LogType::Info, "No notification server answered GetCapabilities");
        const bool granted = capabilities.has_value();
        // withCapabilities() may call back at once from its cached answer, so the completion is
        // queued to keep it from running inside this call.
        m_options.mainQueue->async([completion, granted] { completion(granted); });
    });
}

// Turns a trigger into a fixed moment, read once when the request is added. Returns nothing for a
// push trigger, an interval that is not finite, or a calendar date that does not exist, such as 30
// February.
std::optional<Date> FreedesktopNotificationCenter::fireDate(const NotificationTrigger& trigger) const
{
    const Date now = Date::fromTimePoint(m_options.clock->now());
    if (const auto* interval = std::get_if<TimeIntervalTrigger>(&trigger)) {
        if (!std::isfinite(interval->interval))
            return std::nullopt;
        // A negative interval counts as zero: -5 fires now and is not dated in the past.
        return Date { now.secondsSinceReferenceDate + std::max(0.0, interval->interval) };
    }
    if (const auto* calendar = std::get_if<CalendarTrigger>(&trigger)) {
        const auto& c = calendar->components;
        const QDate day(c.year, c.month, c.day);
        const QTime time(c.hour, c.minute, c.second);
        if (!day.isValid() || !time.isValid())
            return std::nullopt;
        // Matched in the system calendar and zone, as the trigger carries none.
        const QDateTime moment(day, time, QTimeZone::systemTimeZone());
        if (!moment.isValid())
            return std::nullopt;
        // Moves from seconds since 1970 to seconds since the reference date, the scale the clock
        // values here use.
        return Date { static_cast<double>(moment.toSecsSinceEpoch()) - Date::kUnixOffset };
    }
    return std::nullopt;
}

void FreedesktopNotificationCenter::add(NotificationRequest request, std::function<void(Status)> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // A request without a trigger is due at once. The time is worked out before the request is
    // moved into the list below.
    std::optional<Date> when = request.trigger ? fireDate(*request.trigger)
                                               : std::optional(Date::fromTimePoint(m_options.clock->now()));
    if (!when) {
        const char* reason = request.trigger && std::holds_alternative<PushTrigger>(*request.trigger)
            ? "A push notification cannot be scheduled on this desktop."
            : "The notification's trigger names no time that exists.";
        m_options.mainQueue->async([completion, reason] {
            completion(makeUserNotificationsError(UserNotificationsErrorCode::triggerCannotFire, reason));
        });
        return;
    }
    // A request with the id of a pending one replaces it.
    if (!m_state->pendingIdentifiers.insert(request.identifier).second)
        std::erase_if(m_state->pending,
            [&](const auto& entry) { return entry.request.identifier == request.identifier; });
    m_state->pending.push_back(PendingEntry { std::move(request), *when });
    save();
    m_options.mainQueue->async([completion] { completion({}); });
    // The delivery is queued behind the completion, so the caller hears that the request was
    // accepted before the notification is handed over.
    if (*when <= Date::fromTimePoint(m_options.clock->now())) {
        // Already due (a calendar trigger loses its fraction of a second).
        QPointer<FreedesktopNotificationCenter> guard(this);
        m_options.mainQueue->async([guard] {
            if (guard)
                guard->deliverDue();
        });
        return;
    }
    // Only an earlier time than the armed one moves the timer.
    if (!m_state->timer || !m_state->timerFireDate || *when < *m_state->timerFireDate)
        armTimer();
}

// Drops the current timer and arms one for the earliest pending entry, or none if the list is
// empty. Must be called after the earliest entry has been removed.
void FreedesktopNotificationCenter::armTimer()
{
    m_state->timer.reset();
    m_state->timerFireDate.reset();
    if (m_state->pending.empty())
        return;
    const auto earliest = std::min_element(m_state->pending.begin(), m_state->pending.end(),
        [](const auto& a, const auto& b) { return a.fireDate < b.fireDate; });
    const double now = Date::fromTimePoint(m_options.clock->now()).secondsSinceReferenceDate;
    // An entry 150 s away gives waits of 60, 60 and 30 s: deliverDue() finds nothing in the first
    // two rounds and arms the timer again. An overdue entry gives 0 and not a negative delay.
    const double delay = std::clamp(earliest->fireDate.secondsSinceReferenceDate - now, 0.0, kMaxTimerSeconds);
    // Holds the entry's own time, not the capped moment the timer goes off, because add() compares
    // fire times with it.
    m_state->timerFireDate = earliest->fireDate;
    m_state->timer = m_options.scheduler->scheduleOnce(Duration(delay), [this] { deliverDue(); });
}

// Collects the due entries first and delivers them afterwards. deliver() calls the delegate, which
// may add or remove requests, and that must not happen while the pending list is being walked.
void FreedesktopNotificationCenter::deliverDue()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const Date now = Date::fromTimePoint(m_options.clock->now());
    std::vector<PendingEntry> due;
    std::erase_if(m_state->pending, [&](auto& entry) {
        if (entry.fireDate > now)
            return false;
        // The identifier is erased before the entry is moved from; afterwards its text could no
        // longer be relied on.
        m_state->pendingIdentifiers.erase(entry.request.identifier);
        due.push_back(std::move(entry));
        return true;
    });
    // Oldest first; entries with the same time keep the order in which they were added.
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.fireDate < b.fireDate; });
    for (auto& entry : due)
        deliver(std::move(entry));
    // Needed even though show() saves: a notification waiting for the delegate's answer has left
    // the pending list without entering the other one.
    if (!due.empty())
        save();
    // Runs on every call, as a timer capped at 60 s may have fired before its entry was due.
    armTimer();
}

// Decides between showing at once and asking the delegate. The delegate is asked only if the
// application is active, the delegate is still alive and it says it handles willPresent.
void FreedesktopNotificationCenter::deliver(PendingEntry entry)
{
    const std::uint64_t shown = NotificationPresentationOption::banner | NotificationPresentationOption::list;
    auto delegate = m_state->delegate.lock();
    if (!m_options.isApplicationActive() || !delegate
        || !delegate->respondsTo(UserNotificationCenterDelegate::Operation::willPresent)) {
        // Without a delegate's answer the notification gets a banner and a list entry, plus sound
        // if the content names one.
        show(entry.request, shown | (entry.request.content.sound ? NotificationPresentationOption::sound : 0));
        return;
    }
    // In front, the delegate decides; until it answers the notification is
    // in neither list, and "none" means it is neither shown nor delivered.
    const DeliveredNotification notification { entry.request, Date::fromTimePoint(m_options.clock->now()) };
    QPointer<FreedesktopNotificationCenter> guard(this);
    // Shared by the copies of the answer callback, so a second answer is ignored. It is read and
    // set on the main queue alone and needs no lock.
    auto answered = std::make_shared<bool>(false);
    // Copied out so that the callback can reach the queue without touching the centre, which may
    // be gone when the delegate answers.
    DispatchQueue* mainQueue = m_options.mainQueue;
    delegate->willPresent(*this, notification,
        [guard, answered, mainQueue, request = entry.request](std::uint64_t options) {
            mainQueue->async([guard, answered, request, options] {
                if (!guard || *answered)
                    return;
                *answered = true;
                const std::uint64_t visible = NotificationPresentationOption::banner
                    | NotificationPresentationOption::list | NotificationPresentationOption::alert;
                // An answer with sound alone has none of these bits, so the notification is
                // dropped just like one answered with 0.
                if (options & visible)
                    guard->show(request, options);
            });
        });
}

// Enters the notification as delivered before the server has confirmed it, so delivered lists
// include it at once. An earlier entry with the same identifier gives way to the new one.
void FreedesktopNotificationCenter::show(const NotificationRequest& request, std::uint64_t presentationOptions)
{
    std::erase_if(m_state->delivered,
        [&](const auto& entry) { return entry.notification.request.identifier == request.identifier; });
    m_state->delivered.push_back(
        DeliveredEntry { { request, Date::fromTimePoint(m_options.clock->now()) }, std::nullopt });
    save();
    withCapabilities([this, request, presentationOptions](const std::optional<QStringList>& capabilities) {
        // A server that does not say shows plain text, where escaping nothing is right.
        sendNotify(request, presentationOptions, capabilities && capabilities->contains("body-markup"));
    });
}

// Calls `action` at once if the answer is cached, otherwise when the reply comes. Nothing is
// passed if the call failed, so each action must cope with that.
void FreedesktopNotificationCenter::withCapabilities(std::function<void(const std::optional<QStringList>&)> action)
{
    // Asked once per owner of the name; the answer is forgotten when it changes hands.
    if (m_state->capabilities) {
        action(m_state->capabilities);
        return;
    }
    m_state->waitingForCapabilities.push_back(std::move(action));
    if (m_state->capabilitiesAsked)
        return;
    m_state->capabilitiesAsked = true;
    auto message = QDBusMessage::createMethodCall(kServiceName, kPath, kInterface, "GetCapabilities");
    onReply(connection().asyncCall(message), this, [this](const QDBusPendingCall& call) {
        QDBusPendingReply<QStringList> reply(call);
        m_state->capabilitiesAsked = false;
        std::optional<QStringList> capabilities;
        if (!reply.isError())
            capabilities = reply.value();
        // A failed call leaves this empty, so the next caller asks again and does not inherit the
        // failure.
        m_state->capabilities = capabilities;
        // Moved out first because a waiter may call withCapabilities() again and add to the member
        // list during the loop.
        auto waiting = std::move(m_state->waitingForCapabilities);
        for (auto& waiter : waiting)
            waiter(capabilities);
    });
}

// Builds the flat list the protocol expects, key and label in turn. A category with one action
// "reply" titled "Reply" gives four strings: "default", its title, "reply", "Reply". An empty or
// unknown category leaves just the first pair.
QStringList FreedesktopNotificationCenter::actionList(const std::string& categoryIdentifier) const
{
    QStringList actions { QStringLiteral("default"), m_options.defaultActionTitle };
    if (categoryIdentifier.empty())
        return actions;
    const auto category = std::find_if(m_state->categories.begin(), m_state->categories.end(),
        [&](const auto& candidate) { return candidate.identifier == categoryIdentifier; });
    if (category == m_state->categories.end())
        return actions;
    for (const auto& action : category->actions)
        actions << QString::fromStdString(action.identifier) << QString::fromStdString(action.title);
    return actions;
}

void FreedesktopNotificationCenter::sendNotify(const NotificationRequest& request, std::uint64_t presentationOptions,
    bool bodyMarkup)
{
    const auto& content = request.content;
    QString body = QString::fromStdString(content.body);
    // The protocol has a summary and a body but no subtitle, so the subtitle becomes the body's
    // first line. It is joined before escaping, so both parts are covered.
    if (!content.subtitle.empty())
        body = QString::fromStdString(content.subtitle) + '\n' + body;
    if (bodyMarkup)
        body = escapeMarkup(body);
    QVariantMap hints;
    hints["desktop-entry"] = QStringLiteral("tolvan");
    // The urgency hint must travel as a byte, hence `uchar`; 1 is normal and 2 is critical.
    uchar urgency = 1;
    // Sound needs both the presentation option and a sound in the content; otherwise the server is
    // told to stay silent.
    const bool withSound = (presentationOptions & NotificationPresentationOption::sound) && content.sound;
    if (withSound && content.sound == NotificationSound::defaultCritical) {
        urgency = 2;
        hints["sound-name"] = QStringLiteral("dialog-warning");
    } else if (withSound) {
        hints["sound-name"] = QStringLiteral("message-new-instant");
    } else {
        hints["suppress-sound"] = true;
    }
    hints["urgency"] = QVariant::fromValue(urgency);
    auto message = QDBusMessage::createMethodCall(kServiceName, kPath, kInterface, "Notify");
    // Argument order and types are fixed by the protocol. The unsigned 0 asks for a new
    // notification, not a replacement, and -1 leaves the display time to the server.
    message.setArguments({ QStringLiteral("Tolvan"), QVariant::fromValue(0u), QStringLiteral("tolvan"),
        QString::fromStdString(content.title), body, actionList(content.categoryIdentifier), hints, -1 });
    // Only the identifier is kept, not a pointer to the entry, as the delivered list may change
    // before the reply arrives.
    onReply(connection().asyncCall(message), this, [this, identifier = request.identifier](const QDBusPendingCall& call) {
        QDBusPendingReply<uint> reply(call);
        if (reply.isError()) {
            logger().write(LogType::Error, "The notification server did not show notification " + identifier);
            return;
        }
        const auto entry = std::find_if(m_state->delivered.begin(), m_state->delivered.end(),
            [&](const auto& candidate) { return candidate.notification.request.identifier == identifier; });
        if (entry == m_state->delivered.end()) {
            // Removed while the server was showing it.
            auto close = QDBusMessage::createMethodCall(kServiceName, kPath, kInterface, "CloseNotification");
            close.setArguments({ QVariant::fromValue(reply.value()) });
            connection().asyncCall(close);
            return;
        }
        // From here on, click and close signals for this id find the entry.
        entry->serverId = reply.value();
    });
}

void FreedesktopNotificationCenter::pendingRequests(std::function<void(std::vector<NotificationRequest>)> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    std::vector<NotificationRequest> requests;
    requests.reserve(m_state->pending.size());
    for (const auto& entry : m_state->pending)
        requests.push_back(entry.request);
    // The list is copied at the time of the call; changes made before the completion runs do not
    // show in it.
    m_options.mainQueue->async([completion, requests = std::move(requests)] { completion(requests); });
}

void FreedesktopNotificationCenter::deliveredNotifications(
    std::function<void(std::vector<DeliveredNotification>)> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    std::vector<DeliveredNotification> notifications;
    for (const auto& entry : m_state->delivered)
        notifications.push_back(entry.notification);
    m_options.mainQueue->async([completion, notifications = std::move(notifications)] { completion(notifications); });
}

void FreedesktopNotificationCenter::removePendingRequests(const std::vector<std::string>& identifiers)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto removed = std::erase_if(m_state->pending, [&](const auto& entry) {
        return std::find(identifiers.begin(), identifiers.end(), entry.request.identifier) != identifiers.end();
    });
    // Unknown identifiers do no harm here, and erasing by the same list keeps the set equal to
    // what is left pending.
    for (const auto& identifier : identifiers)
        m_state->pendingIdentifiers.erase(identifier);
    if (removed == 0)
        return;
    save();
    // The timer may have been armed for an entry that is now gone.
    armTimer();
}

void FreedesktopNotificationCenter::removeDeliveredNotifications(const std::vector<std::string>& identifiers)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const auto removed = std::erase_if(m_state->delivered, [&](const auto& entry) {
        if (std::find(identifiers.begin(), identifiers.end(), entry.notification.request.identifier)
            == identifiers.end())
            return false;
        // An entry without an id is still waiting for its Notify reply; the handler in
        // sendNotify() then misses it in the list and closes it.
        if (entry.serverId) {
            auto close = QDBusMessage::createMethodCall(kServiceName, kPath, kInterface, "CloseNotification");
            close.setArguments({ QVariant::fromValue(*entry.serverId) });
            connection().asyncCall(close);
        }
        return true;
    });
    if (removed > 0)
        save();
}

// Replaces the whole set. Categories are looked up when a notification is sent, so ones already on
// screen keep their buttons. They are not stored and must be set again in each run.
void FreedesktopNotificationCenter::setNotificationCategories(std::vector<NotificationCategory> categories)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_state->categories = std::move(categories);
}

// Held weakly: the caller must keep the delegate alive, and each use locks it first.
void FreedesktopNotificationCenter::setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_state->delegate = std::move(delegate);
}

std::shared_ptr<UserNotificationCenterDelegate> FreedesktopNotificationCenter::delegate() const
{
    return m_state->delegate.lock();
}

// The pointer leads into the vector and holds until the delivered list next changes. Entries
// without a server id match no number.
DeliveredEntry* FreedesktopNotificationCenter::findDelivered(std::uint32_t serverId)
{
    const auto entry = std::find_if(m_state->delivered.begin(), m_state->delivered.end(),
        [&](const auto& candidate) { return candidate.serverId == serverId; });
    return entry == m_state->delivered.end() ? nullptr : &*entry;
}

// The signal also arrives for notifications of other programs, so an id that matches no entry is
// ignored.
void FreedesktopNotificationCenter::onActionInvoked(uint serverId, const QString& actionKey)
{
    const DeliveredEntry* entry = findDelivered(serverId);
    auto delegate = m_state->delegate.lock();
    if (!entry || !delegate || !delegate->respondsTo(UserNotificationCenterDelegate::Operation::didReceive))
        return;
    // The key "default" is the one actionList() puts first; other keys are passed on as the
    // action's own identifier.
    const NotificationResponse response { entry->notification,
        actionKey == QLatin1String("default") ? kDefaultActionIdentifier : actionKey.toStdString() };
    delegate->didReceive(*this, response, [] { });
}

void FreedesktopNotificationCenter::onNotificationClosed(uint serverId, uint reason)
{
    // 1: the popup expired, the server still lists it; 2: dismissed; 3: closed
    // by a call. Only the last two end "delivered".
    if (reason != 2 && reason != 3)
        return;
    // After removeDeliveredNotifications() the entry is already gone when this signal comes, so
    // nothing is removed and no save follows.
    const auto removed = std::erase_if(m_state->delivered,
        [&](const auto& entry) { return entry.serverId == serverId; });
    if (removed > 0)
        save();
}

void FreedesktopNotificationCenter::save()
{
    // Every change of one main-loop turn goes into one snapshot: a burst of
    // adds copies the lists once, not once per add.
    if (m_state->saveScheduled)
        return;
    m_state->saveScheduled = true;
    QPointer<FreedesktopNotificationCenter> guard(this);
    m_options.mainQueue->async([guard] {
        if (guard)
            guard->saveNow();
    });
}

void FreedesktopNotificationCenter::saveNow()
{
    // flushStore() may have saved ahead of the queued call, which then finds the flag down and
    // writes nothing.
    if (!m_state->saveScheduled)
        return;
    m_state->saveScheduled = false;
    m_store->save(NotificationStoreContents { m_state->pending, m_state->delivered });
}

} // namespace Platform
