#include <Platform/AppearanceOverride.h>

#include <Platform/AppearancePalette.h>
#include <Platform/MainThreadCheck.h>

#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace Platform {

namespace {

constexpr const char* kOverrideProperty = "tolvanAppearanceOverride";

} // namespace

QPalette overridePalette(const Appearance& appearance)
{
    // Every role counts as set, so the subtree keeps this palette when the
    // application palette changes later; a copy of the application palette
    // would otherwise be taken as "nothing set" and follow it.
    QPalette palette = paletteFor(appearance);
    palette.setResolveMask(~QPalette::ResolveMask(0));
    return palette;
}

QEvent::Type appearanceChangeEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool isAppearanceChange(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::ApplicationPaletteChange:
    case QEvent::PaletteChange:
    case QEvent::ThemeChange:
        return true;
    default:
        return event.type() == appearanceChangeEventType();
    }
}

std::optional<AppearanceName> appearanceOverride(const QWidget* widget)
{
    if (!widget)
        return std::nullopt;
    const QVariant value = widget->property(kOverrideProperty);
    if (!value.isValid())
        return std::nullopt;
    return static_cast<AppearanceName>(value.toInt());
}

void setAppearanceOverride(QWidget* widget, std::optional<AppearanceName> appearance)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (!widget)
        return;
    if (appearance) {
        widget->setProperty(kOverrideProperty, static_cast<int>(*appearance));
        widget->setPalette(overridePalette(Appearance(*appearance)));
    } else {
        widget->setProperty(kOverrideProperty, QVariant());
        // Back to inheriting the parent's palette.
        widget->setPalette(QPalette());
    }

    QList<QWidget*> subtree = widget->findChildren<QWidget*>();
    subtree.prepend(widget);
    for (QWidget* each : subtree) {
        QEvent event(appearanceChangeEventType());
        QCoreApplication::sendEvent(each, &event);
        each->update();
    }
}

} // namespace Platform
