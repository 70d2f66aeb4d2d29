#include <TolvanApp/ItemList/LinkItemPreview.h>

#include <TolvanCore/LinkSnippet.h>

#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>

#include <Platform/LinkMetadataProvider.h>
#include <Platform/MainThreadCheck.h>

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace Tolvan {

namespace {

constexpr int kSideInset = 5;
constexpr int kIconSide = 32;
constexpr int kTextBlockHeight = 64;
constexpr double kCornerRadius = 8;

QLabel* makeLabel(QWidget* parent, const QFont& font, const Platform::Color& colour)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour.resolved());
    label->setPalette(colours);
    return label;
}

} // namespace

LinkItemPreview::LinkItemPreview(const TolvanCore::LinkSnippet& item,
    std::shared_ptr<Platform::LinkMetadataProvider> provider, QWidget* parent)
    : ItemPreview(parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setObjectName(QStringLiteral("linkPreview"));
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSideInset + kIconSide + 8, 0, kSideInset, 0);
    layout->addStretch();
    QFont titleFont = TolvanUI::Fonts::headline();
    m_title = makeLabel(this, titleFont, TolvanUI::Palette::primaryContent());
    m_address = makeLabel(this, TolvanUI::Fonts::subheadline(), TolvanUI::Palette::secondaryContent());
    m_title->setObjectName(QStringLiteral("linkTitle"));
    m_address->setObjectName(QStringLiteral("linkAddress"));
    layout->addWidget(m_title);
    layout->addWidget(m_address);
    layout->addSpacing(8);

    const QUrl url = item.url().value_or(QUrl());
    m_title->setText(item.urlName().value_or(item.displayTitle()));
    m_address->setText(url.toDisplayString());
    if (item.icon())
        m_icon = *item.icon();
    if (item.image())
        m_image = *item.image();

    if (!provider || !url.isValid())
        return;
    m_isFetching = true;
    m_fetch = provider->fetchMetadata(url, [guard = QPointer(this)](Platform::Result<Platform::LinkMetadata> result) {
        LinkItemPreview* self = guard.data();
        if (!self)
            return;
        self->m_isFetching = false;
        if (result)
            self->show(*result);
    });
}

QString LinkItemPreview::title() const { return m_title->text(); }

QString LinkItemPreview::address() const { return m_address->text(); }

void LinkItemPreview::show(const Platform::LinkMetadata& metadata)
{
    if (metadata.title && !metadata.title->isEmpty())
        m_title->setText(*metadata.title);
    if (metadata.icon)
        m_icon = *metadata.icon;
    if (metadata.image)
        m_image = *metadata.image;
    update();
}

void LinkItemPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The page's image fills the space above the text, cut to a rounded top.
    const QRectF imageArea(kSideInset, kSideInset, width() - 2 * kSideInset, height() - kTextBlockHeight - kSideInset);
    if (!m_image.isNull() && imageArea.height() > 0) {
        QPainterPath clip;
        clip.addRoundedRect(imageArea, kCornerRadius, kCornerRadius);
        painter.setClipPath(clip);
        const QSizeF filled = m_image.size().scaled(imageArea.size().toSize(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(imageArea.center() - QPointF(filled.width() / 2, filled.height() / 2), filled),
            m_image);
        painter.setClipping(false);
    }
    if (!m_icon.isNull()) {
        const QRectF iconArea(kSideInset, height() - kTextBlockHeight + (kTextBlockHeight - kIconSide) / 2.0 - 4,
            kIconSide, kIconSide);
        painter.drawImage(iconArea, m_icon);
    }
}

} // namespace Tolvan
