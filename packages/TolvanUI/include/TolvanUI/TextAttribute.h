#pragma once

#include <Platform/AttributedString.h>

#include <QColor>
#include <QFont>
#include <QList>
#include <QUrl>

#include <variant>

namespace TolvanUI {

// One typed style value for attributed text, so callers describe a style as
// a list instead of filling TextAttributes by hand. In a list, the last value
// of a kind wins. A plain value type.
class TextAttribute {
public:
    struct Kern {
        double points;
        bool operator==(const Kern&) const = default;
    };
    struct BaselineOffset {
        double points;
        bool operator==(const BaselineOffset&) const = default;
    };
    using Value = std::variant<QFont, QColor, Kern, BaselineOffset, Platform::TextAlignment, QUrl>;

    // The font sets family, size, bold (semibold and heavier) and italic.
    static TextAttribute font(const QFont& font) { return TextAttribute(font); }
    static TextAttribute foregroundColor(const QColor& color) { return TextAttribute(color); }
    static TextAttribute kern(double points) { return TextAttribute(Kern { points }); }
    static TextAttribute baselineOffset(double points) { return TextAttribute(BaselineOffset { points }); }
    static TextAttribute alignment(Platform::TextAlignment alignment) { return TextAttribute(alignment); }
    // Stored as the URL's full, encoded text.
    static TextAttribute link(const QUrl& url) { return TextAttribute(url); }

    static const TextAttribute& black();
    static const TextAttribute& white();
    static const TextAttribute& centered();
    static const TextAttribute& rightAligned();

    const Value& value() const { return m_value; }
    // Sets what this attribute carries, leaving the rest of `attributes` alone.
    void applyTo(Platform::TextAttributes& attributes) const;

    bool operator==(const TextAttribute&) const = default;

private:
    explicit TextAttribute(Value value)
        : m_value(std::move(value))
    {
    }

    Value m_value;
};

using TextAttributeList = QList<TextAttribute>;

// The attributes of a list, later values of a kind replacing earlier ones.
Platform::TextAttributes textAttributes(const TextAttributeList& list);

// `text` with the list's attributes over all of it; an empty list gives
// text without attributes.
Platform::AttributedString makeAttributedString(const QString& text, const TextAttributeList& list);

// A copy of `text` with the list's attributes set over its whole length:
// what the list carries is replaced in every run, everything else stays.
Platform::AttributedString adding(const Platform::AttributedString& text, const TextAttributeList& list);

} // namespace TolvanUI
