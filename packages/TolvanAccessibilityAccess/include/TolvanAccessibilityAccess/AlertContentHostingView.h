#pragma once

#include <QWidget>

namespace TolvanAccessibilityAccess {

// Holds a screen and gives it the vibrant appearance that matches the
// desktop's: vibrant dark under dark, vibrant light under light, and the
// hosting view's own appearance under any other. The rule is applied again
// on every appearance change, so the screen follows the desktop while shown.
//
// Main thread only; owns the screen (a child), owned by its parent.
class AlertContentHostingView final : public QWidget {
    Q_OBJECT
public:
    explicit AlertContentHostingView(QWidget* hostedView, QWidget* parent = nullptr);

    QWidget* hostedView() const { return m_hostedView; }

protected:
    bool event(QEvent* event) override;

private:
    void applyAppearanceRule();

    QWidget* m_hostedView;
};

} // namespace TolvanAccessibilityAccess
