#include <TolvanCore/PasteboardItem.h>

#include "PasteboardTypeIdentifiers.h"

#include <Platform/DocumentReader.h>
#include <Platform/HtmlReader.h>
#include <Platform/ImageCodec.h>
#include <Platform/RtfReader.h>

namespace TolvanCore {

namespace {

// A URL only when the whole text is one: strict parsing, so a text with a
// space or a stray "%" is no URL rather than a repaired one.
std::optional<QUrl> urlFromText(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Besides letters, digits and "-._~", what a URL query or fragment may hold
// as it is, and "#".
constexpr char kUnencodedInLinks[] = "!#$&'()*+,/:;=?@";

// A letter, then letters, digits, "+", "-" or ".", then ":".
bool startsWithScheme(const QByteArray& bytes)
{
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (bytes.isEmpty() || !isLetter(bytes.front()))
        return false;
    for (qsizetype at = 1; at < bytes.size(); ++at) {
        const char c = bytes.at(at);
        if (c == ':')
            return true;
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// Reading RTFD needs a reader of file wrappers that this platform does not
// have; it always fails, so the next reader decides.
std::optional<Platform::AttributedString> readRtfd(const QByteArray&)
{
    return std::nullopt;
}

std::optional<Platform::AttributedString> readRtf(const QByteArray& bytes)
{
    auto text = Platform::readRtf(bytes);
    if (!text)
        return std::nullopt;
    return std::move(text).value();
}

// Its error says nothing the caller acts on: the next type is tried.
std::optional<Platform::AttributedString> readAnyDocument(const QByteArray& bytes)
{
    auto text = Platform::readDocument(bytes);
    if (!text)
        return std::nullopt;
    return std::move(text).value();
}

} // namespace

std::optional<QByteArray> PasteboardItem::plainTextBytes() const
{
    for (const auto& type : { TypeIdentifier::plainText(), TypeIdentifier::utf8PlainText(), TypeIdentifier::text(),
             TypeIdentifier::url() }) {
        if (auto bytes = data(type); bytes && bytes->isValidUtf8())
            return bytes;
    }
    return std::nullopt;
}

std::optional<QString> PasteboardItem::string() const
{
    if (auto bytes = plainTextBytes())
        return QString::fromUtf8(*bytes);
    return std::nullopt;
}

bool PasteboardItem::hasRtf() const
{
    for (const auto& type : { TypeIdentifier::flatRtfd(), TypeIdentifier::rtfd(), TypeIdentifier::rtf() }) {
        if (m_dataByType.contains(type))
            return true;
    }
    return false;
}

bool PasteboardItem::hasRichText() const { return hasRtf() || m_dataByType.contains(TypeIdentifier::html()); }

std::optional<Platform::AttributedString> PasteboardItem::attributedString() const
{
    for (const auto& type : { TypeIdentifier::flatRtfd(), TypeIdentifier::rtfd(), TypeIdentifier::rtf() }) {
        auto bytes = data(type);
        if (!bytes)
            continue;
        for (auto reader : { readRtfd, readRtf, readAnyDocument }) {
            if (auto text = reader(*bytes))
                return text;
        }
    }
    // Browsers, GTK and Qt programs copy their formatting as HTML and rarely
    // as RTF. The reader fetches nothing the markup names, so a copied page
    // makes us load no image, style sheet or file.
    if (auto html = data(TypeIdentifier::html())) {
        if (auto text = Platform::readHtml(*html))
            return std::move(text).value();
    }
    if (auto text = string())
        return Platform::AttributedString(*text);
    return std::nullopt;
}

std::optional<QString> PasteboardItem::plainTextOrRichText() const
{
    if (auto text = string())
        return text;
    if (!hasRichText())
        return std::nullopt;
    if (auto text = attributedString())
        return text->string();
    return std::nullopt;
}

std::optional<QImage> PasteboardItem::image() const
{
    for (const auto& type : { TypeIdentifier::png(), TypeIdentifier::jpeg(), TypeIdentifier::tiff(),
             TypeIdentifier::icns() }) {
        auto bytes = data(type);
        if (!bytes)
            continue;
        if (auto image = Platform::decodeImage(*bytes))
            return std::move(image).value();
    }
    return std::nullopt;
}

std::optional<QUrl> PasteboardItem::url() const
{
    if (auto address = string(TypeIdentifier::url())) {
        if (auto url = urlFromText(*address))
            return url;
    }
    // Without a scheme at its start no text makes a URL with one; checked
    // on the bytes, since percent-encoding leaves a scheme's characters and
    // its ":" as they are, and a large text is then never converted.
    const std::optional<QByteArray> bytes = plainTextBytes();
    if (!bytes || !startsWithScheme(*bytes))
        return std::nullopt;
    auto text = string();
    // Percent-encoding has no UTF-8 form for a lone surrogate.
    if (!text || !text->isValidUtf16())
        return std::nullopt;
    auto encoded = QString::fromLatin1(QUrl::toPercentEncoding(*text, QByteArray(kUnencodedInLinks)));
    auto url = urlFromText(encoded);
    if (!url || url->scheme().isEmpty() || url->host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QUrl> PasteboardItem::fileURL() const
{
    auto text = string(TypeIdentifier::fileUrl());
    if (!text)
        return std::nullopt;
    return urlFromText(*text);
}

std::optional<QString> PasteboardItem::urlName() const
{
    return string(TypeIdentifier::urlName());
}

} // namespace TolvanCore
