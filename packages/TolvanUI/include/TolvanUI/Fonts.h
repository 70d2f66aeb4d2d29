#pragma once

#include <QFont>

// The kit's text styles. Sizes come from one fixed table, scaled by the
// desktop's font size over 13 points, and are read anew on every call: a
// desktop font change shows at the next read. Main thread (they read the
// application font).
namespace TolvanUI {

enum class TextStyle {
    LargeTitle, // 26
    Title1, // 22
    Title2, // 17
    Title3, // 15
    Headline, // 13, semibold
    Subheadline, // 11
    Body, // 13
    Callout, // 12
    Footnote, // 10
    Caption1, // 10
    Caption2, // 10
};

QFont preferredFont(TextStyle style);
qreal pointSize(TextStyle style);

namespace Fonts {
inline QFont largeTitle() { return preferredFont(TextStyle::LargeTitle); }
inline QFont title1() { return preferredFont(TextStyle::Title1); }
inline QFont title2() { return preferredFont(TextStyle::Title2); }
inline QFont title3() { return preferredFont(TextStyle::Title3); }
inline QFont headline() { return preferredFont(TextStyle::Headline); }
inline QFont subheadline() { return preferredFont(TextStyle::Subheadline); }
inline QFont body() { return preferredFont(TextStyle::Body); }
inline QFont callout() { return preferredFont(TextStyle::Callout); }
inline QFont footnote() { return preferredFont(TextStyle::Footnote); }
inline QFont caption1() { return preferredFont(TextStyle::Caption1); }
inline QFont caption2() { return preferredFont(TextStyle::Caption2); }

// Bold title fonts for the declarative screens.
QFont boldTitle();
QFont boldTitle2();
} // namespace Fonts

// The desktop font at `font`'s point size and `weight`; `font`'s family is
// not kept.
QFont withWeight(const QFont& font, QFont::Weight weight);
inline QFont semibold(const QFont& font) { return withWeight(font, QFont::DemiBold); }
inline QFont medium(const QFont& font) { return withWeight(font, QFont::Medium); }

} // namespace TolvanUI
