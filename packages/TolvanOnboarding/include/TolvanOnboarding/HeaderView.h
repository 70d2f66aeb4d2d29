#pragma once

#include <Platform/Scheduler.h>

#include <QWidget>

#include <memory>

class QLabel;

namespace TolvanOnboarding {

class AppIconView;

// The compact header of the setup screen: an 80-point application icon, a
// bold title and a subtitle. The icon stays invisible for 0.31 s after each
// showing (a little longer than the navigation view's slide, during which
// the flying icon stands in for it), then appears at once.
//
// Main thread only; a child widget. The delay runs on the flow's main
// scheduler and is dropped with the header.
class HeaderView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSide = 80;
    static constexpr Platform::Duration kIconDelay { 0.31 };

    HeaderView(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    ~HeaderView() override;

    AppIconView* iconView() const { return m_icon; }
    double iconOpacity() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppIconView* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    std::unique_ptr<Platform::TimerHandle> m_iconTimer;
};

} // namespace TolvanOnboarding
