#pragma once

#include <QString>
#include <QStringList>

class QPainter;

namespace Platform {

// Draws one symbol in black on the 24 × 24 grid of the painter's current
// coordinates.
using SymbolDrawing = void (*)(QPainter&);

struct NamedSymbolDrawing {
    const char* name;
    SymbolDrawing draw;
};

// The drawings, in the order symbolNames lists them; each table ends with a
// null name. Split by kind to keep the files small.
extern const NamedSymbolDrawing kMarkSymbols[];
extern const NamedSymbolDrawing kObjectSymbols[];
extern const NamedSymbolDrawing kBrandSymbols[];

// "1.circle" to "9.circle".
void drawNumberCircle(QPainter& painter, int digit);

} // namespace Platform
