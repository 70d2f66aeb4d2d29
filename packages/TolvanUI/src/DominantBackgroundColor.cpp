#include <TolvanUI/DominantBackgroundColor.h>

#include <TolvanUI/ColorOperations.h>
#include <TolvanUI/Palette.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace TolvanUI {

namespace {

struct Tally {
    QColor color;
    qsizetype count;
};

// Colours in the order they are first met, each with its number of units.
using Tallies = std::vector<Tally>;

void count(Tallies& tallies, const std::optional<QColor>& color, qsizetype units)
{
    if (!color)
        return;
    const auto found = std::find_if(tallies.begin(), tallies.end(), [&](const Tally& tally) { return tally.color == *color; });
    if (found != tallies.end())
        found->count += units;
    else
        tallies.push_back({ *color, units });
}

// Appends the default for the units without a colour and returns the colour
// with the largest count; a stable sort keeps the first met ahead on a tie,
// and the default, last, loses every tie.
QColor dominant(Tallies tallies, const QColor& fallback, qsizetype length)
{
    qsizetype counted = 0;
    for (const Tally& tally : tallies)
        counted += tally.count;
    tallies.push_back({ fallback, length - counted });
    std::stable_sort(tallies.begin(), tallies.end(), [](const Tally& a, const Tally& b) { return a.count > b.count; });
    return tallies.front().color;
}

} // namespace

QColor dominantBackgroundColor(const Platform::AttributedString& text)
{
    Tallies backgrounds;
    Tallies foregrounds;
    for (const Platform::AttributeRun& run : text.runs()) {
        count(backgrounds, run.attributes.backgroundColor, run.length);
        count(foregrounds, run.attributes.foregroundColor, run.length);
    }
    const QColor foreground = dominant(foregrounds, Palette::primaryContent().resolved(), text.length());
    const QColor fallback = isLight(foreground) ? QColor(30, 30, 30) : QColor(Qt::white);
    return dominant(backgrounds, fallback, text.length());
}

} // namespace TolvanUI
