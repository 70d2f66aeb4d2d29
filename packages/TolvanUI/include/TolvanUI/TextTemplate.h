#pragma once

#include <QList>
#include <QString>

#include <variant>

namespace TolvanUI {

// Text shown as it is.
struct PlainPiece {
    QString text;

    bool operator==(const PlainPiece&) const = default;
};

// An inline symbol: "{icon:heart}" is the token of kind "icon" and value "heart".
struct TokenPiece {
    QString kind;
    QString value;

    bool operator==(const TokenPiece&) const = default;
};

using TemplatePiece = std::variant<PlainPiece, TokenPiece>;

// A localized text cut into plain pieces and inline-symbol tokens at each
// match of "\{([\w.]+):([\w:.]+)\}", in order. An empty text has no pieces; a
// text without a token is one plain piece; no plain piece is empty. Plain
// pieces are shown verbatim, never looked up again. A plain value type.
class TextTemplate {
public:
    explicit TextTemplate(const QString& text);

    const QList<TemplatePiece>& pieces() const { return m_pieces; }

    bool operator==(const TextTemplate&) const = default;

private:
    QList<TemplatePiece> m_pieces;
};

} // namespace TolvanUI
