/*
 * Cuts RTF bytes into tokens, one for each call of next, moving a single position forward through
 * the input. Braces and plain text are handled in next itself, and a backslash passes control to
 * controlSequence. Words and text in the tokens are views into the input, not copies, so the input
 * bytes must outlive them. Group nesting is not tracked here.
 */
#include "RtfTokenizer.h"

#include <algorithm>
#include <limits>

namespace Platform {

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

RtfToken RtfTokenizer::next()
{
    RtfToken token;
    if (atEnd())
        return token;
    const char c = m_input[m_position];
    if (c == '{') {
        ++m_position;
        token.kind = RtfToken::Kind::GroupStart;
        return token;
    }
    if (c == '}') {
        ++m_position;
        token.kind = RtfToken::Kind::GroupEnd;
        return token;
    }
    if (c == '\\')
        return controlSequence();

    // The byte at the start is no delimiter, so the loop advances at least once and a Text token
    // is never empty.
    const qsizetype start = m_position;
    while (m_position < m_input.size()) {
        const char d = m_input[m_position];
        if (d == '{' || d == '}' || d == '\\')
            break;
        ++m_position;
    }
    token.kind = RtfToken::Kind::Text;
    token.text = m_input.sliced(start, m_position - start);
    return token;
}

RtfToken RtfTokenizer::controlSequence()
{
    RtfToken token;
    ++m_position; // the backslash
    // A lone backslash as the last byte gives an End token.
    if (atEnd())
        return token;

    const char first = m_input[m_position];
    if (!isAsciiLetter(first)) {
        ++m_position;
        if (first == '\'') {
            int value = 0;
            int digits = 0;
            // Takes up to two hex digits: \'e9 gives 14 * 16 + 9 = 233, while \'4 before a non-hex
            // character gives 4 and leaves that character for the next token.
            while (digits < 2 && !atEnd()) {
                const int digit = hexValue(m_input[m_position]);
                if (digit < 0)
                    break;
                value = value * 16 + digit;
                ++digits;
                ++m_position;
            }
            if (digits == 0) {
                // Not a byte at all: drop the stray \' and go on.
                token.kind = RtfToken::Kind::ControlSymbol;
                token.symbol = '\'';
                return token;
            }
            token.kind = RtfToken::Kind::HexByte;
            token.byte = static_cast<std::uint8_t>(value);
            return token;
        }
        token.kind = RtfToken::Kind::ControlSymbol;
        token.symbol = first;
        return token;
    }

    const qsizetype start = m_position;
    while (!atEnd() && isAsciiLetter(m_input[m_position]))
        ++m_position;
    token.kind = RtfToken::Kind::ControlWord;
    token.word = m_input.sliced(start, m_position - start);

    // A minus sign counts only when a digit follows. In \b-x the word is "b" without a parameter,
    // and "-x" is read as text.
    const bool negative = !atEnd() && m_input[m_position] == '-' && m_position + 1 < m_input.size()
        && isAsciiDigit(m_input[m_position + 1]);
    if (negative)
        ++m_position;
    if (!atEnd() && isAsciiDigit(m_input[m_position])) {
        // Real parameters are 16- or 32-bit; longer digit strings saturate
        // instead of overflowing.
        constexpr qint64 kLimit = std::numeric_limits<int>::max();
        qint64 value = 0;
        while (!atEnd() && isAsciiDigit(m_input[m_position])) {
            // Capping on every round keeps the value at or below the int maximum, so the next
            // multiplication by ten fits in 64 bits. Negation then stays within int too.
            value = std::min(kLimit, value * 10 + (m_input[m_position] - '0'));
            ++m_position;
        }
        token.hasParameter = true;
        token.parameter = static_cast<int>(negative ? -value : value);
    }
    // A space delimits the control word and belongs to it.
    if (!atEnd() && m_input[m_position] == ' ')
        ++m_position;
    return token;
}

void RtfTokenizer::skip(qint64 count)
{
    if (count <= 0)
        return;
    // The position never exceeds the input size, so the remainder is not negative, and a count
    // larger than it stops exactly at the end. The space after \binN went with its control word,
    // so counting starts at the first data byte.
    const qint64 remaining = m_input.size() - m_position;
    m_position += static_cast<qsizetype>(std::min(count, remaining));
}

} // namespace Platform
