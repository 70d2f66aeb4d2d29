#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace TolvanOnboarding {

// The flow's one group of matched icons: every screen's application icon
// registers here when it is shown, so that the navigation view can fly the
// icon from the leaving screen's place to the arriving screen's place.
// Owned by the navigation view, which installs it on itself; screens find it
// through their ancestors. Without one (a screen shown on its own) the icons
// are plain images. Main thread only.
class IconAnimationNamespace {
public:
    IconAnimationNamespace() = default;
    IconAnimationNamespace(const IconAnimationNamespace&) = delete;
    IconAnimationNamespace& operator=(const IconAnimationNamespace&) = delete;

    // Makes the namespace reachable from `root` and its descendants.
    void install(QWidget& root);
    // The namespace of the nearest ancestor that has one, or nullptr.
    static IconAnimationNamespace* of(const QWidget& widget);

    void registerIcon(QWidget& icon);
    // The registered icon inside `screen`, or nullptr.
    QWidget* iconIn(const QWidget& screen) const;

private:
    std::vector<QPointer<QWidget>> m_icons;
};

} // namespace TolvanOnboarding
