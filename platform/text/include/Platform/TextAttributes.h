#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace Platform {

// How a paragraph's lines are placed. Natural follows the text's direction.
enum class TextAlignment { Natural, Left, Right, Center, Justified };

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
    // Drawing attributes that the kit's own views set. The RTF and HTML
    // readers never set them and the writers leave them out, so text that
    // travels through the clipboard reads and writes as it always did.
    std::optional<double> kern; // extra points between characters
    std::optional<double> baselineOffset; // points, up from the baseline
    std::optional<TextAlignment> alignment;

    bool isEmpty() const { return *this == TextAttributes {}; }

    // The canonical form in which attributed strings keep attributes, so that
    // equal-looking attributes compare equal: colours in RGB (an invalid
    // colour means none), no size that is not a positive number, no kern or
    // baseline offset that is not a finite number.
    TextAttributes normalized() const;

    bool operator==(const TextAttributes&) const = default;
};

} // namespace Platform
