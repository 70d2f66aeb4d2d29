#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace Platform {

struct RtfToken {
    enum class Kind {
        End,
        GroupStart,
        GroupEnd,
        ControlWord,   // `word`, with `parameter` when `hasParameter`
        ControlSymbol, // `symbol`: the character after the backslash
        HexByte,       // \'hh: `byte`
        Text,          // `text`: a stretch of bytes without \ { }
    };

    Kind kind { Kind::End };
    QByteArrayView word;
    bool hasParameter { false };
    int parameter { 0 };
    char symbol { 0 };
    std::uint8_t byte { 0 };
    QByteArrayView text;
};

// Splits RTF bytes into tokens. Never reads past the input; a construct cut
// short by the end of the input ends where the input does.
class RtfTokenizer {
public:
    explicit RtfTokenizer(QByteArrayView input)
        : m_input(input)
    {
    }

    RtfToken next();
    // Passes over `count` raw bytes (the data of \binN), at most to the end.
    void skip(qint64 count);
    bool atEnd() const { return m_position >= m_input.size(); }

private:
    RtfToken controlSequence();

    QByteArrayView m_input;
    qsizetype m_position { 0 };
};

} // namespace Platform
