#pragma once

#include <TolvanApp/ItemList/ItemPreview.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QListWidget;

namespace Tolvan {

struct FilePreviewContent;

// The preview of a copy of several files: their number and total size over
// one row a file, in the copy's order (the type's icon, the name, and the
// type and size once read), scrolling when they are many. Each file is
// described on the services' file queue, one after the other; nothing of a
// file but its first bytes is read. It never takes the keyboard focus.
//
// Main thread only. A description that arrives after the view went away is
// dropped, and the files not yet described are left alone.
class FileListItemPreview final : public ItemPreview {
public:
    FileListItemPreview(const QStringList& paths, std::optional<std::int64_t> totalSize,
        const ItemPreviewServices& services, QWidget* parent = nullptr);
    ~FileListItemPreview() override;

    // The height that shows the heading and every row.
    int naturalHeight() const;

    struct Row {
        QString name;
        // The type and size; empty until the file is described.
        QString details;
        bool hasIcon { false };
    };
    std::vector<Row> rows() const;
    bool isDescribed() const { return m_described == m_paths.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show(qsizetype row, const FilePreviewContent& content, const ItemPreviewServices& services);

    QStringList m_paths;
    QString m_heading;
    QString m_subheading;
    QListWidget* m_list;
    qsizetype m_described { 0 };
    // Set when the view goes: descriptions still queued are skipped.
    std::shared_ptr<std::atomic<bool>> m_isGone { std::make_shared<std::atomic<bool>>(false) };
};

} // namespace Tolvan
