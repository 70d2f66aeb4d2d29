#pragma once

#include <Platform/TextAttributes.h>

#include <QString>

#include <vector>

namespace Platform {

// A run of `length` UTF-16 units that share the same attributes.
struct AttributeRun {
    qsizetype length { 0 };
    TextAttributes attributes;

    bool operator==(const AttributeRun&) const = default;
};

// Text with character attributes: a value type. Positions and lengths count
// UTF-16 units, as QString does.
//
// The runs always cover the whole text, none is empty and no two neighbours
// carry equal attributes, so two strings that look the same compare equal
// however they were assembled. Attributes are stored normalized
// (TextAttributes::normalized).
class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(const QString& text, const TextAttributes& attributes = {});

    // The plain text.
    const QString& string() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }

    const std::vector<AttributeRun>& runs() const { return m_runs; }
    // The attributes of the unit at `position`; none outside the text.
    TextAttributes attributesAt(qsizetype position) const;
    // True when no run carries any attribute, which includes the empty text.
    bool hasNoAttributes() const;

    void append(const QString& text, const TextAttributes& attributes = {});
    void append(const AttributedString& other);
    AttributedString& operator+=(const AttributedString& other);
    friend AttributedString operator+(AttributedString left, const AttributedString& right)
    {
        left.append(right);
        return left;
    }
    // Plain text joins without attributes of its own.
    friend AttributedString operator+(AttributedString left, const QString& right)
    {
        left.append(right);
        return left;
    }
    friend AttributedString operator+(const QString& left, const AttributedString& right)
    {
        AttributedString result(left);
        result.append(right);
        return result;
    }

    // The units from `position` on, at most `length` of them (all of them for
    // a negative length), clamped to the text. The cut is made in UTF-16
    // units exactly, so it may fall between the two halves of a surrogate pair.
    AttributedString substring(qsizetype position, qsizetype length = -1) const;

    bool operator==(const AttributedString&) const = default;

private:
    QString m_text;
    std::vector<AttributeRun> m_runs;
};

} // namespace Platform
