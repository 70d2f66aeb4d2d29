#pragma once

#include <TolvanApp/SharingService.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace TolvanCore {
class Snippet;
}

namespace Tolvan {

// "Email…": hands the item to the desktop's mail program through xdg-email.
// Text (a text's content, a link's address, a colour's hex code) goes as the
// body; an image is written as PNG (mode 0600) into the process's private
// temporary folder, which goes when Tolvan quits, and attached, as is one
// existing regular file. The program gets its arguments as a list, never
// through a shell. Anything else (several files, a missing file, a failure
// to start the program) is logged by count and kind and beeps.
//
// Main thread only.
class EmailSharingService final : public SharingService {
public:
    // `program` is the absolute path of xdg-email.
    explicit EmailSharingService(QString program);

    // The service when xdg-email is on PATH; none otherwise.
    static std::shared_ptr<EmailSharingService> fromPath();

    // SharingService
    QString title() const override;
    QIcon icon() const override;
    void perform(const std::vector<QVariant>& items) override;

private:
    QString m_program;
};

// "Save to File…": asks where (a save dialog by default) and writes a text as
// UTF-8, a link as its address, a colour as its hex code and an image as PNG,
// replacing the chosen file in one step and leaving it readable by the user
// alone. Not offered for file items. Cancelling writes nothing; a failed write
// leaves any earlier file as it was, is logged and beeps.
//
// The question starts in the folder of the last file saved in this run, and
// before the first save (or once that folder is gone) in the user's home,
// never in the process's working folder.
//
// Main thread only.
class SaveToFileSharingService final : public SharingService {
public:
    // Answers the chosen path for a suggested one (the starting folder and a
    // file name), or none when the user cancels.
    using AskForPath = std::function<std::optional<QString>(const QString& suggestedPath)>;

    // The folder of the last file saved, shared by the services of every
    // menu; empty before the first save.
    struct LastFolder {
        QString path;
    };
    // The process's own, kept for the run only.
    static std::shared_ptr<LastFolder> processLastFolder();

    explicit SaveToFileSharingService(
        AskForPath askForPath = {}, std::shared_ptr<LastFolder> lastFolder = processLastFolder());

    // SharingService
    QString title() const override;
    QIcon icon() const override;
    void perform(const std::vector<QVariant>& items) override;

private:
    QString startFolder() const;

    AskForPath m_askForPath;
    std::shared_ptr<LastFolder> m_lastFolder;
};

// The Share submenu's services for an item, in order: Email when xdg-email is
// on PATH, then Save to File unless the item is a file item.
std::vector<std::shared_ptr<SharingService>> defaultSharingServices(const TolvanCore::Snippet& item);

} // namespace Tolvan
