#include <TolvanApp/ItemList/ItemPreview.h>

#include <TolvanApp/ItemList/FileItemPreview.h>
#include <TolvanApp/ItemList/FileListItemPreview.h>
#include <TolvanApp/ItemList/LinkItemPreview.h>
#include <TolvanApp/ItemList/TextItemPreview.h>
#include <TolvanApp/PreviewBackgroundColor.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/TextSnippet.h>

#include <TolvanUI/Palette.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/Symbols.h>

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace Tolvan {

namespace ItemPreviewSizes {

namespace {

int whole(double points) { return static_cast<int>(points); }

int clampedBetween(double value, int least, int most) { return whole(std::min<double>(std::max<double>(value, least), most)); }

} // namespace

QSize text(QSizeF natural, QSize screen)
{
    const double w = screen.width();
    const double h = screen.height();
    return QSize(clampedBetween(natural.width() + 30, whole(w / 4), whole(w / 1.5)),
        clampedBetween(natural.height() + 30, whole(h / 4), whole(h / 2)));
}

QSize image(QSizeF imageSize, QSize screen)
{
    const int least = whole(screen.height() / 3.0);
    const int mostWidth = whole(screen.width() / 2.0);
    const int mostHeight = whole(screen.height() / 2.0);
    const double w = imageSize.width();
    const double h = imageSize.height();
    // A stored size that is not a size gives the smallest square.
    if (!(w > 0) || !(h > 0))
        return QSize(least, least);
    if (h < w) {
        const double width = std::clamp<double>(w, least, mostWidth);
        return QSize(whole(width), clampedBetween(width * h / w, least, mostHeight));
    }
    const double height = std::clamp<double>(h, least, mostHeight);
    return QSize(clampedBetween(height * w / h, least, mostWidth), whole(height));
}

QSize quarter(QSize screen) { return QSize(whole(screen.width() / 4.0), whole(screen.height() / 4.0)); }

QSize link(QSize screen) { return QSizeF(screen.width() / 4.0, screen.height() / 4.0 + 10).toSize(); }

QSize file(QSize screen) { return QSize(whole(screen.width() / 2.5), whole(screen.height() / 1.8)); }

QSize fileList(int naturalHeight, QSize screen)
{
    const QSize most = file(screen);
    return QSize(most.width(), std::clamp(naturalHeight, quarter(screen).height(), most.height()));
}

} // namespace ItemPreviewSizes

namespace {

// A picture scaled into the preview, keeping its proportions.
class ImageArea final : public QWidget {
public:
    explicit ImageArea(QImage image, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_image(std::move(image))
    {
        setFocusPolicy(Qt::NoFocus);
    }

    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF fitted = m_image.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

class ImageItemPreview final : public ItemPreview {
public:
    ImageItemPreview(QImage image, QSize size, QWidget* parent)
        : ItemPreview(parent)
    {
        setObjectName(QStringLiteral("imagePreview"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new ImageArea(std::move(image), this));
        setFixedSize(size);
    }
};

class ColorItemPreview final : public ItemPreview {
public:
    ColorItemPreview(QColor color, QSize size, QWidget* parent)
        : ItemPreview(parent)
    {
        setObjectName(QStringLiteral("colorPreview"));
        setPopoverBackgroundColor(color);
        setFixedSize(size);
    }
};

ItemPreview* makeTextPreview(TolvanCore::TextSnippet& item, QSize screen, QWidget* parent)
{
    std::optional<Platform::AttributedString> text;
    for (const TolvanCore::PasteboardItem& stored : item.pasteboardItems()) {
        text = stored.attributedString();
        if (text)
            break;
    }
    auto* preview = new TextItemPreview(parent);
    if (!text) {
        preview->setFixedSize(ItemPreviewSizes::quarter(screen));
        return preview;
    }
    if (item.isPlainText())
        preview->showPlainText(text->string());
    else
        preview->showRichText(*text, previewBackgroundColor(item));
    preview->setFixedSize(ItemPreviewSizes::text(preview->naturalSize(), screen));
    return preview;
}

ItemPreview* makeUnknownPreview(QSize screen, QWidget* parent)
{
    constexpr double kSymbolPointSize = 48;
    const std::optional<QImage> symbol = Platform::symbolImage(QStringLiteral("exclamationmark.triangle"),
        kSymbolPointSize, TolvanUI::Palette::secondaryContent().resolved());
    auto* preview = new ImageItemPreview(symbol.value_or(QImage()), ItemPreviewSizes::quarter(screen), parent);
    preview->setObjectName(QStringLiteral("unknownPreview"));
    return preview;
}

// One file shows itself; several show as a list. Only a copy of one file
// keeps its path; the others are read from the copied file addresses.
ItemPreview* makeFilePreview(TolvanCore::FileSnippet& item, const ItemPreviewServices& services, QSize screen,
    QWidget* parent)
{
    std::optional<QString> path = item.path();
    if (!path) {
        QStringList paths;
        for (const QUrl& url : TolvanCore::FileSnippet::fileURLs(item.pasteboardItems()))
            paths.push_back(TolvanCore::FileSnippet::pathOf(url));
        if (paths.size() > 1) {
            const std::optional<std::int64_t> totalSize
                = item.isTotalSizeKnown() ? std::optional<std::int64_t>(item.totalSize()) : std::nullopt;
            auto* preview = new FileListItemPreview(paths, totalSize, services, parent);
            preview->setFixedSize(ItemPreviewSizes::fileList(preview->naturalHeight(), screen));
            return preview;
        }
        if (!paths.isEmpty())
            path = paths.front();
    }
    auto* preview = new FileItemPreview(path, services, parent);
    preview->setFixedSize(ItemPreviewSizes::file(screen));
    return preview;
}

} // namespace

ItemPreview* makeItemPreview(TolvanCore::Snippet& item, const ItemPreviewServices& services,
    const Platform::UserDefaults& defaults, QWidget* parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const QSize screen = services.screenSize ? services.screenSize() : QSize(1440, 900);
    if (auto* text = dynamic_cast<TolvanCore::TextSnippet*>(&item))
        return makeTextPreview(*text, screen, parent);
    if (auto* image = dynamic_cast<TolvanCore::ImageSnippet*>(&item)) {
        const std::vector<TolvanCore::PasteboardItem> stored = image->pasteboardItems();
        QImage picture = stored.empty() ? QImage() : stored.front().image().value_or(QImage());
        return new ImageItemPreview(std::move(picture), ItemPreviewSizes::image(image->imageSize(), screen), parent);
    }
    if (auto* file = dynamic_cast<TolvanCore::FileSnippet*>(&item))
        return makeFilePreview(*file, services, screen, parent);
    if (auto* color = dynamic_cast<TolvanCore::ColorSnippet*>(&item))
        return new ColorItemPreview(color->color(), ItemPreviewSizes::quarter(screen), parent);
    if (auto* link = dynamic_cast<TolvanCore::LinkSnippet*>(&item)) {
        const bool fetches = Settings::read(defaults, Settings::linkPreviews());
        auto* preview = new LinkItemPreview(*link, fetches ? services.linkMetadataProvider : nullptr, parent);
        preview->setFixedSize(ItemPreviewSizes::link(screen));
        return preview;
    }
    return makeUnknownPreview(screen, parent);
}

} // namespace Tolvan
