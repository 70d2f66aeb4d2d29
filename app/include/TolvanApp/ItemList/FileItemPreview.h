#pragma once

#include <TolvanApp/ItemList/ItemPreview.h>

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

class QLabel;

namespace Tolvan {

// What the file preview shows of one path, as read off the main thread.
struct FilePreviewContent {
    enum class Kind {
        // A regular file whose content is a picture (within the images
        // layer's decoding limits).
        Image,
        // A regular file that starts with valid UTF-8: its first 64 KiB.
        Text,
        // Anything else, a folder or a special file included: icon, name,
        // size and type only.
        Information,
    };
    static constexpr std::int64_t kLargestTextBytes = 64 * 1024;

    Kind kind { Kind::Information };
    QString name;
    QImage image;
    QString text;
    // Absent for what is not a regular file, or could not be read.
    std::optional<std::int64_t> size;
    // The MIME type's name ("text/plain", "inode/fifo") and its description.
    QString mimeTypeName;
    QString typeDescription;
    bool exists { false };
};

// Reads what the preview shows of `path`. Only regular files are opened (a
// FIFO or a device named by a copied path would block or act on read), and
// that without blocking and with the check made on the opened file. Any
// thread.
FilePreviewContent loadFilePreview(const QString& path);

// What a list of files says of `path`: its name, type and size, with the type
// found from the name and the first 16 KiB only; nothing more is read. Any
// thread, with the same care as loadFilePreview.
FilePreviewContent describeFile(const QString& path);

// The type's description and the size, as one line ("PNG image — 2.1 kB").
QString fileDetails(const FilePreviewContent& content);

// The file preview (the stand-in for the desktop's quick look): the file's
// icon and name at once, then its picture, the start of its text, or its
// size and type, as loaded on the services' file queue. It never takes the
// keyboard focus.
//
// Main thread only. A load that finishes after the view went away is dropped.
class FileItemPreview final : public ItemPreview {
public:
    FileItemPreview(const std::optional<QString>& path, const ItemPreviewServices& services, QWidget* parent = nullptr);

    // The loaded content; none while the load runs or without a path.
    const std::optional<FilePreviewContent>& content() const { return m_content; }
    QString name() const;
    bool hasIcon() const { return !m_icon.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show(FilePreviewContent content, const ItemPreviewServices& services);

    QString m_name;
    QImage m_icon;
    QLabel* m_details;
    std::optional<FilePreviewContent> m_content;
    QWidget* m_body { nullptr };
};

} // namespace Tolvan
