#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace Platform {

// Tolvan's own symbol set, drawn with QPainter on a 24-unit grid with
// 2-unit strokes. Symbols are templates: their shape is drawn in the tint
// colour given, and knocked-out parts (the mark in "xmark.circle.fill") stay
// transparent. Names are the dotted names the texts and screens use
// ("checkmark.circle.fill", "1.circle"); a name not in the set gives none.
//
// Stateless; any thread may draw (QImage painting needs no GUI thread).

// Every name of the set, in a stable order.
QStringList symbolNames();
bool hasSymbol(const QString& name);

// The symbol in a square of `pointSize` points, drawn at `devicePixelRatio`
// pixels per point in `tint`. None for an unknown name or a size that is not
// a positive number.
std::optional<QImage> symbolImage(const QString& name, qreal pointSize, const QColor& tint,
    qreal devicePixelRatio = 1.0);

// Draws the symbol into `rect` (scaled to the larger square that fits it,
// centred) with `tint`. Returns false, drawing nothing, for an unknown name.
bool paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& tint);

} // namespace Platform
