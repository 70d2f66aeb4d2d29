/*
 * Reads a password for the configured sync server and hands it to the secret store, with an empty
 * one standing for removal. The server setting is checked in full before anything is read, so the
 * user is not asked for a password that cannot be used. Every refusal prints a message and returns
 * EXIT_FAILURE.
 */
#include <TolvanApp/Postgres/SyncPasswordCommand.h>

#include <Platform/PostgresServerSettings.h>
#include <Platform/SecretStore.h>
#include <Platform/UserDefaults.h>

#include <QByteArray>

#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace Tolvan {

namespace {

// One line without its line end; on a terminal the typing is not echoed.
QByteArray readPassword(std::FILE* input, std::FILE* output)
{
    const int descriptor = ::fileno(input);
    termios saved {};
    // The old settings must have been read, as they are put back at the end; if that fails, the
    // input is read like a pipe, with no prompt.
    const bool isTerminal = ::isatty(descriptor) && ::tcgetattr(descriptor, &saved) == 0;
    if (isTerminal) {
        std::fputs("Password for the sync server (empty removes it): ", output);
        std::fflush(output);
        termios silent = saved;
        // Only the echo is switched off, so the terminal's own line editing, such as backspace,
        // still works.
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(descriptor, TCSAFLUSH, &silent);
    }
    QByteArray line;
    for (int character = std::fgetc(input); character != EOF && character != '\n'; character = std::fgetc(input))
        line.append(char(character));
    // Input with Windows line ends, such as "abc\r\n", gives "abc".
    if (line.endsWith('\r'))
        line.chop(1);
    if (isTerminal) {
        ::tcsetattr(descriptor, TCSAFLUSH, &saved);
        // The user's own Enter was not echoed, so the line is ended here.
        std::fputs("\n", output);
    }
    return line;
}

} // namespace

int runSyncPasswordCommand(const Platform::UserDefaults& defaults, Platform::SecretStore& store, std::FILE* input,
    std::FILE* output)
{
    const auto server = defaults.value(QStringLiteral("sync-server"));
    const QString* uri = server ? server->asString() : nullptr;
    if (!uri || !uri->startsWith(QLatin1String("postgresql:"))) {
        std::fputs("tolvan: the sync-server setting names no PostgreSQL server; set it first.\n", output);
        return EXIT_FAILURE;
    }
    auto settings = Platform::PostgresServerSettings::parse(*uri);
    if (!settings) {
        std::fprintf(output, "tolvan: the sync-server setting is refused: %s.\n", settings.error().message.c_str());
        return EXIT_FAILURE;
    }
    if (settings->usesClientCertificate()) {
        std::fputs("tolvan: this server is reached by client certificate, which needs no password.\n", output);
        return EXIT_FAILURE;
    }
    QByteArray password = readPassword(input, output);
    const bool removing = password.isEmpty();
    // The password is stored for the pair of server and user; the server is passed without its
    // query part.
    Platform::Status stored
        = store.setSyncPassword(settings->serverWithoutQuery(), settings->user, QString::fromUtf8(password));
    password.fill('\0');
    if (!stored) {
        std::fprintf(output, "tolvan: the keyring cannot keep the password (%s).\n", stored.error().message.c_str());
        return EXIT_FAILURE;
    }
    std::fputs(removing ? "The sync password was removed from the keyring.\n"
                        : "The sync password is in the keyring.\n",
        output);
    return EXIT_SUCCESS;
}

} // namespace Tolvan
