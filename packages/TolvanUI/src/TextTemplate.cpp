#include <TolvanUI/TextTemplate.h>

#include <QRegularExpression>

namespace TolvanUI {

namespace {

// Unicode properties so that \w means a letter or digit of any script, as
// the texts' translators expect, not only ASCII.
const QRegularExpression& tokenPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(\{([\w.]+):([\w:.]+)\})"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace

TextTemplate::TextTemplate(const QString& text)
{
    if (text.isEmpty())
        return;
    const auto& pattern = tokenPattern();
    if (!pattern.isValid()) {
        m_pieces.append(PlainPiece { text });
        return;
    }

    qsizetype plainStart = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        if (match.capturedStart() > plainStart)
            m_pieces.append(PlainPiece { text.mid(plainStart, match.capturedStart() - plainStart) });
        m_pieces.append(TokenPiece { match.captured(1), match.captured(2) });
        plainStart = match.capturedEnd();
    }
    if (plainStart < text.size())
        m_pieces.append(PlainPiece { text.mid(plainStart) });
}

} // namespace TolvanUI
