#include <TolvanApp/Shell/AutomationCommandLine.h>

#include <TolvanApp/Shell/ApplicationBus.h>
#include <TolvanApp/Shell/IntentDefinitions.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>

#include <optional>

namespace Tolvan::AutomationCommandLine {

namespace {

constexpr int kCallTimeout = 25000;

const char* const kUsageText = "usage: tolvan list-pinboards\n"
                               "       tolvan get-item LIST INDEX\n"
                               "       tolvan add-item LIST TEXT\n"
                               "       tolvan get-latest LIST text|link\n";

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

int usage(std::FILE* err)
{
    std::fputs(kUsageText, err);
    return kUsage;
}

// The exit status of a reply's response code.
int statusOf(qint64 code)
{
    if (code == rawValue(GetItemAtIndexIntentResponseCode::success))
        return kSuccess;
    if (code == rawValue(GetItemAtIndexIntentResponseCode::failure))
        return kFailure;
    return kOther;
}

// The reply, or the exit status of a call that got none.
std::optional<QDBusMessage> call(const QString& method, const QVariantList& arguments, std::FILE* err, int& status)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fputs("tolvan: no session bus, so no Tolvan to ask\n", err);
        status = kUnavailable;
        return std::nullopt;
    }
    // Only this profile's Tolvan is asked: another profile's holds other
    // content.
    const QString service = Bus::currentProfileServiceName();
    if (service.isEmpty()) {
        std::fputs("tolvan: neither XDG_DATA_HOME nor HOME names a folder, so no profile to ask\n", err);
        status = kUnavailable;
        return std::nullopt;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service,
        QString::fromLatin1(Bus::kObjectPath), QString::fromLatin1(Bus::kAutomationInterface), method);
    message.setArguments(arguments);
    message.setAutoStartService(false);
    const QDBusMessage reply = bus.call(message, QDBus::Block, kCallTimeout);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply;
    if (reply.errorName() == QLatin1String(Bus::kNeedsValueError)) {
        print(err, QStringLiteral("tolvan: %1\n").arg(reply.errorMessage()));
        status = kUsage;
        return std::nullopt;
    }
    const QDBusError::ErrorType type = QDBusError(reply).type();
    const bool isAbsent = type == QDBusError::ServiceUnknown || type == QDBusError::NoReply
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || type == QDBusError::Disconnected || type == QDBusError::NoServer || type == QDBusError::TimedOut;
    print(err, isAbsent ? QStringLiteral("tolvan: Tolvan is not running\n")
                        : QStringLiteral("tolvan: %1\n").arg(reply.errorMessage()));
    status = isAbsent ? kUnavailable : kOther;
    return std::nullopt;
}

// (code, content, hasContent): the content is printed when there is one.
int printContentReply(const QDBusMessage& reply, std::FILE* out)
{
    const QVariantList values = reply.arguments();
    if (values.size() != 3)
        return kOther;
    if (values[2].toBool())
        print(out, values[1].toString() + u'\n');
    return statusOf(values[0].toLongLong());
}

} // namespace

bool isCommand(const QString& argument)
{
    static const QStringList kCommands { "list-pinboards", "get-item", "add-item", "get-latest" };
    return kCommands.contains(argument);
}

int run(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    registerBusTypes();
    if (arguments.isEmpty())
        return usage(err);
    const QString command = arguments.front();
    int status = kOther;
    if (command == QLatin1String("list-pinboards")) {
        if (arguments.size() != 1)
            return usage(err);
        const auto reply = call(QStringLiteral("ListPinboards"), {}, err, status);
        if (!reply)
            return status;
        const QVariantList values = reply->arguments();
        if (values.size() != 1)
            return kOther;
        PinboardOptionList options;
        values[0].value<QDBusArgument>() >> options;
        for (const PinboardOption& option : options)
            print(out, option.identifier + u'\t' + option.name + u'\n');
        return kSuccess;
    }
    if (arguments.size() != 3)
        return usage(err);
    const QString list = arguments[1];
    if (command == QLatin1String("get-item")) {
        bool isNumber = false;
        const qint64 index = arguments[2].toLongLong(&isNumber);
        if (!isNumber)
            return usage(err);
        const auto reply = call(QStringLiteral("GetItemAtIndex"), { list, QVariant::fromValue(index) }, err, status);
        return reply ? printContentReply(*reply, out) : status;
    }
    if (command == QLatin1String("add-item")) {
        const auto reply = call(QStringLiteral("AddItem"), { list, arguments[2] }, err, status);
        if (!reply)
            return status;
        const QVariantList values = reply->arguments();
        return values.size() == 1 ? statusOf(values[0].toLongLong()) : kOther;
    }
    if (command == QLatin1String("get-latest")) {
        qint64 type = 0;
        if (arguments[2] == QLatin1String("text"))
            type = rawValue(ItemType::text);
        else if (arguments[2] == QLatin1String("link"))
            type = rawValue(ItemType::link);
        else
            return usage(err);
        const auto reply = call(QStringLiteral("GetLatestItem"), { list, QVariant::fromValue(type) }, err, status);
        return reply ? printContentReply(*reply, out) : status;
    }
    return usage(err);
}

} // namespace Tolvan::AutomationCommandLine
