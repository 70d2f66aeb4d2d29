#pragma once

#include <TolvanApp/ItemList/ItemPreview.h>

#include <Platform/Cancellable.h>
#include <Platform/LinkMetadata.h>

#include <QImage>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QLabel;

namespace Platform {
class LinkMetadataProvider;
}

namespace TolvanCore {
class LinkSnippet;
}

namespace Tolvan {

// The link preview: the page's image, the site's icon, the title and the
// address. It shows the stored title and address at once; given a provider
// it fetches the page's metadata and shows the fetched title, icon and image
// when they arrive (a failed fetch leaves the stored ones). Without a
// provider (link previews off) nothing is fetched.
//
// Main thread only. The fetch is cancelled when the view goes away.
class LinkItemPreview final : public ItemPreview {
public:
    LinkItemPreview(const TolvanCore::LinkSnippet& item, std::shared_ptr<Platform::LinkMetadataProvider> provider,
        QWidget* parent = nullptr);

    QString title() const;
    QString address() const;
    bool hasIcon() const { return !m_icon.isNull(); }
    bool hasImage() const { return !m_image.isNull(); }
    bool isFetching() const { return m_isFetching; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show(const Platform::LinkMetadata& metadata);

    QLabel* m_title;
    QLabel* m_address;
    QImage m_icon;
    QImage m_image;
    bool m_isFetching { false };
    Platform::AnyCancellable m_fetch;
};

} // namespace Tolvan
