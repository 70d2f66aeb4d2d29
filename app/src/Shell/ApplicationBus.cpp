#include <TolvanApp/Shell/ApplicationBus.h>

#include <TolvanApp/Shell/IntentHandlers.h>

#include <TolvanCore/CoreConfiguration.h>

#include <Platform/MainThreadCheck.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QCryptographicHash>

#include <system_error>

#include <unistd.h>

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
class ApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tolvan.Tolvan.Application")

public:
    ApplicationAdaptor(QObject* parent, std::function<void(const QString&)> openURL, std::function<void()> reopen)
        : QDBusAbstractAdaptor(parent)
        , m_openURL(std::move(openURL))
        , m_reopen(std::move(reopen))
    {
    }

public Q_SLOTS:
    void OpenURL(const QString& url) { m_openURL(url); }
    void Reopen() { m_reopen(); }

private:
    std::function<void(const QString&)> m_openURL;
    std::function<void()> m_reopen;
};

// The three automation calls and the list options, answered from the store
// with a new handler per call. Callers of another Unix user are refused:
// the answers carry clipboard content.
class AutomationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tolvan.Tolvan.Automation")

public:
    explicit AutomationAdaptor(QObject* parent)
        : QDBusAbstractAdaptor(parent)
    {
    }

public Q_SLOTS:
    PinboardOptionList ListPinboards(const QDBusMessage& message)
    {
        PinboardOptionList options;
        if (!isOwnUser(message))
            return options;
        for (const INPinboard& pinboard : GetItemAtIndexIntentHandler().providePinboardOptions())
            options.push_back({ pinboard.identifier.value_or(QString()), pinboard.displayString });
        return options;
    }

    qint64 GetItemAtIndex(const QString& list, qint64 index, const QDBusMessage& message, QString& content,
        bool& hasContent)
    {
        if (!isOwnUser(message) || !hasList(list, message))
            return 0;
        const auto response = GetItemAtIndexIntentHandler().handle({ pinboard(list), index });
        hasContent = response.content.has_value();
        content = response.content.value_or(QString());
        return rawValue(response.code);
    }

    qint64 AddItem(const QString& list, const QString& text, const QDBusMessage& message)
    {
        if (!isOwnUser(message) || !hasList(list, message))
            return 0;
        const AddItemIntent intent { text, pinboard(list) };
        if (AddItemIntentHandler::resolveItem(intent).outcome == ResolutionOutcome::needsValue) {
            reply(message,
                message.createErrorReply(Bus::kNeedsValueError, QStringLiteral("A text is needed: an empty text is not added")));
            return 0;
        }
        return rawValue(AddItemIntentHandler().handle(intent).code);
    }

    qint64 GetLatestItem(const QString& list, qint64 type, const QDBusMessage& message, QString& content,
        bool& hasContent)
    {
        if (!isOwnUser(message) || !hasList(list, message))
            return 0;
        const auto itemType = fromRawValue<ItemType>(type);
        if (!itemType || *itemType == ItemType::unknown) {
            reply(message, message.createErrorReply(Bus::kNeedsValueError, QStringLiteral("A kind is needed: 1 (text) or 2 (link)")));
            return 0;
        }
        const auto response = GetLatestItemIntentHandler().handle({ *itemType, pinboard(list) });
        hasContent = response.content.has_value();
        content = response.content.value_or(QString());
        return rawValue(response.code);
    }

private:
    static INPinboard pinboard(const QString& list) { return { list, QString(), std::nullopt }; }

    static void reply(const QDBusMessage& message, const QDBusMessage& answer)
    {
        message.setDelayedReply(true);
        QDBusConnection::sessionBus().send(answer);
    }

    static bool hasList(const QString& list, const QDBusMessage& message)
    {
        if (!list.isEmpty())
            return true;
        reply(message, message.createErrorReply(Bus::kNeedsValueError, QStringLiteral("A list identifier is needed")));
        return false;
    }

    static bool isOwnUser(const QDBusMessage& message)
    {
        const QDBusReply<uint> caller = QDBusConnection::sessionBus().interface()->serviceUid(message.service());
        if (caller.isValid() && caller.value() == ::getuid())
            return true;
        reply(message, message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Not the user of this Tolvan")));
        return false;
    }
};

} // namespace

ApplicationBus::ApplicationBus(QString profileService, std::function<void(const QString&)> openURL,
    std::function<void()> reopen)
    : m_profileService(std::move(profileService))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    registerBusTypes();
    new ApplicationAdaptor(this, std::move(openURL), std::move(reopen));
    new AutomationAdaptor(this);
}

ApplicationBus::~ApplicationBus()
{
    if (m_registered)
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(Bus::kObjectPath));
}

InstanceClaim ApplicationBus::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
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

} // namespace Tolvan

#include "ApplicationBus.moc"
