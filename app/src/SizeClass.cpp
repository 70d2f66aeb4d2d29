/*
 * Sorts a height into one of four size classes and gives each class a lower-case name.
 */
#include <TolvanApp/SizeClass.h>

namespace Tolvan {

SizeClass sizeClass(double height)
{
    // Tested from the highest bound down, each bound belonging to the larger class: 280 is Large,
    // 279.5 Regular, 199 Compact.
    if (height >= 280)
        return SizeClass::Large;
    if (height >= 240)
        return SizeClass::Regular;
    if (height >= 200)
        return SizeClass::Small;
    return SizeClass::Compact;
}

QString description(SizeClass sizeClass)
{
    switch (sizeClass) {
    case SizeClass::Large:
        return QStringLiteral("large");
    case SizeClass::Regular:
        return QStringLiteral("regular");
    case SizeClass::Small:
        return QStringLiteral("small");
    case SizeClass::Compact:
        return QStringLiteral("compact");
    }
    return {};
}

} // namespace Tolvan
