#include <TolvanApp/ItemList/ItemSharingServices.h>

#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/PrivateTemporaryDirectory.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/Beep.h>
#include <Platform/ImageCodec.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/WindowPresentation.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <sys/stat.h>

namespace Tolvan {

namespace {

TolvanLogging::InjectedLogger& logger()
{
    static TolvanLogging::InjectedLogger instance { "ItemSharing" };
    return instance;
}

bool isRegularFile(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// The text a body or a text file gets: a string as it is, a link's address.
std::optional<QString> textOf(const QVariant& item)
{
    if (item.typeId() == QMetaType::QString)
        return item.toString();
    if (item.typeId() == QMetaType::QUrl && !item.toUrl().isLocalFile())
        return item.toUrl().toString(QUrl::FullyEncoded);
    return std::nullopt;
}

const char* kindName(const QVariant& item) { return item.metaType().name(); }

} // namespace

EmailSharingService::EmailSharingService(QString program)
    : m_program(std::move(program))
{
}

std::shared_ptr<EmailSharingService> EmailSharingService::fromPath()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    return program.isEmpty() ? nullptr : std::make_shared<EmailSharingService>(program);
}

QString EmailSharingService::title() const { return Localized::General::Action::email(); }

QIcon EmailSharingService::icon() const { return QIcon::fromTheme(QStringLiteral("mail-message-new")); }

void EmailSharingService::perform(const std::vector<QVariant>& items)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    QStringList arguments;
    if (items.size() == 1 && items.front().typeId() == QMetaType::QImage) {
        const Platform::Result<QByteArray> png = Platform::encodePng(items.front().value<QImage>());
        const Platform::Result<QString> written = png
            ? TolvanCore::detail::PrivateTemporaryDirectory::writeNewFile(
                  QStringLiteral("Image-%1.png").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)), *png)
            : Platform::Result<QString>(png.error());
        if (!written) {
            logger()->error("The image for e-mail could not be written: " + written.error().message);
            Platform::beep();
            return;
        }
        arguments = { QStringLiteral("--attach"), *written };
    } else if (items.size() == 1 && items.front().typeId() == QMetaType::QUrl && items.front().toUrl().isLocalFile()) {
        const QString path = items.front().toUrl().toLocalFile();
        if (!isRegularFile(path)) {
            logger()->warning("The file for e-mail is not a regular file that exists");
            Platform::beep();
            return;
        }
        arguments = { QStringLiteral("--attach"), path };
    } else if (items.size() == 1 && textOf(items.front())) {
        arguments = { QStringLiteral("--body"), *textOf(items.front()) };
    } else {
        logger()->warning("Nothing to e-mail among " + std::to_string(items.size()) + " items");
        Platform::beep();
        return;
    }
    if (!QProcess::startDetached(m_program, arguments)) {
        logger()->error("xdg-email could not be started");
        Platform::beep();
    }
}

std::shared_ptr<SaveToFileSharingService::LastFolder> SaveToFileSharingService::processLastFolder()
{
    static const auto folder = std::make_shared<LastFolder>();
    return folder;
}

SaveToFileSharingService::SaveToFileSharingService(AskForPath askForPath, std::shared_ptr<LastFolder> lastFolder)
    : m_askForPath(std::move(askForPath))
    , m_lastFolder(lastFolder ? std::move(lastFolder) : std::make_shared<LastFolder>())
{
    if (!m_askForPath) {
        m_askForPath = [](const QString& suggestedPath) -> std::optional<QString> {
            // Over the window Share was chosen in (the panel, which stays
            // above other windows), where a dialog of no window would open
            // under it; the keyboard goes back to that window afterwards,
            // which the window manager leaves to the application.
            const QPointer<QWidget> owner = SharingSourceWindow::current();
            QFileDialog dialog(owner, Localized::General::Action::saveToFile(), suggestedPath);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            // Being the panel's transient is not enough: a window manager may
            // stack the dialog in the normal layer before it reads the owner,
            // and the panel then covers it for good.
            if (QWidget* const parent = owner.data(); parent && parent->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
            const QString path = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                ? dialog.selectedFiles().constFirst()
                : QString();
            if (QWidget* const parent = owner.data(); parent && parent->isVisible())
                Platform::showAndActivate(*parent);
            return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
        };
    }
}

QString SaveToFileSharingService::startFolder() const
{
    // A folder that does not exist would leave the dialog in the working
    // folder, which means nothing to the user.
    if (!m_lastFolder->path.isEmpty() && QFileInfo(m_lastFolder->path).isDir())
        return m_lastFolder->path;
    return QDir::homePath();
}

QString SaveToFileSharingService::title() const { return Localized::General::Action::saveToFile(); }

QIcon SaveToFileSharingService::icon() const { return QIcon::fromTheme(QStringLiteral("document-save-as")); }

void SaveToFileSharingService::perform(const std::vector<QVariant>& items)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (items.empty())
        return;
    const QVariant& item = items.front();
    QByteArray bytes;
    QString suggestedName;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    if (item.typeId() == QMetaType::QImage) {
        const Platform::Result<QByteArray> png = Platform::encodePng(item.value<QImage>());
        if (!png) {
            logger()->error("The image could not be encoded: " + png.error().message);
            Platform::beep();
            return;
        }
        bytes = *png;
        suggestedName = QStringLiteral("Image %1.png").arg(stamp);
    } else if (const std::optional<QString> text = textOf(item)) {
        bytes = text->toUtf8();
        suggestedName = QStringLiteral("Text %1.txt").arg(stamp);
    } else {
        logger()->warning(std::string("Nothing to save in an item of kind ") + kindName(item));
        Platform::beep();
        return;
    }
    const std::optional<QString> path = m_askForPath(QDir(startFolder()).filePath(suggestedName));
    if (!path)
        return;
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.commit()) {
        logger()->error("The item could not be saved: " + file.errorString().toStdString());
        Platform::beep();
        return;
    }
    m_lastFolder->path = QFileInfo(*path).absolutePath();
}

std::vector<std::shared_ptr<SharingService>> defaultSharingServices(const TolvanCore::Snippet& item)
{
    std::vector<std::shared_ptr<SharingService>> services;
    if (auto email = EmailSharingService::fromPath())
        services.push_back(std::move(email));
    if (!dynamic_cast<const TolvanCore::FileSnippet*>(&item))
        services.push_back(std::make_shared<SaveToFileSharingService>());
    return services;
}

} // namespace Tolvan
