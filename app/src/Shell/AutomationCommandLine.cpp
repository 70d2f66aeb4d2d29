#include <TolvanApp/Shell/AutomationCommandLine.h>

#include <TolvanApp/Shell/ApplicationBus.h>
#include <TolvanApp/Shell/BusThreadRelease.h>
#include <TolvanApp/Shell/CommandLine.h>

#include <TolvanLocalization/Localized.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>

#include <algorithm>
#include <optional>

namespace Tolvan::AutomationCommandLine {

namespace {

constexpr int kCallTimeout = 25000;

using Command = Request::Command;

struct CommandName {
    Command command;
    const char* name;
    // The arguments after the command's name.
    qsizetype arguments;
};

constexpr CommandName kCommands[] = {
    { Command::ListPinboards, "list-pinboards", 0 },
    { Command::GetItem, "get-item", 2 },
    { Command::AddItem, "add-item", 2 },
    { Command::GetLatest, "get-latest", 2 },
};

const CommandName* commandNamed(const QString& name)
{
    for (const CommandName& command : kCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

QString nameOf(Command command)
{
    for (const CommandName& entry : kCommands) {
        if (entry.command == command)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

// Why this profile's Tolvan cannot be asked, or none when it can. Only
// this profile's Tolvan is asked: another profile's holds other content.
std::optional<QString> unreachable(const QDBusConnection& bus, const QString& service)
{
    if (!bus.isConnected())
        return Localized::CommandLine::noSessionBus();
    if (service.isEmpty())
        return Localized::CommandLine::noProfile();
    return std::nullopt;
}

QDBusMessage send(
    const QDBusConnection& bus, const QString& service, const QString& method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service,
        QString::fromLatin1(Bus::kObjectPath), QString::fromLatin1(Bus::kAutomationInterface), method);
    message.setArguments(arguments);
    message.setAutoStartService(false);
    return bus.call(message, QDBus::Block, kCallTimeout);
}

// The reply, or the exit status of a call that got none, its line printed.
std::optional<QDBusMessage> call(
    const Request& request, const QString& method, const QVariantList& arguments, std::FILE* err, int& status)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = Bus::currentProfileServiceName();
    if (const auto why = unreachable(bus, service)) {
        printCommandLineMessage(err, *why);
        status = kUnavailable;
        return std::nullopt;
    }
    const QDBusMessage reply = send(bus, service, method, arguments);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return reply;
    if (reply.errorName() == QLatin1String(Bus::kNeedsValueError)) {
        printCommandLineMessage(err, reply.errorMessage());
        status = kUsage;
        return std::nullopt;
    }
    // Nothing rather than a cut text that a script would take for the whole.
    if (reply.errorName() == QLatin1String(Bus::kTextHoldsNulError)) {
        printCommandLineMessage(err, Localized::CommandLine::textHoldsNul(nameOf(request.command)));
        status = kOther;
        return std::nullopt;
    }
    const QDBusError::ErrorType type = QDBusError(reply).type();
    const bool isAbsent = type == QDBusError::ServiceUnknown || type == QDBusError::NoReply
        || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
        || type == QDBusError::Disconnected || type == QDBusError::NoServer || type == QDBusError::TimedOut;
    printCommandLineMessage(err,
        isAbsent ? Localized::CommandLine::notRunning() : Localized::CommandLine::refused(reply.errorMessage()));
    status = isAbsent ? kUnavailable : kOther;
    return std::nullopt;
}

std::optional<PinboardOptionList> listsOf(const QDBusMessage& reply)
{
    const QVariantList values = reply.arguments();
    if (values.size() != 1 || !values[0].canConvert<QDBusArgument>())
        return std::nullopt;
    PinboardOptionList options;
    values[0].value<QDBusArgument>() >> options;
    return options;
}

// Whether the running Tolvan has the list; none when that cannot be told.
// Asked only after a failure, so that its line can name the cause.
std::optional<bool> hasList(const QString& list)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = Bus::currentProfileServiceName();
    if (unreachable(bus, service))
        return std::nullopt;
    const QDBusMessage reply = send(bus, service, QStringLiteral("ListPinboards"), {});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    const auto lists = listsOf(reply);
    if (!lists)
        return std::nullopt;
    return std::any_of(
        lists->begin(), lists->end(), [&](const PinboardOption& option) { return option.identifier == list; });
}

// Why a call answered the failure code. Names the list and the index the
// user gave, never content.
QString failureLine(const Request& request)
{
    if (hasList(request.list) == false)
        return Localized::CommandLine::noSuchList(request.list);
    switch (request.command) {
    case Command::GetItem:
        return Localized::CommandLine::GetItem::noItem(request.index);
    case Command::AddItem:
        return Localized::CommandLine::AddItem::notAdded();
    case Command::GetLatest:
        return request.kind == ItemType::text ? Localized::CommandLine::GetLatest::noText()
                                              : Localized::CommandLine::GetLatest::noLink();
    case Command::ListPinboards:
        break;
    }
    return Localized::CommandLine::unexpectedAnswer(nameOf(request.command));
}

int unexpected(const Request& request, std::FILE* err)
{
    printCommandLineMessage(err, Localized::CommandLine::unexpectedAnswer(nameOf(request.command)));
    return kOther;
}

// The exit status of a reply's response code, with its line when it is no
// success.
int finish(const Request& request, qint64 code, std::FILE* err)
{
    if (code == rawValue(GetItemAtIndexIntentResponseCode::success))
        return kSuccess;
    if (code == rawValue(GetItemAtIndexIntentResponseCode::failure)) {
        printCommandLineMessage(err, failureLine(request));
        return kFailure;
    }
    return unexpected(request, err);
}

// (code, content, hasContent): the content is printed when there is one.
// The reply, which may hold a text of 100 MB, is let go on the bus's thread
// before anything more is asked.
int finishWithContent(const Request& request, QDBusMessage& reply, std::FILE* out, std::FILE* err)
{
    const QVariantList values = reply.arguments();
    releaseOnBusThread(QDBusConnection::sessionBus(), reply, ReleaseWait::Yes);
    if (values.size() != 3)
        return unexpected(request, err);
    if (values[2].toBool())
        printText(out, values[1].toString() + u'\n');
    return finish(request, values[0].toLongLong(), err);
}

int perform(const Request& request, std::FILE* out, std::FILE* err)
{
    int status = kOther;
    switch (request.command) {
    case Command::ListPinboards: {
        const auto reply = call(request, QStringLiteral("ListPinboards"), {}, err, status);
        if (!reply)
            return status;
        const auto lists = listsOf(*reply);
        if (!lists)
            return unexpected(request, err);
        for (const PinboardOption& option : *lists)
            printText(out, option.identifier + u'\t' + option.name + u'\n');
        return kSuccess;
    }
    case Command::GetItem: {
        auto reply = call(request, QStringLiteral("GetItemAtIndex"),
            { request.list, QVariant::fromValue(qint64(request.index)) }, err, status);
        return reply ? finishWithContent(request, *reply, out, err) : status;
    }
    case Command::AddItem: {
        const auto reply = call(request, QStringLiteral("AddItem"), { request.list, request.text }, err, status);
        if (!reply)
            return status;
        const QVariantList values = reply->arguments();
        return values.size() == 1 ? finish(request, values[0].toLongLong(), err) : unexpected(request, err);
    }
    case Command::GetLatest: {
        auto reply = call(request, QStringLiteral("GetLatestItem"),
            { request.list, QVariant::fromValue(qint64(rawValue(request.kind))) }, err, status);
        return reply ? finishWithContent(request, *reply, out, err) : status;
    }
    }
    return kOther;
}

} // namespace

bool isCommand(const QString& argument)
{
    return commandNamed(argument) != nullptr;
}

std::variant<Request, UsageProblem> parse(const QStringList& arguments)
{
    const CommandName* command = arguments.isEmpty() ? nullptr : commandNamed(arguments.front());
    if (command == nullptr)
        return UsageProblem { Localized::CommandLine::unknownCommand(arguments.value(0)) };
    if (arguments.size() != command->arguments + 1)
        return UsageProblem { Localized::CommandLine::wrongArguments(arguments.front()) };
    Request request { command->command, arguments.value(1), 0, {}, ItemType::unknown };
    if (request.command == Command::ListPinboards)
        return request;
    // The running Tolvan would refuse an empty identifier too; said here, the
    // command needs no Tolvan to learn it.
    if (request.list.isEmpty())
        return UsageProblem { Localized::CommandLine::emptyList(arguments.front()) };
    const QString& value = arguments[2];
    switch (request.command) {
    case Command::GetItem: {
        bool isNumber = false;
        request.index = value.toLongLong(&isNumber);
        if (!isNumber)
            return UsageProblem { Localized::CommandLine::GetItem::notANumber() };
        break;
    }
    case Command::AddItem:
        // An empty item would be stored as a card of no characters.
        if (value.isEmpty())
            return UsageProblem { Localized::CommandLine::AddItem::emptyText() };
        request.text = value;
        break;
    case Command::GetLatest:
        if (value == QLatin1String("text"))
            request.kind = ItemType::text;
        else if (value == QLatin1String("link"))
            request.kind = ItemType::link;
        else
            return UsageProblem { Localized::CommandLine::GetLatest::unknownKind() };
        break;
    case Command::ListPinboards:
        break;
    }
    return request;
}

int run(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    registerBusTypes();
    const auto parsed = parse(arguments);
    if (const auto* problem = std::get_if<UsageProblem>(&parsed))
        return reportUsageError(err, problem->text);
    return perform(std::get<Request>(parsed), out, err);
}

} // namespace Tolvan::AutomationCommandLine
