#pragma once

#include <Platform/AttributedString.h>

#include <QTextCharFormat>

namespace Platform {

// The character format of a run's attributes that every Qt rendition of our
// text shares (weight, slant, lines, family, size, colours, link); callers
// add what only they carry.
QTextCharFormat textCharFormat(const TextAttributes& attributes);

} // namespace Platform
