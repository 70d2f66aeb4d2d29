#pragma once

#include <QColor>

#include <initializer_list>

// How well text stands out on what it is drawn over, as the accessibility
// guidelines measure it. Pure functions on resolved colours; any thread.
namespace Platform {

// The least contrast text needs to be read easily on its fill (4.5 : 1).
inline constexpr double kLegibleContrastRatio = 4.5;

// Relative luminance of the colour's light, 0 for black to 1 for white; alpha
// plays no part. An invalid colour reads as black.
double relativeLuminance(const QColor& color);

// How far text in `foreground` stands out on `background`, from 1 (the same)
// to 21 (black on white): (lighter + 0.05) / (darker + 0.05) of their
// relative luminances. A translucent foreground is first laid over the
// background, which is taken as opaque.
double contrastRatio(const QColor& foreground, const QColor& background);

// `text` at `alpha`, or at the least higher alpha (in hundredths, at most the
// text's own) that reaches kLegibleContrastRatio on every one of
// `backgrounds`, both as contrastRatio measures it and once laid over it in
// eight bits a channel, as it is drawn. A text that cannot reach it there
// comes back at its own alpha.
QColor legibleAtLeastAt(const QColor& text, double alpha, std::initializer_list<QColor> backgrounds);

} // namespace Platform
