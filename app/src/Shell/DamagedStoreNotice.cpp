#include <TolvanApp/Shell/DamagedStoreNotice.h>

#include <TolvanApp/Shell/ShellText.h>

#include <QDir>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace Tolvan {

namespace {

constexpr int kNoticeWidth = 540;

// `message` holds %1 where the folder goes.
std::unique_ptr<QMessageBox> makeDamagedFileNotice(const QString& title, const QString& message,
    const std::filesystem::path& folder)
{
    auto notice = std::make_unique<QMessageBox>();
    notice->setIcon(QMessageBox::Warning);
    notice->setWindowTitle(title);
    notice->setTextFormat(Qt::RichText);
    notice->setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
    // The path on a line of its own, whole: it is there to be found and
    // copied into a file manager or a terminal.
    const QString path = QDir::toNativeSeparators(QString::fromStdString(folder.string()));
    notice->setInformativeText(message.arg(path));
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice->setStandardButtons(QMessageBox::Ok);
    notice->setWindowModality(Qt::NonModal);
    // A message box is as narrow as its words allow, which breaks a long
    // path at every slash.
    if (auto* grid = qobject_cast<QGridLayout*>(notice->layout()))
        grid->addItem(new QSpacerItem(kNoticeWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0,
            1, grid->columnCount());
    return notice;
}

} // namespace

std::unique_ptr<QMessageBox> makeDamagedStoreNotice(const std::filesystem::path& folder)
{
    return makeDamagedFileNotice(shellText("damagedStore.title", "Tolvan could not read its history"),
        shellText("damagedStore.message",
            "The history file was damaged. Its files were moved into this folder:\n%1\n\nA new, empty history was started."),
        folder);
}

std::unique_ptr<QMessageBox> makeDamagedSyncServerNotice(const std::filesystem::path& folder)
{
    return makeDamagedFileNotice(shellText("damagedSyncServer.title", "Tolvan could not read its sync server"),
        shellText("damagedSyncServer.message",
            "The sync server file was damaged. Its files were moved into this folder:\n%1\n\nA new, empty sync server "
            "was started; your history is kept and is uploaded to it again."),
        folder);
}

} // namespace Tolvan
