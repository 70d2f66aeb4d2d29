#include <TolvanCore/ColorPacking.h>

namespace TolvanCore {

namespace {

// QColor keeps 16 bits per component: c / 65535 × 255 truncated is c / 257
// truncated, exactly, with no floating-point step that could land a byte
// value at b − ε and truncate it to b − 1.
std::uint64_t componentByte(quint16 component) { return component / 257u; }

} // namespace

std::uint64_t argbValue(const QColor& color)
{
    if (!color.isValid())
        return 0;
    const QRgba64 rgba = color.toRgb().rgba64();
    return componentByte(rgba.alpha()) << 24 | componentByte(rgba.red()) << 16 | componentByte(rgba.green()) << 8
        | componentByte(rgba.blue());
}

QColor colorFromArgbValue(std::uint64_t value)
{
    const int red = static_cast<int>((value >> 16) & 0xff);
    const int green = static_cast<int>((value >> 8) & 0xff);
    const int blue = static_cast<int>(value & 0xff);
    const int alpha = (value >> 24) == 0 ? 255 : static_cast<int>((value >> 24) & 0xff);
    return QColor(red, green, blue, alpha);
}

} // namespace TolvanCore
