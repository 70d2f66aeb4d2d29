#include <TolvanApp/Shell/CommandLine.h>

#include <TolvanApp/Shell/AutomationCommandLine.h>

#include <TolvanLocalization/Localized.h>

#include <QRegularExpression>

namespace Tolvan {

namespace {

// Whether the argument starts as a link does: a scheme (a letter, then
// letters, digits, "+", "-" or ".") and a colon. No command has a colon.
bool isLink(const QString& argument)
{
    static const QRegularExpression kScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return kScheme.match(argument).hasMatch();
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return { Action::Start, {}, {} };
    const QString& first = arguments.front();
    // Exactly the scheme the running Tolvan understands: a link it would
    // ignore is no reason to start it.
    if (first.startsWith(QLatin1String("tolvan:"))) {
        if (arguments.size() != 1)
            return { Action::UsageError, {}, Localized::CommandLine::linkComesAlone() };
        return { Action::OpenLink, first, {} };
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h"))
        return { Action::Help, {}, {} };
    if (first == QLatin1String("sync-password")) {
        if (arguments.size() != 1)
            return { Action::UsageError, {}, Localized::CommandLine::wrongArguments(first) };
        return { Action::SyncPassword, {}, {} };
    }
    if (first == QLatin1String("stack")) {
        if (arguments.size() != 1)
            return { Action::UsageError, {}, Localized::CommandLine::wrongArguments(first) };
        return { Action::ToggleStack, {}, {} };
    }
    if (AutomationCommandLine::isCommand(first))
        return { Action::Automation, {}, {} };
    // Said as what it is: the running Tolvan takes no other link.
    if (isLink(first))
        return { Action::UsageError, {}, Localized::CommandLine::otherScheme(first) };
    if (first.startsWith(u'-'))
        return { Action::UsageError, {}, Localized::CommandLine::unknownOption(first) };
    return { Action::UsageError, {}, Localized::CommandLine::unknownCommand(first) };
}

QString commandLineUsage()
{
    return Localized::CommandLine::usage();
}

int reportUsageError(std::FILE* err, const QString& problem)
{
    printCommandLineMessage(err, problem);
    printText(err, commandLineUsage());
    return AutomationCommandLine::kUsage;
}

void printCommandLineMessage(std::FILE* stream, const QString& text)
{
    // One line, whatever the text holds: a caller reads the first line.
    QString line = text;
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    printText(stream, QStringLiteral("tolvan: ") + line + u'\n');
}

void printText(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

} // namespace Tolvan
