// Marks of the networks the About window links to, drawn for Tolvan in one
// colour so they sit in its grey buttons like the other symbols.

#include "SymbolDrawings.h"
#include "SymbolPen.h"

#include <cctype>

namespace Platform {

using namespace SymbolPen;

namespace {

// Reads outline data in the SVG path notation (moves, lines, cubic curves,
// each absolute or relative, and closes), which is how the bird's curves
// were worked out; the text is ours and well formed, so a malformed part
// simply ends the outline.
class OutlineReader {
public:
    explicit OutlineReader(const char* data)
        : m_at(data)
    {
    }

    QPainterPath read()
    {
        QPainterPath path;
        char command = 0;
        QPointF current;
        QPointF lastControl;
        while (skipSeparators()) {
            if (std::isalpha(static_cast<unsigned char>(*m_at)))
                command = *m_at++;
            const bool relative = std::islower(static_cast<unsigned char>(command));
            const QPointF origin = relative ? current : QPointF();
            const auto point = [&] {
                const qreal x = number();
                return origin + QPointF(x, number());
            };
            switch (std::tolower(static_cast<unsigned char>(command))) {
            case 'm':
                current = point();
                path.moveTo(current);
                // Further pairs after a move are lines.
                command = relative ? 'l' : 'L';
                break;
            case 'l':
                current = point();
                path.lineTo(current);
                break;
            case 'h':
                current.setX((relative ? current.x() : 0) + number());
                path.lineTo(current);
                break;
            case 'v':
                current.setY((relative ? current.y() : 0) + number());
                path.lineTo(current);
                break;
            case 'c': {
                const QPointF first = point();
                lastControl = point();
                current = point();
                path.cubicTo(first, lastControl, current);
                break;
            }
            case 's': {
                const QPointF first = 2 * current - lastControl;
                lastControl = point();
                current = point();
                path.cubicTo(first, lastControl, current);
                break;
            }
            case 'z':
                path.closeSubpath();
                current = path.currentPosition();
                break;
            default:
                return path;
            }
            if (!m_valid)
                return path;
            if (std::tolower(static_cast<unsigned char>(command)) != 'c'
                && std::tolower(static_cast<unsigned char>(command)) != 's')
                lastControl = current;
        }
        return path;
    }

private:
    bool skipSeparators()
    {
        while (*m_at == ' ' || *m_at == ',')
            ++m_at;
        return *m_at != '\0';
    }

    // A number as the notation writes them: "-.5" and ".9.5" (two numbers)
    // included.
    qreal number()
    {
        skipSeparators();
        const char* start = m_at;
        if (*m_at == '-' || *m_at == '+')
            ++m_at;
        bool seenPoint = false;
        bool seenDigit = false;
        while (std::isdigit(static_cast<unsigned char>(*m_at)) || (*m_at == '.' && !seenPoint)) {
            seenPoint |= *m_at == '.';
            seenDigit |= *m_at != '.';
            ++m_at;
        }
        if (!seenDigit) {
            m_valid = false;
            return 0;
        }
        return QByteArray(start, static_cast<qsizetype>(m_at - start)).toDouble();
    }

    const char* m_at;
    bool m_valid { true };
};

// Drawn on a 24-unit square of its own, shrunk a little into the grid so it
// keeps clear of the edges as every symbol does.
void fillOutline(QPainter& p, const char* data)
{
    p.save();
    p.translate(12, 12);
    p.scale(20.0 / 24.0, 20.0 / 24.0);
    p.translate(-12, -12);
    useFill(p);
    p.drawPath(OutlineReader(data).read());
    p.restore();
}

void twitter(QPainter& p)
{
    fillOutline(p,
        "M23.643 4.937c-.835.37-1.732.62-2.675.733.962-.576 1.7-1.49 2.048-2.578-.9.534-1.897.922-2.958 1.13"
        "-.85-.904-2.06-1.47-3.4-1.47-2.572 0-4.658 2.086-4.658 4.66 0 .364.042.718.12 1.06"
        "-3.873-.195-7.304-2.05-9.602-4.868-.4.69-.63 1.49-.63 2.342 0 1.616.823 3.043 2.072 3.878"
        "-.764-.025-1.482-.234-2.11-.583v.06c0 2.257 1.605 4.14 3.737 4.568-.392.106-.803.162-1.227.162"
        "-.3 0-.593-.028-.877-.082.593 1.85 2.313 3.198 4.352 3.234-1.595 1.25-3.604 1.995-5.786 1.995"
        "-.376 0-.747-.022-1.112-.065 2.062 1.323 4.51 2.093 7.14 2.093 8.57 0 13.255-7.098 13.255-13.254"
        " 0-.2-.005-.402-.014-.602.91-.658 1.7-1.477 2.323-2.41z");
}

// A lower-case f with square ends: a stem that bends over to the right at
// the top, and a bar across it.
void facebook(QPainter& p)
{
    p.setPen(QPen(Qt::black, 3.4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath stem;
    stem.moveTo(12, 22);
    stem.lineTo(12, 8.5);
    stem.cubicTo(12, 5.2, 13.6, 3.7, 16.4, 3.7);
    stem.lineTo(17.6, 3.7);
    p.drawPath(stem);
    p.drawLine(QPointF(8, 11), QPointF(17, 11));
}

// "in" knocked out of a rounded square.
void linkedIn(QPainter& p)
{
    useFill(p);
    p.drawRoundedRect(QRectF(2, 2, 20, 20), 3, 3);
    knockOut(p, [&] {
        useFill(p);
        p.drawEllipse(QPointF(7.2, 6.9), 1.7, 1.7);
        p.drawRect(QRectF(5.7, 9.6, 3, 9.4));
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath n;
        n.moveTo(12, 9.6);
        n.lineTo(12, 19);
        n.moveTo(12, 13.6);
        n.cubicTo(12, 11.2, 13.4, 10.3, 15.1, 10.3);
        n.cubicTo(17, 10.3, 17.9, 11.5, 17.9, 13.8);
        n.lineTo(17.9, 19);
        p.drawPath(n);
    });
}

// A ball with its three seams.
void dribbble(QPainter& p)
{
    useStroke(p, 1.8);
    p.drawEllipse(QPointF(12, 12), 9.6, 9.6);
    QPainterPath seams;
    seams.moveTo(2.8, 10.2);
    seams.cubicTo(8.5, 10.8, 14.8, 9.2, 18.8, 5.2);
    seams.moveTo(7.6, 3.4);
    seams.cubicTo(11.6, 8.4, 15.2, 14.4, 16.2, 20.8);
    seams.moveTo(3.2, 15.6);
    seams.cubicTo(8.2, 12.4, 15.2, 12.2, 21.4, 14.4);
    p.drawPath(seams);
}

} // namespace

const NamedSymbolDrawing kBrandSymbols[] = {
    { "logo.twitter", twitter },
    { "logo.facebook", facebook },
    { "logo.linkedin", linkedIn },
    { "logo.dribbble", dribbble },
    { nullptr, nullptr },
};

} // namespace Platform
