#pragma once

#include <TolvanOnboarding/BottomSheetViewModel.h>

#include <Platform/Cancellable.h>
#include <Platform/Scheduler.h>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace TolvanUI {
class RoundedCloseButton;
class TolvanButton;
}

namespace TolvanOnboarding {

class MainPresentationContext;

// The content of a bottom sheet: header picture or space, title, paragraph or
// steps, an optional toggle card, gallery or check mark, one or two buttons,
// and a close button in the top-trailing corner. Every published change of
// the model redraws the rows that depend on it; a toggle card keeps its
// switch and a gallery its page while their content stays of the same kind
// (and, for a gallery, the same id).
//
// The close button and both buttons close the sheet through the kit's
// bottom-sheet dismiss action found from this view; the buttons first hand
// the model a context over the step screen's context (held weakly, so a gone
// screen leaves the buttons only closing the sheet).
//
// Main thread only. An ordinary widget owned by its parent (the sheet); it
// shares the model with the host that raised it. Gallery timers run on
// `scheduler`.
class BottomSheetView final : public QWidget {
    Q_OBJECT
public:
    BottomSheetView(std::shared_ptr<MainPresentationContext> presentationContext,
        std::shared_ptr<BottomSheetViewModel> viewModel, Platform::Scheduler& scheduler = Platform::Scheduler::main(),
        QWidget* parent = nullptr);
    // Over the shared empty context.
    explicit BottomSheetView(std::shared_ptr<BottomSheetViewModel> viewModel,
        Platform::Scheduler& scheduler = Platform::Scheduler::main(), QWidget* parent = nullptr);
    ~BottomSheetView() override;

    const BottomSheetViewModel& viewModel() const { return *m_viewModel; }

    // The rows as they stand, for the host's tests and screenshots.
    QWidget* headerRow() const { return m_header; }
    QLabel* titleLabel() const { return m_title; }
    QWidget* subtitleRow() const { return m_subtitle; }
    QWidget* contentRow() const { return m_content; }
    TolvanUI::TolvanButton* primaryButton() const { return m_primary; }
    TolvanUI::TolvanButton* secondaryButton() const { return m_secondary; }
    TolvanUI::RoundedCloseButton* closeButton() const { return m_closeButton; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Button { primary, secondary };

    void buildRows();
    void updateTitle();
    void updateSubtitle();
    void updateContent();
    void updateButtons();
    void placeCloseButton();
    void tapped(Button button);
    void dismiss();
    QWidget* replaceRow(QWidget* old, QWidget* replacement, int index);

    std::shared_ptr<MainPresentationContext> m_presentationContext;
    std::shared_ptr<BottomSheetViewModel> m_viewModel;
    Platform::Scheduler& m_scheduler;

    QVBoxLayout* m_rows { nullptr };
    TolvanUI::RoundedCloseButton* m_closeButton { nullptr };
    QWidget* m_header { nullptr };
    QWidget* m_titleRow { nullptr };
    QLabel* m_title { nullptr };
    QWidget* m_subtitle { nullptr };
    QWidget* m_content { nullptr };
    QWidget* m_primaryRow { nullptr };
    TolvanUI::TolvanButton* m_primary { nullptr };
    QWidget* m_secondaryRow { nullptr };
    TolvanUI::TolvanButton* m_secondary { nullptr };
    std::vector<Platform::AnyCancellable> m_subscriptions;
};

} // namespace TolvanOnboarding
