#pragma once

#include <QColor>

#include <cstdint>

namespace TolvanCore {

// Every colour the store keeps is one packed unsigned integer: alpha in bits
// 24 to 31, red 16 to 23, green 8 to 15, blue 0 to 7, bits 32 to 63 zero.

// The colour in RGB, each component times 255 truncated toward zero (0.5
// gives 127). An invalid colour packs as 0.
std::uint64_t argbValue(const QColor& color);

// The colour of a packed value. When no bit above bit 23 is set the value is
// plain RGB and the colour is opaque; otherwise alpha is bits 24 to 31 (so a
// value with a high bit set but an alpha byte of 0 is transparent).
QColor colorFromArgbValue(std::uint64_t value);

} // namespace TolvanCore
