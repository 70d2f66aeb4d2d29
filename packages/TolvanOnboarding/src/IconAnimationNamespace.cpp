/*
 * Keeps a list of icon widgets and finds the one that belongs to a given screen. A root widget
 * carries a pointer to the list's owner as a dynamic property, and lookups climb the parents to
 * the nearest such widget.
 */
#include <TolvanOnboarding/IconAnimationNamespace.h>

#include <QVariant>

#include <algorithm>

namespace TolvanOnboarding {

namespace {

constexpr const char* kNamespaceProperty = "tolvanIconAnimationNamespace";

} // namespace

void IconAnimationNamespace::install(QWidget& root)
{
    // The property holds a bare pointer without ownership, so this object must outlive any lookup
    // from under the root.
    root.setProperty(kNamespaceProperty, QVariant::fromValue(static_cast<void*>(this)));
}

IconAnimationNamespace* IconAnimationNamespace::of(const QWidget& widget)
{
    for (const QWidget* current = &widget; current; current = current->parentWidget()) {
        const QVariant value = current->property(kNamespaceProperty);
        if (value.isValid())
            return static_cast<IconAnimationNamespace*>(value.value<void*>());
    }
    return nullptr;
}

void IconAnimationNamespace::registerIcon(QWidget& icon)
{
    // Entries whose widget has been destroyed are dropped here, so the list doesn't grow with each
    // new screen.
    std::erase_if(m_icons, [](const QPointer<QWidget>& known) { return known.isNull(); });
    if (std::find(m_icons.begin(), m_icons.end(), &icon) == m_icons.end())
        m_icons.emplace_back(&icon);
}

QWidget* IconAnimationNamespace::iconIn(const QWidget& screen) const
{
    // If a screen holds several icons, the one registered first wins.
    for (const auto& icon : m_icons) {
        if (icon && (icon == &screen || screen.isAncestorOf(icon)))
            return icon;
    }
    return nullptr;
}

} // namespace TolvanOnboarding
