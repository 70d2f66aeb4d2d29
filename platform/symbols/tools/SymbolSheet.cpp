// Writes a contact sheet of every symbol: a light and a dark half, each with
// the symbols at 16, 24 and 48 points, tinted in the text colour and in an
// accent colour, with the name beside them.

#include <Platform/Symbols.h>

#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

// Exits with 2 on a wrong argument count, 1 when the image cannot be saved and 0 on success.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvan-symbol-sheet <file.png>\n");
        return 2;
    }
    // Has to exist before drawText below, because Qt's fonts need a QGuiApplication.
    QGuiApplication application(argc, argv);
    const QStringList names = Platform::symbolNames();
    const int columns = 3;
    // Division rounded up, so a last partial column still fits: 47 names would give (47 + 2) / 3 =
    // 16 rows.
    const int rows = static_cast<int>((names.size() + columns - 1) / columns);
    const int cellWidth = 330;
    const int rowHeight = 56;
    const int half = columns * cellWidth;
    // The extra 16 pixels are a margin of 8 above the first row and 8 below the last.
    QImage sheet(2 * half, rowHeight * rows + 16, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const bool dark : { false, true }) {
        const int left = dark ? half : 0;
        const QColor background = dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
        const QColor ink = dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
        const QColor accent = dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
        painter.fillRect(QRect(left, 0, half, sheet.height()), background);
        for (qsizetype index = 0; index < names.size(); ++index) {
            // Names run down a column before moving right: with 16 rows, index 20 lands in column
            // 1, row 4.
            const int column = static_cast<int>(index) / rows;
            const int top = 8 + (static_cast<int>(index) % rows) * rowHeight;
            int x = left + column * cellWidth + 12;
            for (const int size : { 16, 24, 48 }) {
                // Centres each size in a band 48 high, so the 16-point symbol starts 16 below top
                // and the 48-point one at top.
                Platform::paintSymbol(painter, names[index], QRectF(x, top + (48 - size) / 2.0, size, size), ink);
                x += size + 10;
            }
            Platform::paintSymbol(painter, names[index], QRectF(x, top + 12, 24, 24), accent);
            x += 34;
            painter.setPen(ink);
            painter.drawText(QRect(x, top, cellWidth - 150, 48), Qt::AlignVCenter, names[index]);
        }
    }
    // Ends painting explicitly, since the painter would otherwise still be active on the sheet
    // while it is saved.
    painter.end();
    if (!sheet.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "tolvan-symbol-sheet: could not write the sheet\n");
        return 1;
    }
    return 0;
}
