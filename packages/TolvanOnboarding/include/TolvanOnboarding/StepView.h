#pragma once

#include <TolvanOnboarding/StepViewModel.h>

#include <Platform/Cancellable.h>
#include <Platform/Scheduler.h>

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace TolvanUI {
class BottomSheet;
class RoundedCloseButton;
class TolvanButton;
}

namespace TolvanOnboarding {

class BottomSheetViewModel;
class MainPresentationContext;

// A step screen: the picture across the top (as tall as its width / 1.5
// while the context says form sheet, which on this platform is always),
// with the close button in its top-trailing corner when the model asks for
// one; the centred title and subtitle; the filled primary and the plain
// secondary button. It raises a bottom sheet over its window for each model
// its context is handed, and reports the sheet coming and going to the
// model's onStateChanged.
//
// Main thread only. An ordinary widget; it shares the model with the flow
// and keeps its screen's context. Each appearance and each button press gets
// a new context holding the screen's context weakly.
class StepView final : public QWidget {
    Q_OBJECT
public:
    StepView(std::shared_ptr<MainPresentationContext> presentationContext, std::shared_ptr<StepViewModel> viewModel,
        Platform::Scheduler& scheduler = Platform::Scheduler::main(), QWidget* parent = nullptr);
    ~StepView() override;

    const std::shared_ptr<BottomSheetViewModel>& bottomSheetViewModel() const { return m_bottomSheetViewModel; }
    TolvanUI::BottomSheet& bottomSheet() const { return *m_bottomSheet; }

    QWidget* picture() const { return m_picture; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    TolvanUI::TolvanButton* primaryButton() const { return m_primary; }
    TolvanUI::TolvanButton* secondaryButton() const { return m_secondary; }
    TolvanUI::RoundedCloseButton* closeButton() const { return m_closeButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildButtons();
    void closeButtonPressed();
    void layOutPicture();
    std::shared_ptr<StepPresentationContext> makeContext();
    void showBottomSheet(std::shared_ptr<BottomSheetViewModel> viewModel);
    void bottomSheetDismissed();
    void report(bool hasBottomSheet);

    std::shared_ptr<MainPresentationContext> m_presentationContext;
    std::shared_ptr<StepViewModel> m_viewModel;
    Platform::Scheduler& m_scheduler;
    std::shared_ptr<BottomSheetViewModel> m_bottomSheetViewModel;
    TolvanUI::BottomSheet* m_bottomSheet { nullptr };
    // Set while a sheet over this screen is taken down to show another model.
    bool m_replacingSheet { false };
    bool m_formSheet { true };

    QVBoxLayout* m_content { nullptr };
    QWidget* m_picture { nullptr };
    TolvanUI::RoundedCloseButton* m_closeButton { nullptr };
    QLabel* m_title { nullptr };
    QLabel* m_subtitle { nullptr };
    QWidget* m_subtitleRow { nullptr };
    QWidget* m_primaryRow { nullptr };
    TolvanUI::TolvanButton* m_primary { nullptr };
    QWidget* m_secondaryRow { nullptr };
    TolvanUI::TolvanButton* m_secondary { nullptr };
    std::vector<Platform::AnyCancellable> m_subscriptions;
};

} // namespace TolvanOnboarding
