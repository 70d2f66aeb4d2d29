/*
 * Shows the introduction screen as one centred column of icon, title, optional subtitle and
 * button. The constructor reads the view model's current values to build the widgets, then
 * subscribes to the title, button text and icon so that later changes reach them. A click passes
 * to the view model with a presentation context made for that call, and a show event is reported
 * to it as an appearance.
 */
#include <TolvanOnboarding/IntroductionView.h>

#include <TolvanOnboarding/AppIconView.h>

#include "ScreenButton.h"
#include "ScreenLabel.h"

#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>

#include <Platform/MainThreadCheck.h>

#include <QShowEvent>
#include <QVBoxLayout>

namespace TolvanOnboarding {

IntroductionView::IntroductionView(std::shared_ptr<MainPresentationContext> presentationContext,
    std::shared_ptr<IntroductionViewModel> viewModel, QWidget* parent)
    : QWidget(parent)
    , m_presentationContext(std::move(presentationContext))
    , m_viewModel(std::move(viewModel))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // This stretch and the equal one after the button share the spare height, which centres the
    // column vertically.
    stack->addStretch(1);

    m_icon = new AppIconView(m_viewModel->icon().value(), kIconSide, this);
    stack->addWidget(m_icon, 0, Qt::AlignHCenter);
    stack->addSpacing(12);

    m_title = new ScreenLabel(m_viewModel->title().value(), TolvanUI::Fonts::boldTitle(), TolvanUI::Palette::primaryContent(),
        Qt::AlignHCenter, kTitleMaximumWidth, this);
    stack->addWidget(m_title, 0, Qt::AlignHCenter);
    // The subtitle is read once and not followed afterwards. Its spacing is added together with
    // the label, so a screen without one has no gap left over.
    if (const auto subtitle = m_viewModel->subtitle().value()) {
        stack->addSpacing(8);
        m_subtitle = new ScreenLabel(*subtitle, TolvanUI::Fonts::body(), TolvanUI::Palette::primaryContent(),
            Qt::AlignHCenter, kSubtitleMaximumWidth, this);
        stack->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    }
    stack->addSpacing(28);

    m_button = makeDefaultButton(m_viewModel->primaryButtonTitle().value(), kButtonMinimumWidth, this);
    connect(m_button, &QPushButton::clicked, this, &IntroductionView::primaryButtonTapped);
    stack->addWidget(m_button, 0, Qt::AlignHCenter);
    stack->addStretch(1);

    // The texts are set once by the maker; followed all the same. The
    // subscriptions end with this view (their set is its last member).
    m_subscriptions.insert(m_viewModel->title().publisher().sink([this](const QString& text) {
        // setShownText also works out the label's fixed width and height again; a plain setText
        // would leave the new text in a box sized for the old one.
        static_cast<ScreenLabel*>(m_title)->setShownText(text);
    }));
    m_subscriptions.insert(m_viewModel->primaryButtonTitle().publisher().sink([this](const QString& text) {
        m_button->setText(text);
    }));
    m_subscriptions.insert(m_viewModel->icon().publisher().sink([this](const QIcon& icon) {
        m_icon->setIcon(icon);
    }));
}

IntroductionView::~IntroductionView() = default;

void IntroductionView::primaryButtonTapped()
{
    // Lives on the stack for this one call, so the view model may use the reference only until its
    // handler returns.
    IntroductionPresentationContextImpl context(m_presentationContext);
    m_viewModel->primaryButtonTapped(context);
}

void IntroductionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from being minimised is no new showing.
    if (!event->spontaneous())
        m_viewModel->didAppear();
}

} // namespace TolvanOnboarding
