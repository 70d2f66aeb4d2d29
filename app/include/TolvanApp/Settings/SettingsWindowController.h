#pragma once

#include <TolvanApp/Settings/SettingsViewModel.h>

#include <TolvanUI/Animator.h>
#include <TolvanUI/WindowController.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;

namespace Tolvan {

class SidebarView;

// The title band over the top 52 of the pane area: the pane's title, and a
// hairline and shadow (black 25 %, blur 1) that show while the document is
// scrolled under the band. Main thread only; a child of the container.
class SettingsTitleBand final : public QWidget {
public:
    static constexpr int kHeight = 52;

    explicit SettingsTitleBand(QWidget* parent);

    QLabel* titleLabel() const { return m_title; }
    // 0: no hairline, no shadow; 1: both fully shown.
    double visibility() const { return m_visibility; }
    void setVisibility(double visibility);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    double m_visibility { 0 };
};

// The right side of the settings window: a scroll area whose document (the
// shown pane's view, 440 wide with 20 around it) starts 52 down, under the
// title band. While the scroll bar shows, it stands in the trailing margin,
// so a pane's trailing edge stays where every other pane has it. The band's hairline and shadow follow the scroll offset,
// animated over 0.15 s ease-out, and are set at once when a pane is shown.
//
// Main thread only. Owns the shown view; a new pane's view replaces it.
class PaneContainer final : public QWidget {
public:
    static constexpr int kWidth = 440;
    static constexpr int kPaneMargin = 20;
    static constexpr double kBandAnimationDuration = 0.15;

    explicit PaneContainer(QWidget* parent = nullptr);

    // The height that shows the pane's whole document, made for the
    // measure and dropped, at the container's width.
    static int fittingHeight(SettingsPane& pane);

    void showPane(SettingsPane& pane);

    QScrollArea* scrollArea() const { return m_scrollArea; }
    SettingsTitleBand* titleBand() const { return m_titleBand; }
    // The shown pane's view.
    QWidget* paneView() const { return m_paneView; }
    TolvanUI::Animator& animator() { return m_animator; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QWidget* makeDocument(QWidget* view);
    void offsetChanged(int offset);
    void keepTrailingMargin();

    QScrollArea* m_scrollArea;
    SettingsTitleBand* m_titleBand;
    QPointer<QWidget> m_paneView;
    TolvanUI::Animator m_animator;
};

// The settings window: the sidebar (200) and the pane area (440) side by
// side, 640 wide and of a fixed height: at least 538, as much more as the
// tallest pane needs to show whole, and no more than the screen holds
// under a title bar (a pane that needs more scrolls). Titled "Settings" for
// the taskbar. It shows the pane the sidebar selects, and the first pane
// when made.
//
// Main thread only. Owns its window, its model and so the panes; whoever
// shows it owns it (the one-window slot).
class SettingsWindowController final : public TolvanUI::WindowController {
public:
    static constexpr int kWidth = 640;
    static constexpr int kMinimumHeight = 538;

    explicit SettingsWindowController(SettingsEnvironment environment);
    // Over a model made elsewhere (tests give their own panes).
    explicit SettingsWindowController(std::unique_ptr<SettingsViewModel> viewModel);
    ~SettingsWindowController() override;

    SettingsViewModel& viewModel() { return *m_viewModel; }
    PaneContainer* paneContainer() const { return m_container; }
    SidebarView* sidebarView() const { return m_sidebar; }

private:
    int contentHeight(const QWidget& window) const;

    std::unique_ptr<SettingsViewModel> m_viewModel;
    SidebarView* m_sidebar { nullptr };
    PaneContainer* m_container { nullptr };
    Platform::AnyCancellable m_selection;
};

// Holds the one live window of a kind (the settings or the About window):
// showing again activates the same window where it stands; after it closed,
// the next show makes a new one, centred on the screen.
//
// Main thread only. Owns the live controller; its close deletes it on a
// later turn (the close runs inside the controller).
class SingleWindowSlot final {
public:
    using Factory = std::function<TolvanUI::WindowController*()>;
    using Activate = std::function<void(QWidget& window)>;

    // `activate` brings a window to the front through the activation layer;
    // unset, the window is restored when minimized, raised and activated
    // directly.
    SingleWindowSlot(Factory factory, Activate activate = {});
    ~SingleWindowSlot();
    SingleWindowSlot(const SingleWindowSlot&) = delete;
    SingleWindowSlot& operator=(const SingleWindowSlot&) = delete;

    void show();
    TolvanUI::WindowController* controller() const { return m_controller; }

private:
    Factory m_factory;
    Activate m_activate;
    QPointer<TolvanUI::WindowController> m_controller;
};

} // namespace Tolvan
