/*
 * Writes an attributed string as one RTF document. A first pass over the runs collects the
 * distinct font families and colours, the header then writes them as tables, and the runs follow,
 * referring to the tables by index. The tables must therefore be complete before the header is
 * written, and their order must match the indexes stored in the hashes. Text passes through one
 * escaping function on its way out, so that it cannot open or close groups.
 */
#include <Platform/RtfWriter.h>

#include "RtfFieldInstruction.h"

#include <QHash>

#include <cmath>
#include <vector>

namespace Platform {

namespace {

enum class TextKind { Body, FontName };

void appendEscaped(QByteArray& out, QStringView text, TextKind kind)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out.append('\\').append(static_cast<char>(c));
        } else if (kind == TextKind::FontName && c == u';') {
            // Ends the entry in a font table; nothing can escape it there.
        } else if (c == u'\r') {
            // In a CR LF pair the CR is skipped and the LF writes the paragraph break, so "a\r\nb"
            // gets one break rather than two. A CR on its own writes its own.
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                continue;
            out.append("\\par\n");
        } else if (c == u'\n' || c == u'\u2029') {
            out.append("\\par\n");
        } else if (c == u'\u2028') {
            out.append("\\line ");
        } else if (c == u'\t') {
            out.append("\\tab ");
        } else if (c < 0x20) {
            // Other control characters are no text.
        } else if (c < 0x7F) {
            out.append(static_cast<char>(c));
        } else {
            // \uN takes a signed 16-bit N; a surrogate pair is two of them.
            out.append("\\u").append(QByteArray::number(static_cast<std::int16_t>(c))).append('?');
        }
    }
}

// The colour table holds only red, green and blue, so alpha is dropped. collectTables and writeRun
// must both use this key, or a colour would not be found again; colours that differ only in alpha
// share one entry.
QRgb opaqueRgb(const QColor& color)
{
    return qRgb(color.red(), color.green(), color.blue());
}

// Meant for one write per object, since the output buffer and the tables are only ever added to.
// It keeps a reference to the text, which must outlive it.
class RtfDocumentWriter {
public:
    explicit RtfDocumentWriter(const AttributedString& text)
        : m_text(text)
    {
    }

    QByteArray write();

private:
    void collectTables();
    void writeHeader();
    void writeRun(QStringView text, const TextAttributes& attributes);

    const AttributedString& m_text;
    QByteArray m_out;
    std::vector<QString> m_families;
    QHash<QString, int> m_fontIndex;
    std::vector<QRgb> m_colors;
    QHash<QRgb, int> m_colorIndex;
};

QByteArray RtfDocumentWriter::write()
{
    collectTables();
    writeHeader();

    const QString& string = m_text.string();
    const std::vector<AttributeRun>& runs = m_text.runs();
    qsizetype position = 0;
    for (std::size_t i = 0; i < runs.size();) {
        // The reference stays bound to the first run of the link while the inner loop moves i on,
        // which is what the later runs are compared with. That first run always matches, so the
        // inner loop advances and the outer one ends.
        const QString& link = runs[i].attributes.link;
        if (link.isEmpty()) {
            writeRun(QStringView(string).sliced(position, runs[i].length), runs[i].attributes);
            position += runs[i].length;
            ++i;
            continue;
        }
        // Neighbouring runs with one link share one field, so a link with
        // mixed formatting stays one link for other readers too.
        m_out.append("{\\field{\\*\\fldinst{");
        appendEscaped(m_out, hyperlinkInstruction(link), TextKind::Body);
        // Closes the two inner groups of the instruction and opens the visible result. The pair of
        // braces after the loop closes the result and the field.
        m_out.append("}}{\\fldrslt ");
        for (; i < runs.size() && runs[i].attributes.link == link; ++i) {
            TextAttributes attributes = runs[i].attributes;
            attributes.link.clear();
            writeRun(QStringView(string).sliced(position, runs[i].length), attributes);
            position += runs[i].length;
        }
        m_out.append("}}");
    }
    m_out.append("}\n");
    return m_out;
}

void RtfDocumentWriter::collectTables()
{
    for (const AttributeRun& run : m_text.runs()) {
        const TextAttributes& attributes = run.attributes;
        // Each family is entered once, in order of first use. The size after the push is its
        // index, so the first family gets 1 and the second 2.
        if (!attributes.fontFamily.isEmpty() && !m_fontIndex.contains(attributes.fontFamily)) {
            m_families.push_back(attributes.fontFamily);
            // Index 0 is the default font.
            m_fontIndex.insert(attributes.fontFamily, static_cast<int>(m_families.size()));
        }
        for (const std::optional<QColor>& color : { attributes.foregroundColor, attributes.backgroundColor }) {
            if (!color)
                continue;
            const QRgb rgb = opaqueRgb(*color);
            if (!m_colorIndex.contains(rgb)) {
                m_colors.push_back(rgb);
                // Index 0 is the automatic colour.
                m_colorIndex.insert(rgb, static_cast<int>(m_colors.size()));
            }
        }
    }
}

void RtfDocumentWriter::writeHeader()
{
    m_out.append("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;");
    for (std::size_t i = 0; i < m_families.size(); ++i) {
        m_out.append("\\f").append(QByteArray::number(static_cast<qulonglong>(i + 1))).append("\\fnil\\fcharset0 ");
        appendEscaped(m_out, m_families[i], TextKind::FontName);
        m_out.append(';');
    }
    // The semicolon right after \colortbl is an empty entry, which takes index 0, so the first
    // collected colour lands on index 1 as collectTables recorded it.
    m_out.append("}\n{\\colortbl;");
    for (const QRgb rgb : m_colors) {
        m_out.append("\\red").append(QByteArray::number(qRed(rgb)));
        m_out.append("\\green").append(QByteArray::number(qGreen(rgb)));
        m_out.append("\\blue").append(QByteArray::number(qBlue(rgb))).append(';');
    }
    m_out.append("}\n\\pard\\plain ");
}

void RtfDocumentWriter::writeRun(QStringView text, const TextAttributes& attributes)
{
    QByteArray words;
    if (attributes.bold)
        words.append("\\b");
    if (attributes.italic)
        words.append("\\i");
    if (attributes.underline)
        words.append("\\ul");
    if (attributes.strikethrough)
        words.append("\\strike");
    if (!attributes.fontFamily.isEmpty())
        words.append("\\f").append(QByteArray::number(m_fontIndex.value(attributes.fontFamily)));
    if (attributes.fontSize) {
        // RTF counts font sizes in half points, so 10.5 becomes \fs21. A size that rounds to 0,
        // exceeds 32767 or is NaN fails the range test and gets no word; the test also comes
        // before the cast, which needs a value that fits in int.
        const double halfPoints = std::round(*attributes.fontSize * 2);
        if (halfPoints >= 1 && halfPoints <= 32767)
            words.append("\\fs").append(QByteArray::number(static_cast<int>(halfPoints)));
    }
    if (attributes.foregroundColor)
        words.append("\\cf").append(QByteArray::number(m_colorIndex.value(opaqueRgb(*attributes.foregroundColor))));
    if (attributes.backgroundColor)
        words.append("\\cb").append(QByteArray::number(m_colorIndex.value(opaqueRgb(*attributes.backgroundColor))));

    // Without a control word there is nothing for a space to delimit: it
    // would become text.
    if (words.isEmpty()) {
        appendEscaped(m_out, text, TextKind::Body);
        return;
    }
    // The group ends the formatting with the run, so nothing has to be switched off: bold italic
    // "Hi" becomes {\b\i Hi}. Without the space the last word would be read as \iHi.
    m_out.append('{').append(words).append(' ');
    appendEscaped(m_out, text, TextKind::Body);
    m_out.append('}');
}

} // namespace

QByteArray writeRtf(const AttributedString& text)
{
    return RtfDocumentWriter(text).write();
}

} // namespace Platform
