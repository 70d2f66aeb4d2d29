#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace Platform {

// The character attributes of a stretch of attributed text. A member left at
// its default means "not set": the text is drawn with the reader's default for
// it. Paragraph breaks are characters of the text, not attributes.
struct TextAttributes {
    bool bold { false };
    bool italic { false };
    bool underline { false };
    bool strikethrough { false };
    QString fontFamily;
    std::optional<double> fontSize; // points
    std::optional<QColor> foregroundColor;
    std::optional<QColor> backgroundColor;
    QString link; // the link target as written, empty for none

    bool isEmpty() const { return *this == TextAttributes {}; }

    // The canonical form in which attributed strings keep attributes, so that
    // equal-looking attributes compare equal: colours in RGB (an invalid
    // colour means none), no size that is not a positive number.
    TextAttributes normalized() const;

    bool operator==(const TextAttributes&) const = default;
};

} // namespace Platform
