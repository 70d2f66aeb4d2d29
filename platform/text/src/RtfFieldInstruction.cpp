/*
 * Reads the link target out of a field instruction and writes the instruction for a target.
 * Reading checks the field's name, then moves a scanner once through the arguments; a pass of the
 * loop consumes at least one character, so it ends on malformed input too. Writing escapes exactly
 * the characters that a quoted argument needs escaped, which is what makes the two directions
 * agree.
 */
#include "RtfFieldInstruction.h"

namespace Platform {

namespace {

class ArgumentScanner {
public:
    explicit ArgumentScanner(const QString& text, qsizetype position)
        : m_text(text)
        , m_position(position)
    {
    }

    bool atEnd()
    {
        skipSpaces();
        return m_position >= m_text.size();
    }

    bool atSwitch()
    {
        skipSpaces();
        return m_position < m_text.size() && m_text[m_position] == u'\\';
    }

    // "\x": the switch letter.
    QChar takeSwitch()
    {
        // Expects atSwitch() to have just returned true, since it steps over the backslash
        // unchecked. A backslash at the very end gives a null QChar.
        m_position += 1;
        return m_position < m_text.size() ? m_text[m_position++] : QChar();
    }

    // A quoted argument, in which a backslash takes the next character as it
    // is, or a bare one that runs to the next space.
    QString takeArgument()
    {
        skipSpaces();
        QString argument;
        if (m_position < m_text.size() && m_text[m_position] == u'"') {
            ++m_position;
            while (m_position < m_text.size() && m_text[m_position] != u'"') {
                if (m_text[m_position] == u'\\' && m_position + 1 < m_text.size())
                    ++m_position;
                argument.append(m_text[m_position++]);
            }
            // Without a closing quote this leaves the position one past the end, so the end tests
            // must compare by order, not equality.
            ++m_position; // the closing quote, if there is one
            return argument;
        }
        while (m_position < m_text.size() && !m_text[m_position].isSpace())
            argument.append(m_text[m_position++]);
        return argument;
    }

private:
    void skipSpaces()
    {
        while (m_position < m_text.size() && m_text[m_position].isSpace())
            ++m_position;
    }

    // Held by reference, so the string must outlive the scanner.
    const QString& m_text;
    qsizetype m_position;
};

const QString kHyperlink = QStringLiteral("HYPERLINK");

} // namespace

QString hyperlinkTarget(const QString& instruction)
{
    const QString trimmed = instruction.trimmed();
    // The space after the name keeps a longer word such as HYPERLINKX from matching; the name
    // alone passes and yields no target.
    if (!trimmed.startsWith(kHyperlink, Qt::CaseInsensitive)
        || (trimmed.size() > kHyperlink.size() && !trimmed[kHyperlink.size()].isSpace()))
        return {};
    ArgumentScanner scanner(trimmed, kHyperlink.size());
    QString target;
    QString bookmark;
    bool hasTarget = false;
    while (!scanner.atEnd()) {
        if (scanner.atSwitch()) {
            const QChar name = scanner.takeSwitch().toLower();
            // \l names a bookmark, \o a tool tip, \t a target frame; the
            // others take no argument.
            if (name == u'l')
                bookmark = scanner.takeArgument();
            else if (name == u'o' || name == u't')
                (void)scanner.takeArgument();
            continue;
        }
        const QString argument = scanner.takeArgument();
        // The first free argument is the target even when it is empty, which target.isEmpty()
        // could not tell.
        if (!hasTarget) {
            target = argument;
            hasTarget = true;
        }
    }
    if (target.isEmpty())
        return {};
    // For "a.html" \l "s2" this gives a.html#s2.
    return bookmark.isEmpty() ? target : target + u'#' + bookmark;
}

QString hyperlinkInstruction(const QString& target)
{
    QString escaped;
    escaped.reserve(target.size() + 2);
    for (const QChar c : target) {
        // A target of a"b is written as "a\"b", and the scanner drops the backslash again.
        if (c == u'\\' || c == u'"')
            escaped.append(u'\\');
        escaped.append(c);
    }
    return kHyperlink + QStringLiteral(" \"") + escaped + u'"';
}

} // namespace Platform
