/*
 * Opens, checks and writes the analytics log through a raw file descriptor. The checks in open()
 * run on the descriptor it has already opened, so the file inspected is the very one later written
 * to. append() builds its whole line first and holds the mutex only while writing.
 */
#include "AnalyticsLogFile.h"

#include <QDateTime>

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TolvanAnalytics {

namespace {

constexpr mode_t kFileMode = 0600;

Platform::Error systemError(std::string_view what, int error)
{
    return Platform::posixError(error, std::string(what) + ": " + std::generic_category().message(error));
}

} // namespace

Platform::Result<std::shared_ptr<AnalyticsLogFile>> AnalyticsLogFile::open(const std::filesystem::path& path)
{
    if (!path.is_absolute())
        return Platform::posixError(EINVAL, "The analytics log file must be given as an absolute path");
    // Non-blocking, so that a FIFO in the file's place is refused at once
    // instead of hanging the caller until some reader opens it.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kFileMode);
    if (descriptor < 0)
        return systemError("Could not open the analytics log file", errno);
    // From here the object owns the descriptor, so each early return below closes it through the
    // destructor.
    std::shared_ptr<AnalyticsLogFile> file(new AnalyticsLogFile(descriptor));

    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return systemError("Could not inspect the analytics log file", errno);
    if (!S_ISREG(status.st_mode))
        return Platform::posixError(EINVAL, "The analytics log file is not a regular file");
    // The mode passed to open() counts only for a file it creates, so an existing one with 0644 is
    // narrowed here, while one already at 0600 skips the call.
    if ((status.st_mode & 07777) != kFileMode && ::fchmod(descriptor, kFileMode) != 0)
        return systemError("Could not make the analytics log file private", errno);
    // The flag was needed only for the opening. The current flags are read first so that clearing
    // it leaves the others, O_APPEND among them, in place.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return systemError("Could not set up the analytics log file", errno);
    return file;
}

AnalyticsLogFile::AnalyticsLogFile(int descriptor)
    : m_descriptor(descriptor)
{
}

AnalyticsLogFile::~AnalyticsLogFile()
{
    ::close(m_descriptor);
}

void AnalyticsLogFile::append(std::string_view client, std::string_view call, const nlohmann::ordered_json& fields)
{
    nlohmann::ordered_json line;
    line["timestamp"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    line["client"] = client;
    line["call"] = call;
    // A field named like one of the three above replaces that value but keeps its position in the
    // line.
    for (const auto& [key, value] : fields.items())
        line[key] = value;
    // An indent of -1 keeps the object on one line, and line breaks inside text are escaped, so
    // the newline added next is the only one.
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text.push_back('\n');

    std::lock_guard lock(m_mutex);
    // One write per line: with O_APPEND a line lands whole at the end even
    // when another process appends too.
    std::string_view rest = text;
    // A short write goes on with what is left: if 60 of 100 bytes were taken, the next round
    // writes the last 40.
    while (!rest.empty()) {
        const ssize_t written = ::write(m_descriptor, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write that returns zero sets no errno, so EIO is reported in its place.
        if (written <= 0) {
            m_logger->error(systemError("Could not write to the analytics log file", written < 0 ? errno : EIO).message);
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace TolvanAnalytics
