#include <TolvanUI/ControlStyle.h>

#include <Platform/Appearance.h>
#include <Platform/AppearancePalette.h>
#include <Platform/MainThreadCheck.h>

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>

#include <memory>

namespace TolvanUI {

namespace {

bool drawsDark(const QStyleOption& option, const QWidget* widget)
{
    return widget ? Platform::Appearance::of(widget).isDark() : Platform::isDarkPalette(option.palette);
}

} // namespace

ControlStyle::ControlStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style() ? QApplication::style()->name() : QStringLiteral("fusion")))
{
}

void ControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
    const QWidget* widget) const
{
    const bool isIndicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    if (!option || !isIndicator || baseStyle()->name() != QLatin1String("fusion") || !drawsDark(*option, widget)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Fusion takes the outline from the window colour made darker (by 1.4
    // for a check box, 1.5 for a radio button) and the fill from the base:
    // a light window colour here gives a light grey outline, and the fill is
    // the dark window lightened.
    const QColor window = option->palette.color(QPalette::Window);
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    std::unique_ptr<QStyleOption> lit(button ? new QStyleOptionButton(*button) : new QStyleOption(*option));
    lit->palette.setColor(QPalette::Window, QColor(225, 225, 225));
    lit->palette.setColor(QPalette::Base, window.lighter(150));
    QProxyStyle::drawPrimitive(element, lit.get(), painter, widget);
}

void ControlStyle::polish(QPalette& palette)
{
    QProxyStyle::polish(palette);
    Platform::makeTextRolesLegible(palette);
}

void installControlStyle()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (qobject_cast<ControlStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new ControlStyle);
}

} // namespace TolvanUI
