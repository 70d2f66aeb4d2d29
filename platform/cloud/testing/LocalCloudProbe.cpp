/*
 * Runs one cloud client on a server file as a process of its own, driven by lines on standard
 * input and answering with lines on standard output. It sets up the zone, the subscription and the
 * change registration before it says "ready"; then a reader thread turns commands into commits
 * while the main thread runs the event loop. A "change" line may come between a command and its
 * reply.
 */
#include "LocalCloudProbe.h"

#include <Platform/LocalCloudContainer.h>
#include <Platform/LocalCloudServer.h>

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace Platform {

namespace {

std::mutex outputMutex;

void say(const std::string& line)
{
    std::lock_guard lock(outputMutex);
    std::fputs((line + "\n").c_str(), stdout);
    // Output to a pipe is buffered in blocks, so without the flush a waiting process would not see
    // the line.
    std::fflush(stdout);
}

std::optional<CloudError> commitOne(CloudDatabase& database, const QString& name)
{
    CloudRecord record("Item", CloudRecordID { name, QStringLiteral("Main") });
    record.set("text", name);
    return database.modifyRecords({ record }, {}, {}, {}).error;
}

} // namespace

int runLocalCloudProbe(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        say("usage: LocalCloudProbe <server file> <asset folder> [--no-bus] [--poll-ms N]");
        return 2;
    }
    LocalCloudContainer::Options options;
    options.useSessionBus = !arguments.contains(QStringLiteral("--no-bus"));
    // An absent option gives index -1, and one without a value after it is ignored. Text that is
    // not a number becomes 0.
    if (const auto index = arguments.indexOf(QStringLiteral("--poll-ms")); index > 0 && index + 1 < arguments.size())
        options.pollInterval = std::chrono::milliseconds(arguments[index + 1].toInt());
    auto server = LocalCloudServer::openFile(arguments[1], arguments[2]);
    if (!server) {
        say("error open " + std::to_string(server.error().code()));
        return 1;
    }
    auto container = std::make_shared<LocalCloudContainer>(*server, options);
    auto database = container->privateDatabase();
    if (auto zones = database->modifyZones({ QStringLiteral("Main") }, {}, {}); zones.error) {
        say("error zone " + std::to_string(int(zones.error->code)));
        return 1;
    }
    if (auto subscriptions = database->modifySubscriptions({ { QStringLiteral("private-changes"), true } }, {}, {});
        subscriptions.error) {
        say("error subscription " + std::to_string(int(subscriptions.error->code)));
        return 1;
    }
    auto registration = container->registerForChangeNotifications(
        [] { say("change"); }, [](const CloudError&) { say("failure"); });
    say("ready " + container->deviceID().toStdString());

    // Requests block, so they run on this reader thread, as sync runs them on
    // its own queue; the main thread keeps the event loop.
    std::thread reader([database] {
        // The end of the input leaves the loop as "quit" does, so the probe also stops when its
        // driver closes the pipe.
        std::string line;
        while (std::getline(std::cin, line)) {
            const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            if (words[0] == QLatin1String("quit"))
                break;
            // A command with the wrong number of words gets no reply.
            if (words[0] == QLatin1String("commit") && words.size() == 2) {
                auto error = commitOne(*database, words[1]);
                say(error ? "error " + std::to_string(int(error->code)) : std::string("committed"));
            } else if (words[0] == QLatin1String("burst") && words.size() == 3) {
                int errors = 0;
                const int count = words[1].toInt();
                for (int index = 0; index < count; ++index) {
                    // "burst 3 a" commits a0, a1 and a2, going on after a failure, and answers
                    // "burst 0" when all went through.
                    if (commitOne(*database, words[2] + QString::number(index)))
                        ++errors;
                }
                say("burst " + std::to_string(errors));
            }
        }
        // Queued to the application's thread, so a quit that comes before exec() has started is
        // kept until the loop runs.
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    const int status = application.exec();
    // A std::thread destroyed while still joinable ends the process, so the join must come before
    // the return.
    reader.join();
    registration.reset();
    return status;
}

} // namespace Platform
