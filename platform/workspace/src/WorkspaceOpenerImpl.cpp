#include <Platform/WorkspaceOpenerImpl.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/SystemLog.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace Platform {

namespace {

const SystemLogger& logger()
{
    static const SystemLogger instance("Workspace", "WorkspaceOpener");
    return instance;
}

bool isDesktopEntryName(const QString& path)
{
    return path.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive);
}

FileOpenDecision refuse(OpenRefusal refusal) { return { std::nullopt, refusal }; }

FileOpenDecision openFolderInstead(const QString& path, OpenRefusal refusal)
{
    return { QFileInfo(path).absolutePath(), refusal };
}

} // namespace

const char* openRefusalName(OpenRefusal refusal)
{
    switch (refusal) {
    case OpenRefusal::SchemeNotAllowed:
        return "scheme not allowed";
    case OpenRefusal::Missing:
        return "missing";
    case OpenRefusal::Unreadable:
        return "unreadable";
    case OpenRefusal::NotARegularFile:
        return "not a regular file";
    case OpenRefusal::Executable:
        return "executable";
    case OpenRefusal::DesktopEntry:
        return "desktop entry";
    }
    return "unknown";
}

FileOpenDecision decideFileOpen(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(u'\0')) || !QDir::isAbsolutePath(path))
        return refuse(OpenRefusal::Missing);
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::stat(native.constData(), &status) != 0)
        return refuse(errno == ENOENT || errno == ENOTDIR ? OpenRefusal::Missing : OpenRefusal::Unreadable);
    if (S_ISDIR(status.st_mode))
        return { path, std::nullopt };
    if (!S_ISREG(status.st_mode))
        return refuse(OpenRefusal::NotARegularFile);
    // The desktop picks the program by the target's name, yet a link named
    // ".desktop" is no more harmless.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (isDesktopEntryName(path) || isDesktopEntryName(target))
        return openFolderInstead(path, OpenRefusal::DesktopEntry);
    if ((status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return openFolderInstead(path, OpenRefusal::Executable);
    return { path, std::nullopt };
}

WorkspaceOpenerImpl::WorkspaceOpenerImpl(DesktopOpen desktopOpen)
    : m_desktopOpen(desktopOpen ? std::move(desktopOpen) : DesktopOpen(&QDesktopServices::openUrl))
{
}

OpenResult WorkspaceOpenerImpl::openURL(const QUrl& url)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const QString scheme = url.scheme().toLower();
    const bool isAllowed = url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"));
    if (!isAllowed) {
        // The scheme alone: it says what was refused without the address.
        const std::string named = scheme.size() <= 32 && !scheme.isEmpty() ? scheme.toStdString() : "(none or long)";
        logger().write(LogType::Info, "Refused to open a link with the scheme " + named);
        return { OpenResult::Action::Refused, OpenRefusal::SchemeNotAllowed };
    }
    if (!m_desktopOpen(url)) {
        logger().write(LogType::Error, "The desktop did not open a " + scheme.toStdString() + " link");
        return { OpenResult::Action::DesktopFailed, std::nullopt };
    }
    return { OpenResult::Action::Opened, std::nullopt };
}

OpenResult WorkspaceOpenerImpl::openFile(const QString& path)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const FileOpenDecision decision = decideFileOpen(path);
    if (decision.refusal)
        logger().write(LogType::Info, std::string("Refused to open a file: ") + openRefusalName(*decision.refusal));
    if (!decision.pathToOpen)
        return { OpenResult::Action::Refused, decision.refusal };
    if (!m_desktopOpen(QUrl::fromLocalFile(*decision.pathToOpen))) {
        logger().write(LogType::Error, "The desktop did not open a file");
        return { OpenResult::Action::DesktopFailed, decision.refusal };
    }
    return { decision.refusal ? OpenResult::Action::OpenedContainingFolder : OpenResult::Action::Opened,
        decision.refusal };
}

} // namespace Platform
