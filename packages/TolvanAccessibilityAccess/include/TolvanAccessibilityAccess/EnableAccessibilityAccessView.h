#pragma once

#include <TolvanAccessibilityAccess/EnableAccessibilityAccessViewModel.h>

#include <Platform/Cancellable.h>

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace TolvanUI {
class TemplateTextView;
}

namespace TolvanAccessibilityAccess {

// The enable-accessibility-access screen: the application's icon, a title,
// what to do, an illustration and the buttons, centred in the space it is
// given; the green granted mark in their place once access is seen. Return
// presses the main button; in onboarding Escape skips, in the regular window
// Escape does nothing.
//
// Main thread only; owned by its parent. Keeps a reference to the view
// model, which must outlive it. Calls onAppear the first time it is shown.
class EnableAccessibilityAccessView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleMaxWidth = 400;
    static constexpr int kSubtitleMaxWidth = 368;
    static constexpr int kGrantedMarkSize = 64;

    explicit EnableAccessibilityAccessView(EnableAccessibilityAccessViewModel& viewModel, QWidget* parent = nullptr);
    ~EnableAccessibilityAccessView() override;

    QWidget* content() const { return m_content; }
    QLabel* grantedMark() const { return m_grantedMark; }
    TolvanUI::TemplateTextView* subtitle() const { return m_subtitle; }
    QAbstractButton* mainButton() const { return m_main; }
    QAbstractButton* helpButton() const { return m_help; }
    // Nothing in the regular configuration.
    QAbstractButton* skipButton() const { return m_skip; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    EnableAccessibilityAccessViewModel& m_viewModel;
    QWidget* m_content { nullptr };
    QLabel* m_grantedMark { nullptr };
    TolvanUI::TemplateTextView* m_subtitle { nullptr };
    QAbstractButton* m_main { nullptr };
    QAbstractButton* m_help { nullptr };
    QAbstractButton* m_skip { nullptr };
    bool m_hasAppeared { false };
    Platform::CancellableSet m_cancellables;
};

} // namespace TolvanAccessibilityAccess
