/*
 * Hosts the screens of the flow, keeps them in a map by index, and slides from one to the next.
 * The first non-spontaneous show builds screen 0, and attach subscribes to a screen's next request
 * before letting it appear. A request from screen n arrives in showNextScreen, which stores screen
 * n + 1 and replaces in place, swaps without animation or slides. If both screens have an icon, a
 * separate icon widget flies between the two positions during the slide. Hiding the view tears the
 * screens down.
 */
#include <TolvanOnboarding/NavigationView.h>

#include <TolvanOnboarding/AppIconView.h>

#include <TolvanUI/MediaTimingFunction.h>

#include <Platform/AnimationContext.h>
#include <Platform/MainThreadCheck.h>

#include <QLayout>
#include <QShowEvent>

#include <string>

namespace TolvanOnboarding {

namespace {

const QString kSlideKey = QStringLiteral("slide");

// Moves position and size linearly: x going from 100 to 200 is 150 at progress 0.5. Progress 0
// gives the first rectangle and 1 the second.
QRectF interpolatedRect(const QRectF& from, const QRectF& to, double progress)
{
    const auto mix = [progress](qreal a, qreal b) { return a + (b - a) * progress; };
    return { mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
        mix(from.height(), to.height()) };
}

} // namespace

NavigationView::NavigationView(std::function<ScreenView()> firstScreen, QWidget* parent)
    : QWidget(parent)
    , m_firstScreen(std::move(firstScreen))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setFixedSize(kContentSize);
    m_namespace.install(*this);
    m_flyingIcon = new AppIconView(applicationIcon(), 0, this);
    // Lifts any size limits on the icon, since a slide gives it a new geometry at each step and a
    // fixed size would override that.
    m_flyingIcon->setMinimumSize(0, 0);
    m_flyingIcon->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_flyingIcon->hide();
}

NavigationView::~NavigationView()
{
    // The slide's callbacks capture this view, so they are removed while the members they use
    // still exist.
    m_animator.removeAllAnimations();
    for (auto& [index, screen] : m_nextScreens)
        screen.nextScreenHandler->cancellable.cancel();
}

const ScreenView* NavigationView::cachedScreen(int index) const
{
    // The pointer leads into the map. Adding other screens leaves it valid, but it must not be
    // kept past cleanUp, which discards the entries.
    const auto found = m_nextScreens.find(index);
    return found == m_nextScreens.end() ? nullptr : &found->second;
}

bool NavigationView::isTransitioning() const { return m_animator.animation(kSlideKey) != nullptr; }

AppIconView* NavigationView::flyingIcon() const { return m_flyingIcon->isVisible() ? m_flyingIcon : nullptr; }

void NavigationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The flag is not cleared again, so showing the view once more after a hide builds no second
    // first screen.
    if (m_hasShownFirstScreen || event->spontaneous())
        return;
    m_hasShownFirstScreen = true;
    // Screen 0 is built once, when the window first shows, and appears in place.
    ScreenView first = m_firstScreen();
    // Teardown cancels through the handler of each stored screen without a null check, so a screen
    // must have one before it enters the map.
    if (!first.nextScreenHandler)
        first.nextScreenHandler = std::make_shared<NextScreenHandler>(false);
    m_nextScreens.insert_or_assign(0, first);
    attach(m_nextScreens.at(0), 0);
    logScreenInPlace();
}

void NavigationView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising sends a spontaneous hide, and the screens must survive that.
    if (!event->spontaneous())
        cleanUp();
}

void NavigationView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // While a slide runs, it decides where the screens stand; setting the full rectangle here
    // would make them jump.
    if (isTransitioning())
        return;
    if (const ScreenView* shown = cachedScreen(m_current); shown && shown->content)
        shown->content->setGeometry(rect());
}

void NavigationView::attach(ScreenView& screen, int index)
{
    // Subscribed before appear(), because a screen that is only passed on the way to a saved one
    // can ask for its successor as soon as it appears. The guard covers a request that outlives
    // the view.
    screen.onNextScreen([guard = QPointer(this), index](ScreenView next) {
        if (guard)
            guard->showNextScreen(index, std::move(next));
    });
    if (!screen.content)
        return;
    screen.content->setParent(this);
    screen.content->setGeometry(rect());
    screen.content->show();
    // The content just shown would otherwise lie above the flying icon.
    m_flyingIcon->raise();
    screen.appear();
}

void NavigationView::showNextScreen(int index, ScreenView next)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const int following = index + 1;
    QWidget* leaving = nullptr;
    if (const auto cached = m_nextScreens.find(following); cached != m_nextScreens.end()) {
        // The same screen handed over again: the newer build takes its place.
        cached->second.nextScreenHandler->cancellable.cancel();
        // A replaced screen that is on display stays up until its successor is attached and is
        // disposed of afterwards; one that is not on display can go at once.
        if (m_current == following)
            leaving = cached->second.content;
        else
            dispose(cached->second.content);
    } else if (const ScreenView* shown = cachedScreen(m_current)) {
        leaving = shown->content;
    }
    if (!next.nextScreenHandler)
        next.nextScreenHandler = std::make_shared<NextScreenHandler>(false);
    const bool replacesInPlace = m_current == following;
    m_nextScreens.insert_or_assign(following, next);
    // Set before attach, since appearing can lead back into this method for the screen after,
    // which reads m_current to find what is leaving.
    m_current = following;
    // Taken from the map rather than from the parameter. A std::map keeps references valid while
    // attach adds further screens.
    ScreenView& arriving = m_nextScreens.at(following);
    attach(arriving, following);
    if (replacesInPlace) {
        dispose(leaving);
        logScreenInPlace();
        return;
    }
    // A resumed flow walks to its saved screen in a scope without animation:
    // each screen on the way takes the place of the last at once.
    if (const auto* context = Platform::AnimationContext::current(); context && !context->group()) {
        // Hidden but not disposed of: the screen stays in the map until cleanUp.
        if (leaving)
            leaving->hide();
        logScreenInPlace();
        return;
    }
    slide(leaving, arriving.content);
}

void NavigationView::slide(QWidget* leaving, QWidget* arriving)
{
    // The running slide is removed before the new pair is stored, because its completion goes
    // through finishSlide, which clears m_leaving and m_arriving.
    if (isTransitioning())
        m_animator.removeAnimation(kSlideKey);
    const int width = this->width();
    const int direction = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    m_leaving = leaving;
    m_arriving = arriving;
    if (arriving) {
        arriving->move(direction * width, 0);
        // Lays the screen out now, so that the icon position measured below is the final one and
        // not that of a widget still waiting for its layout.
        if (arriving->layout())
            arriving->layout()->activate();
    }

    // The icon flies only when both screens show one.
    QWidget* fromIcon = leaving ? m_namespace.iconIn(*leaving) : nullptr;
    QWidget* toIcon = arriving ? m_namespace.iconIn(*arriving) : nullptr;
    QRectF from;
    QRectF to;
    if (fromIcon && toIcon) {
        from = QRectF(fromIcon->mapTo(this, QPoint(0, 0)), QSizeF(fromIcon->size()));
        // Where the arriving icon stands once its screen is in place.
        to = QRectF(toIcon->mapTo(arriving, QPoint(0, 0)), QSizeF(toIcon->size()));
        m_leavingIcon = fromIcon;
        // Made transparent instead of hidden, because a hidden widget gives up its place in the
        // layout and the rest of the screen would shift.
        if (auto* leavingIcon = qobject_cast<AppIconView*>(fromIcon))
            leavingIcon->setOpacity(0);
        m_flyingIcon->setGeometry(from.toRect());
        m_flyingIcon->show();
        m_flyingIcon->raise();
    }

    const bool flies = fromIcon && toIcon;
    TolvanUI::BasicAnimation<double> animation(
        0.0, 1.0, kTransitionDuration,
        [this, width, direction, flies, from, to](const double& progress) {
            // For a width of 600, left to right, progress 0.25 puts the leaving screen at -150 and
            // the arriving one at 450, so they stay edge to edge. Right to left mirrors both
            // signs. Either pointer may be null, as when no screen was showing before.
            if (m_leaving)
                m_leaving->move(qRound(-direction * width * progress), 0);
            if (m_arriving)
                m_arriving->move(qRound(direction * width * (1 - progress)), 0);
            if (flies)
                m_flyingIcon->setGeometry(interpolatedRect(from, to, progress).toRect());
        },
        // A slide cut short by the next one leaves no screen in place.
        [this](bool finished) {
            finishSlide();
            if (finished)
                logScreenInPlace();
        });
    animation.easing = [](double t) { return TolvanUI::MediaTimingFunction::easeInEaseOut().valueAt(t); };
    m_animator.add(std::move(animation), kSlideKey);
    m_animator.start();
}

// Brings the widgets to their resting state whether the slide ended or was cut short: the leaving
// screen is hidden and back at the origin, and its icon is opaque again in case the screen is used
// later.
void NavigationView::finishSlide()
{
    if (m_leaving) {
        m_leaving->hide();
        m_leaving->move(0, 0);
    }
    if (m_arriving)
        m_arriving->move(0, 0);
    if (auto* leavingIcon = qobject_cast<AppIconView*>(m_leavingIcon.data()))
        leavingIcon->setOpacity(1);
    m_leavingIcon = nullptr;
    m_flyingIcon->hide();
    m_leaving = nullptr;
    m_arriving = nullptr;
}

void NavigationView::logScreenInPlace() const { m_logger->debug("Screen " + std::to_string(m_current) + " is in place"); }

void NavigationView::cleanUp()
{
    // Requests are cancelled first so that no new screen arrives during teardown, then the
    // animation stops touching the widgets. The map is swapped out before anything is disposed of,
    // so code reached from a hide finds no cached screens.
    for (auto& [index, screen] : m_nextScreens)
        screen.nextScreenHandler->cancellable.cancel();
    m_animator.removeAllAnimations();
    std::map<int, ScreenView> gone;
    gone.swap(m_nextScreens);
    for (auto& [index, screen] : gone)
        dispose(screen.content);
}

void NavigationView::dispose(QWidget* content)
{
    if (!content)
        return;
    // It may be inside its own button's click (Continue that finishes).
    content->hide();
    content->deleteLater();
}

} // namespace TolvanOnboarding
