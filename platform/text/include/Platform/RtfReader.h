#pragma once

#include <Platform/AttributedString.h>
#include <Platform/Result.h>

#include <QByteArrayView>

namespace Platform {

// Bounds on outside input: an RTF document past this size is refused whole,
// and so is one that nests groups deeper than this (skipped destinations such
// as pictures may nest deeper; they are only counted).
inline constexpr qsizetype kMaxRtfBytes = 64 * 1024 * 1024;
inline constexpr int kMaxRtfGroupDepth = 64;
// Each run of differently formatted text costs about a hundred bytes, so a
// document that changes formatting every few bytes is refused past this many
// runs rather than let it take gigabytes.
inline constexpr qsizetype kMaxRtfRuns = 1000000;

// Reads the subset of RTF that clipboard text uses: character formatting
// (bold, italic, underline, strikethrough, font family and size, text and
// background colour from the colour table), links from HYPERLINK fields,
// paragraphs, line breaks and tabs, \uN with its \ucN fallback skipping, and
// \'hh bytes in the document's or the font's code page. Pictures, objects,
// style sheets, document information and every ignorable destination (\*) are
// skipped, \bin data included.
//
// A paragraph end (\par) is "\n", a line break (\line) U+2028.
//
// Truncated input is read as far as it goes: groups still open at the end of
// the bytes are closed there, since clipboard producers that cut a document
// short have still given us its text. Bytes after the document's closing
// brace are ignored.
//
// Fails with TextError::NotRtf when the bytes (after leading white space) do
// not start with "{\rtf", TextError::RtfdNotSupported for flattened RTFD,
// TextError::InputTooLarge past kMaxRtfBytes or kMaxRtfRuns and
// TextError::NestingTooDeep past kMaxRtfGroupDepth. Pure function: any thread.
[[nodiscard]] Result<AttributedString> readRtf(QByteArrayView rtf);

// True for the flattened RTFD form (a serialized bundle starting with "rtfd").
bool isFlattenedRtfd(QByteArrayView bytes);

} // namespace Platform
