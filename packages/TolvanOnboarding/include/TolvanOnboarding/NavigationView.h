#pragma once

#include <TolvanOnboarding/IconAnimationNamespace.h>
#include <TolvanOnboarding/ScreenView.h>

#include <TolvanLogging/InjectedLogger.h>
#include <TolvanUI/Animator.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace TolvanOnboarding {

class AppIconView;

// The onboarding window's root: a fixed 544 × 652 area that shows the
// flow's screens one at a time. Screen 0 is built when the view is first
// shown and appears without a transition; each following screen, handed over
// by the screen before it, slides in from the trailing edge for 0.3 s (ease
// in-out, on the kit's animator) while the old one slides out to the leading
// edge, mirrored right to left. When both screens show the application icon,
// a copy of it flies from the old place to the new during the slide. There
// is no way back. The debug log says when a screen is in place (its index),
// which is when its Return key works: a test outside the process waits for
// it before pressing one.
//
// Main thread only. Owns the screens' views (the cache) and the matched-icon
// group. Closing the window (hiding this view) cancels every screen's
// subscription and empties the cache, so a late showNextScreen moves nothing.
class NavigationView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kContentSize { 544, 652 };
    static constexpr double kTransitionDuration = 0.3;

    explicit NavigationView(std::function<ScreenView()> firstScreen, QWidget* parent = nullptr);
    ~NavigationView() override;

    int currentIndex() const { return m_current; }
    // The cached screen of `index`, or nullptr.
    const ScreenView* cachedScreen(int index) const;
    IconAnimationNamespace& iconAnimationNamespace() { return m_namespace; }
    bool isTransitioning() const;
    // The icon flying between two screens, while it flies.
    AppIconView* flyingIcon() const;

    QSize sizeHint() const override { return kContentSize; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void attach(ScreenView& screen, int index);
    void showNextScreen(int index, ScreenView next);
    void slide(QWidget* leaving, QWidget* arriving);
    void finishSlide();
    void logScreenInPlace() const;
    void cleanUp();
    static void dispose(QWidget* content);

    std::function<ScreenView()> m_firstScreen;
    std::map<int, ScreenView> m_nextScreens;
    int m_current { 0 };
    bool m_hasShownFirstScreen { false };
    IconAnimationNamespace m_namespace;
    TolvanUI::Animator m_animator;
    QPointer<QWidget> m_leaving;
    QPointer<QWidget> m_arriving;
    QPointer<QWidget> m_leavingIcon;
    AppIconView* m_flyingIcon { nullptr };
    TolvanLogging::InjectedLogger m_logger { "NavigationView" };
};

} // namespace TolvanOnboarding
