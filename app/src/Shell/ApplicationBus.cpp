#include <TolvanApp/Shell/ApplicationBus.h>

#include <TolvanApp/Shell/AutomationCallQueue.h>
#include <TolvanApp/Shell/IntentHandlers.h>
#include <TolvanApp/Shell/OwnUserCallers.h>

#include <TolvanCore/CoreConfiguration.h>

#include <Platform/MainThreadCheck.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QCryptographicHash>

#include <system_error>

namespace Tolvan {

QString Bus::profileServiceName(const std::filesystem::path& storeFile)
{
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(storeFile, error), error);
    if (error)
        resolved = std::filesystem::absolute(storeFile, error).lexically_normal();
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(resolved.string()), QCryptographicHash::Sha256);
    return QString::fromLatin1(kProfileServicePrefix) + QString::fromLatin1(digest.left(8).toHex());
}

QString Bus::currentProfileServiceName()
{
    const auto applicationSupport = TolvanCore::applicationSupportDirectory();
    if (!applicationSupport)
        return {};
    return profileServiceName(TolvanCore::storeFileIn(*applicationSupport));
}

QDBusArgument& operator<<(QDBusArgument& argument, const PinboardOption& option)
{
    argument.beginStructure();
    argument << option.identifier << option.name;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PinboardOption& option)
{
    argument.beginStructure();
    argument >> option.identifier >> option.name;
    argument.endStructure();
    return argument;
}

void registerBusTypes()
{
    qDBusRegisterMetaType<PinboardOption>();
    qDBusRegisterMetaType<PinboardOptionList>();
}

namespace {

// OpenURL and Reopen: a second start handing over its link or its reopen.
// Only this user's processes open windows here: on a bus that admits others,
// a link from another user's process would open them on this one's screen.
class ApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tolvan.Tolvan.Application")

public:
    ApplicationAdaptor(QObject* parent, OwnUserCallers& callers, std::function<void(const QString&)> openURL,
        std::function<void()> reopen, const std::function<void()>& toggleStack)
        : QDBusAbstractAdaptor(parent)
        , m_callers(callers)
        , m_openURL(std::move(openURL))
        , m_reopen(std::move(reopen))
        , m_toggleStack(toggleStack)
    {
    }

public Q_SLOTS:
    void OpenURL(const QString& url, const QDBusMessage& message)
    {
        if (m_callers.admits(message))
            m_openURL(url);
    }
    void Reopen(const QDBusMessage& message)
    {
        if (m_callers.admits(message))
            m_reopen();
    }
    void ToggleStack(const QDBusMessage& message)
    {
        if (m_callers.admits(message) && m_toggleStack)
            m_toggleStack();
    }

private:
    OwnUserCallers& m_callers;
    std::function<void(const QString&)> m_openURL;
    std::function<void()> m_reopen;
    // The bus's own, set after it was made.
    const std::function<void()>& m_toggleStack;
};

// The three automation calls and the list options, answered from the store
// with a new handler per call, in arrival order through the call queue.
// Callers of another Unix user are refused at once.
class AutomationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tolvan.Tolvan.Automation")

public:
    AutomationAdaptor(
        QObject* parent, QDBusConnection bus, OwnUserCallers& callers, AutomationCallQueue::Options options)
        : QDBusAbstractAdaptor(parent)
        , m_callers(callers)
        , m_queue(new AutomationCallQueue(std::move(bus), options, this))
    {
    }

public Q_SLOTS:
    PinboardOptionList ListPinboards(const QDBusMessage& message)
    {
        take(message, [message] {
            PinboardOptionList options;
            for (const INPinboard& pinboard : GetItemAtIndexIntentHandler().providePinboardOptions())
                options.push_back({ pinboard.identifier.value_or(QString()), pinboard.displayString });
            return message.createReply(QVariant::fromValue(options));
        });
        return {};
    }

    qint64 GetItemAtIndex(const QString& list, qint64 index, const QDBusMessage& message, QString&, bool&)
    {
        take(message, [message, list, index] {
            if (list.isEmpty())
                return needsList(message);
            const auto response = GetItemAtIndexIntentHandler().handle({ pinboard(list), index });
            return withContent(message, rawValue(response.code), response.content);
        });
        return 0;
    }

    qint64 AddItem(const QString& list, const QString& text, const QDBusMessage& message)
    {
        take(message, [message, list, text] {
            if (list.isEmpty())
                return needsList(message);
            const AddItemIntent intent { text, pinboard(list) };
            if (AddItemIntentHandler::resolveItem(intent).outcome == ResolutionOutcome::needsValue)
                return message.createErrorReply(
                    Bus::kNeedsValueError, QStringLiteral("A text is needed: an empty text is not added"));
            const qint64 code = rawValue(AddItemIntentHandler().handle(intent).code);
            return message.createReply(QVariant::fromValue(code));
        });
        return 0;
    }

    qint64 GetLatestItem(const QString& list, qint64 type, const QDBusMessage& message, QString&, bool&)
    {
        take(message, [message, list, type] {
            if (list.isEmpty())
                return needsList(message);
            const auto itemType = fromRawValue<ItemType>(type);
            if (!itemType || *itemType == ItemType::unknown)
                return message.createErrorReply(
                    Bus::kNeedsValueError, QStringLiteral("A kind is needed: 1 (text) or 2 (link)"));
            const auto response = GetLatestItemIntentHandler().handle({ *itemType, pinboard(list) });
            return withContent(message, rawValue(response.code), response.content);
        });
        return 0;
    }

private:
    static INPinboard pinboard(const QString& list) { return { list, QString(), std::nullopt }; }

    static QDBusMessage needsList(const QDBusMessage& message)
    {
        return message.createErrorReply(Bus::kNeedsValueError, QStringLiteral("A list identifier is needed"));
    }

    // (code, content, has content): the out-arguments of the content calls.
    // A text the bus cannot carry whole is refused rather than sent cut.
    static QDBusMessage withContent(const QDBusMessage& message, qint64 code, const std::optional<QString>& content)
    {
        if (content && content->contains(QChar(u'\0')))
            return message.createErrorReply(Bus::kTextHoldsNulError,
                QStringLiteral("The item's text holds a NUL character, which a bus string cannot carry"));
        return message.createReply(
            QVariantList { QVariant::fromValue(code), content.value_or(QString()), content.has_value() });
    }

    void take(const QDBusMessage& message, AutomationCallQueue::Answer answer)
    {
        if (m_callers.admits(message))
            m_queue->enqueue(message, std::move(answer));
    }

    OwnUserCallers& m_callers;
    AutomationCallQueue* m_queue;
};

} // namespace

ApplicationBus::ApplicationBus(QString profileService, std::function<void(const QString&)> openURL,
    std::function<void()> reopen)
    : ApplicationBus(QDBusConnection::sessionBus(), std::move(profileService), std::move(openURL), std::move(reopen),
          {},
          OwnUserCallers::askingOver(
              QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tolvan-callers"))))
{
}

ApplicationBus::ApplicationBus(QDBusConnection bus, QString profileService, std::function<void(const QString&)> openURL,
    std::function<void()> reopen, AutomationCallQueue::Options automation, OwnUserCallers::UserOf userOf)
    : m_bus(std::move(bus))
    , m_profileService(std::move(profileService))
    , m_callers(std::make_unique<OwnUserCallers>(m_bus, std::move(userOf)))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    registerBusTypes();
    new ApplicationAdaptor(this, *m_callers, std::move(openURL), std::move(reopen), m_toggleStack);
    new AutomationAdaptor(this, m_bus, *m_callers, automation);
}

ApplicationBus::~ApplicationBus()
{
    if (m_registered)
        m_bus.unregisterObject(QString::fromLatin1(Bus::kObjectPath));
}

InstanceClaim ApplicationBus::claim()
{
    QDBusConnection& bus = m_bus;
    if (!bus.isConnected())
        return InstanceClaim::NoBus;
    m_registered = bus.registerObject(QString::fromLatin1(Bus::kObjectPath), this, QDBusConnection::ExportAdaptors);
    const auto claimed = bus.interface()->registerService(m_profileService, QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (claimed.isValid() && claimed.value() == QDBusConnectionInterface::ServiceRegistered) {
        // The session's name stays with the first profile that took it: a
        // second profile runs without it.
        bus.interface()->registerService(QString::fromLatin1(Bus::kServiceName),
            QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        return InstanceClaim::Claimed;
    }
    if (m_registered) {
        bus.unregisterObject(QString::fromLatin1(Bus::kObjectPath));
        m_registered = false;
    }
    return claimed.isValid() ? InstanceClaim::HeldElsewhere : InstanceClaim::NoBus;
}

bool ApplicationBus::forward(const QString& profileService, const std::optional<QString>& url)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(profileService,
        QString::fromLatin1(Bus::kObjectPath), QString::fromLatin1(Bus::kApplicationInterface),
        url ? QStringLiteral("OpenURL") : QStringLiteral("Reopen"));
    if (url)
        call << *url;
    return bus.call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

bool ApplicationBus::forwardStackToggle(const QString& profileService)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(profileService, QString::fromLatin1(Bus::kObjectPath),
        QString::fromLatin1(Bus::kApplicationInterface), QStringLiteral("ToggleStack"));
    return bus.call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

} // namespace Tolvan

#include "ApplicationBus.moc"
