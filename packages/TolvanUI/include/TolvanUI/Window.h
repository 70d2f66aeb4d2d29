#pragma once

#include <QFlags>
#include <QPointer>
#include <QWidget>

#include <TolvanUI/VisualEffectMaterial.h>

#include <concepts>
#include <cstdint>
#include <optional>

namespace TolvanUI {

// The window traits the screens ask for, in the values they store.
enum class StyleMaskBit : std::uint32_t {
    Titled = 1,
    Closable = 2,
    Miniaturizable = 4,
    Resizable = 8,
    FullSizeContentView = 32768,
};
Q_DECLARE_FLAGS(StyleMask, StyleMaskBit)
Q_DECLARE_OPERATORS_FOR_FLAGS(StyleMask)

enum class WindowAnimationBehavior : int {
    Default = 0,
    None = 2,
    DocumentWindow = 3,
    UtilityWindow = 4,
    AlertPanel = 5,
};

// The Qt window flags of a style mask. Titled windows get a title bar with
// the buttons the mask names; untitled ones are frameless. The window manager
// draws the title bar on X11, so a full-size content view adds nothing.
Qt::WindowFlags windowFlags(StyleMask mask);

// A top-level window of the kit: its style mask, its one content view and
// the traits the factories set.
//
// Main thread only. Owns its content view. Whoever creates it owns it (a
// WindowController owns the window it is given).
class Window : public QWidget {
    Q_OBJECT
public:
    explicit Window(StyleMask mask = StyleMaskBit::Titled | StyleMaskBit::Closable | StyleMaskBit::Miniaturizable);

    StyleMask styleMask() const { return m_styleMask; }
    // Takes effect at the next show; a visible window is shown again.
    void setStyleMask(StyleMask mask);

    // The view filling the window, or nullptr. Setting a new one lets the old
    // one go after the current event, since it may be the one that asked.
    QWidget* contentView() const { return m_contentView; }
    void setContentView(QWidget* view);

    bool titlebarAppearsTransparent() const { return m_titlebarAppearsTransparent; }
    void setTitlebarAppearsTransparent(bool transparent) { m_titlebarAppearsTransparent = transparent; }
    WindowAnimationBehavior animationBehavior() const { return m_animationBehavior; }
    void setAnimationBehavior(WindowAnimationBehavior behavior) { m_animationBehavior = behavior; }
    // The title stays the window manager's to draw; hiding it clears it.
    bool isTitleHidden() const { return m_titleHidden; }
    void setTitleHidden(bool hidden);

    void setMovableByWindowBackground(bool movable);

private:
    StyleMask m_styleMask;
    // Guarded: a content view deleted by its owner leaves none. A connection
    // to its destroyed signal would instead run while this window's own
    // destructor deletes its children, after the Window part is gone.
    QPointer<QWidget> m_contentView;
    bool m_titlebarAppearsTransparent { false };
    bool m_titleHidden { false };
    WindowAnimationBehavior m_animationBehavior { WindowAnimationBehavior::Default };
};

// A window for auxiliary content (inspector-like); a distinct type so the
// factories can be asked for one.
class Panel : public Window {
    Q_OBJECT
public:
    using Window::Window;
};

// The factories make an instance of the type they are asked for.
//
// makeWindow: the style mask, the animation behaviour and a transparent
// title bar. The material would go to the title bar's effect view, but on
// X11 the window manager draws the title bar and there is none, so the
// material steps are skipped.
template<std::derived_from<Window> W = Window>
W* makeWindow(StyleMask mask, std::optional<VisualEffectMaterial> /*material*/, WindowAnimationBehavior behavior)
{
    auto* window = new W(mask);
    window->setAnimationBehavior(behavior);
    window->setTitlebarAppearsTransparent(true);
    return window;
}

// Titled with a full-size content view, popover material, alert-panel
// animation; movable by its background, title hidden.
template<std::derived_from<Window> W = Window>
W* makeFullSizeContentWindow()
{
    auto* window = makeWindow<W>(StyleMaskBit::Titled | StyleMaskBit::FullSizeContentView,
        VisualEffectMaterial::Popover, WindowAnimationBehavior::AlertPanel);
    window->setMovableByWindowBackground(true);
    window->setTitleHidden(true);
    return window;
}

// The style mask and animation behaviour, nothing else: the title bar stays
// opaque.
template<std::derived_from<Window> W = Window>
W* makePlainWindow(StyleMask mask, WindowAnimationBehavior behavior)
{
    auto* window = new W(mask);
    window->setAnimationBehavior(behavior);
    return window;
}

} // namespace TolvanUI
