/*
 * Blends two rectangles or two colours at a given progress. Rectangles are mixed per coordinate
 * and rounded to whole pixels; colours are mixed with their channels weighted by alpha and then
 * divided back. A progress of exactly 0 or 1 returns the end value itself, untouched by rounding
 * or conversion.
 */
#include <Platform/Interpolation.h>

#include <algorithm>
#include <array>

namespace Platform {

QRect interpolated(const QRect& from, const QRect& to, double progress)
{
    if (progress == 0.0)
        return from;
    if (progress == 1.0)
        return to;
    return { qRound(interpolated(from.x(), to.x(), progress)), qRound(interpolated(from.y(), to.y(), progress)),
        qRound(interpolated(from.width(), to.width(), progress)),
        qRound(interpolated(from.height(), to.height(), progress)) };
}

namespace {

// Red, green and blue premultiplied by alpha, then alpha.
std::array<float, 4> premultiplied(const QColor& colour)
{
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
    colour.toRgb().getRgbF(&red, &green, &blue, &alpha);
    return { red * alpha, green * alpha, blue * alpha, alpha };
}

} // namespace

QColor interpolated(const QColor& from, const QColor& to, double progress)
{
    if (progress == 0.0)
        return from;
    if (progress == 1.0)
        return to;
    // Opaque red to transparent black at 0.5 mixes to red 0.5 and alpha 0.5, which divides back to
    // full red at half alpha. Mixing the plain channels would darken it to half red.
    const auto a = premultiplied(from);
    const auto b = premultiplied(to);
    std::array<float, 4> mixed {};
    for (std::size_t index = 0; index < mixed.size(); ++index)
        mixed[index] = static_cast<float>(std::clamp(interpolated(a[index], b[index], progress), 0.0, 1.0));
    const float alpha = mixed[3];
    // Without alpha there is nothing to divide by.
    if (alpha <= 0.0f)
        return QColor::fromRgbF(0, 0, 0, 0);
    return QColor::fromRgbF(std::min(mixed[0] / alpha, 1.0f), std::min(mixed[1] / alpha, 1.0f),
        std::min(mixed[2] / alpha, 1.0f), alpha);
}

} // namespace Platform
