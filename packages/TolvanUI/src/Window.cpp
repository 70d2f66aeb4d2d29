/*
 * A top-level window whose style mask decides its frame, title-bar buttons and resizing, and whose
 * layout holds one content view. The mask is applied in the constructor and again in
 * setStyleMask().
 */
#include <TolvanUI/Window.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/WindowPresentation.h>

#include <QVBoxLayout>

namespace TolvanUI {

Qt::WindowFlags windowFlags(StyleMask mask)
{
    // Without a title bar the button bits have no effect.
    if (!mask.testFlag(StyleMaskBit::Titled))
        return Qt::Window | Qt::FramelessWindowHint;
    // CustomizeWindowHint turns off the default buttons, so those shown come from the mask.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (mask.testFlag(StyleMaskBit::Closable))
        flags |= Qt::WindowCloseButtonHint;
    if (mask.testFlag(StyleMaskBit::Miniaturizable))
        flags |= Qt::WindowMinimizeButtonHint;
    if (mask.testFlag(StyleMaskBit::Resizable))
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

Window::Window(StyleMask mask)
    : QWidget(nullptr, TolvanUI::windowFlags(mask))
    , m_styleMask(mask)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without a resizable mask the window keeps the size its content asks for.
    layout->setSizeConstraint(mask.testFlag(StyleMaskBit::Resizable) ? QLayout::SetDefaultConstraint : QLayout::SetFixedSize);
}

void Window::setStyleMask(StyleMask mask)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_styleMask = mask;
    // These two flags are not part of the mask and would be lost when the flags are replaced.
    const auto keep = windowFlags() & (Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    // Read beforehand, since setWindowFlags() hides the window.
    const bool wasVisible = isVisible();
    setWindowFlags(TolvanUI::windowFlags(mask) | keep);
    layout()->setSizeConstraint(mask.testFlag(StyleMaskBit::Resizable) ? QLayout::SetDefaultConstraint : QLayout::SetFixedSize);
    if (wasVisible)
        show();
}

void Window::setContentView(QWidget* view)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Setting the current view again must stop here, or it would be deleted below.
    if (view == m_contentView)
        return;
    if (QWidget* old = m_contentView) {
        layout()->removeWidget(old);
        old->hide();
        // The window owns its content, so a replaced view must not be used again by callers.
        old->deleteLater();
    }
    m_contentView = view;
    if (!view)
        return;
    layout()->addWidget(view);
}

void Window::setTitleHidden(bool hidden)
{
    m_titleHidden = hidden;
    // The old title is not kept, so unhiding does not bring it back.
    if (hidden)
        setWindowTitle(QString());
}

void Window::setMovableByWindowBackground(bool movable) { Platform::setMovableByBackground(*this, movable); }

} // namespace TolvanUI
