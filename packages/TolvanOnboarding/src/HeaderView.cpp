/*
 * Stacks an icon, a title and a subtitle in a centred column and reveals the icon a moment after
 * the header is shown. The constructor leaves the icon transparent; showEvent then resolves the
 * scheduler and schedules one callback that makes it opaque.
 */
#include <TolvanOnboarding/HeaderView.h>

#include <TolvanOnboarding/AppIconView.h>
#include <TolvanOnboarding/DIRegistrations.h>

#include "ScreenLabel.h"

#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>

#include <Platform/MainThreadCheck.h>

#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace TolvanOnboarding {

namespace {

constexpr int kTitleMaximumWidth = 400;
constexpr int kSubtitleMaximumWidth = 368;

} // namespace

HeaderView::HeaderView(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_icon = new AppIconView(applicationIcon(), kIconSide, this);
    // Transparent rather than hidden, so the icon keeps its place in the layout and the texts
    // don't move when it appears.
    m_icon->setOpacity(0);
    stack->addWidget(m_icon, 0, Qt::AlignHCenter);
    stack->addSpacing(8);
    m_title = new ScreenLabel(title, TolvanUI::Fonts::boldTitle(), TolvanUI::Palette::primaryContent(), Qt::AlignHCenter,
        kTitleMaximumWidth, this);
    stack->addWidget(m_title, 0, Qt::AlignHCenter);
    stack->addSpacing(4);
    m_subtitle = new ScreenLabel(subtitle, TolvanUI::Fonts::body(), TolvanUI::Palette::primaryContent(), Qt::AlignHCenter,
        kSubtitleMaximumWidth, this);
    stack->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    stack->addSpacing(28);
    // Above the box below it, as the flying icon lands on it.
    m_icon->raise();
}

HeaderView::~HeaderView() = default;

double HeaderView::iconOpacity() const { return m_icon->opacity(); }

void HeaderView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as when a minimised window is
    // restored, and must not schedule the reveal again.
    if (event->spontaneous())
        return;
    Platform::Scheduler* scheduler = TolvanDI::DI::resolve(onboardingMainScheduler);
    // The callback holds the icon weakly, in case it is destroyed before the delay is over.
    m_iconTimer = scheduler->scheduleOnce(kIconDelay, [icon = QPointer(m_icon)] {
        if (icon)
            icon->setOpacity(1);
    });
}

} // namespace TolvanOnboarding
