#pragma once

#include <QIcon>
#include <QImage>
#include <QWidget>

namespace TolvanOnboarding {

// Tolvan's mark drawn at `side` × `side` pixels: the icon of the desktop's
// menu and of every window when the icon theme has none of its own.
QImage drawnApplicationIcon(int side);

// Tolvan's icon: the application's window icon, or the drawn mark when the
// application has none.
QIcon applicationIcon();

// The application icon at a fixed square size, drawn at an opacity, that
// joins the flow's matched-icon group (IconAnimationNamespace) each time it
// is shown inside a navigation view. Main thread only; a child widget.
class AppIconView final : public QWidget {
    Q_OBJECT
public:
    AppIconView(QIcon icon, int side, QWidget* parent = nullptr);

    const QIcon& icon() const { return m_icon; }
    void setIcon(QIcon icon);
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QIcon m_icon;
    double m_opacity { 1.0 };
};

} // namespace TolvanOnboarding
