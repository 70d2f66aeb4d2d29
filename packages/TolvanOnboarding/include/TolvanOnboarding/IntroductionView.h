#pragma once

#include <TolvanOnboarding/IntroductionViewModel.h>
#include <TolvanOnboarding/MainPresentationContext.h>

#include <Platform/Cancellable.h>

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace TolvanOnboarding {

class AppIconView;

// The first screen: a 160-point icon, the title, the subtitle when there is
// one, and one button (also Return) that moves the flow on. Every showing
// tells the view model, which logs it.
//
// Main thread only. Keeps its view model and its screen's context alive; the
// button reaches the context only weakly, through a context made per press.
class IntroductionView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSide = 160;
    static constexpr int kTitleMaximumWidth = 400;
    static constexpr int kSubtitleMaximumWidth = 368;
    static constexpr int kButtonMinimumWidth = 128;

    IntroductionView(std::shared_ptr<MainPresentationContext> presentationContext,
        std::shared_ptr<IntroductionViewModel> viewModel, QWidget* parent = nullptr);
    ~IntroductionView() override;

    AppIconView* iconView() const { return m_icon; }
    QLabel* titleLabel() const { return m_title; }
    // Null without a subtitle.
    QLabel* subtitleLabel() const { return m_subtitle; }
    QPushButton* primaryButton() const { return m_button; }

    void primaryButtonTapped();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::shared_ptr<MainPresentationContext> m_presentationContext;
    std::shared_ptr<IntroductionViewModel> m_viewModel;
    AppIconView* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle { nullptr };
    QPushButton* m_button;
    Platform::CancellableSet m_subscriptions;
};

} // namespace TolvanOnboarding
