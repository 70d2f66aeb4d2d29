#pragma once

#include <Platform/Appearance.h>

#include <QEvent>
#include <QPalette>

#include <optional>

class QWidget;

namespace Platform {

// The event type every widget of a subtree receives when the appearance it
// draws in may have changed because an override above it changed. Desktop
// changes arrive as Qt's own ApplicationPaletteChange, PaletteChange and
// ThemeChange; isAppearanceChange answers for all four.
QEvent::Type appearanceChangeEventType();
bool isAppearanceChange(const QEvent& event);

// Makes `widget` and its subtree draw in `appearance` (or, with nullopt,
// in the appearance of its parent chain again). The widget gets the matching
// palette, so Qt's own children (labels, fields) draw in it too; every widget
// of the subtree then gets the appearance-change event and is repainted.
// Main thread only; the widget keeps no reference to anything.
void setAppearanceOverride(QWidget* widget, std::optional<AppearanceName> appearance);
std::optional<AppearanceName> appearanceOverride(const QWidget* widget);

// The palette an overridden subtree gets: paletteFor(appearance), with every
// role marked as set so that it does not follow later application palettes.
QPalette overridePalette(const Appearance& appearance);

} // namespace Platform
