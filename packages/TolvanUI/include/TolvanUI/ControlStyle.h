#pragma once

#include <QProxyStyle>

namespace TolvanUI {

// The application's style: the platform's own (Fusion where no desktop
// style is installed) with one change. Fusion fills a check box or a radio
// button with the base colour and outlines it a shade darker than the window,
// which on a dark window is a black mark on dark grey; in a dark appearance
// their outline is drawn light and their fill a step above the window's, so
// that they stand out as they do on a light window. The application's
// palette, polished by the style whenever the desktop's changes, gets
// placeholder and selected text that read on their fills
// (Platform::makeTextRolesLegible). Every other element is the base style's.
//
// Main thread only, as every style.
class ControlStyle final : public QProxyStyle {
    Q_OBJECT
public:
    // Over the application's current style.
    ControlStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    using QProxyStyle::polish;
    void polish(QPalette& palette) override;
};

// Makes ControlStyle the application's style, once; a later call does nothing.
void installControlStyle();

} // namespace TolvanUI
