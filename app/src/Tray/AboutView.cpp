#include <TolvanApp/Tray/AboutView.h>

#include <TolvanApp/AppConfiguration.h>
#include <TolvanApp/Tray/StatusImages.h>

#include <TolvanUI/Fonts.h>

#include <Platform/Appearance.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace Tolvan {

AboutViewModel::AboutViewModel(TolvanRouting::Router& router)
    : m_router(router)
{
}

QString AboutViewModel::name() const { return QStringLiteral("Tolvan"); }

QString AboutViewModel::version() const
{
    const QString build = AppConfiguration::bundleVersion();
    const QString version = QCoreApplication::applicationVersion();
    // With no application version the build stands alone: build 512 gives "Version 512", and with
    // version 2.1 it gives "Version 2.1 (512)".
    if (version.isEmpty())
        return QStringLiteral("Version %1").arg(build);
    return QStringLiteral("Version %1 (%2)").arg(version, build);
}

QString AboutViewModel::copyright() const { return AppConfiguration::copyright().value_or(QString()); }

AboutView::AboutView(const AboutViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 28, 40, 28);
    column->setSpacing(6);

    auto* icon = new QLabel;
    const std::optional<QImage> glyph
        = DrawnStatusImages().image(QStringLiteral("0"), Platform::Appearance::current().isDark());
    if (glyph) {
        // size() counts device pixels, so the ratio has to be carried over to the enlarged copy. A
        // glyph of 44 pixels at ratio 2 becomes 132 pixels and takes up 66 points.
        QImage large = glyph->scaled(glyph->size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        large.setDevicePixelRatio(glyph->devicePixelRatio());
        icon->setPixmap(QPixmap::fromImage(large));
    }
    icon->setAlignment(Qt::AlignHCenter);
    icon->setObjectName(QStringLiteral("icon"));

    auto* name = new QLabel(viewModel.name());
    name->setFont(TolvanUI::semibold(TolvanUI::Fonts::title2()));
    name->setAlignment(Qt::AlignHCenter);
    name->setObjectName(QStringLiteral("name"));

    auto* version = new QLabel(viewModel.version());
    version->setFont(TolvanUI::Fonts::callout());
    version->setAlignment(Qt::AlignHCenter);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    version->setObjectName(QStringLiteral("version"));

    column->addWidget(icon);
    column->addSpacing(6);
    column->addWidget(name);
    column->addWidget(version);
    const QString copyrightLine = viewModel.copyright();
    if (!copyrightLine.isEmpty()) {
        auto* copyright = new QLabel(copyrightLine);
        copyright->setFont(TolvanUI::Fonts::footnote());
        copyright->setAlignment(Qt::AlignHCenter);
        copyright->setObjectName(QStringLiteral("copyright"));
        column->addSpacing(8);
        column->addWidget(copyright);
    }
}

} // namespace Tolvan
