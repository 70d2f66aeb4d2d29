// Feeds arbitrary bytes to the RTF reader. Beyond not crashing, whatever the
// reader accepts must survive the writer: reading back what was written gives
// the same text, less exactly what the writer documents that RTF cannot hold
// (spelled out again here, independently of the writer), and a second round
// changes nothing.

#include <Platform/RtfReader.h>
#include <Platform/RtfWriter.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace Platform;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "RtfFuzzer: %s\n", what);
    std::abort();
}

// Line ends become paragraph ends; other control characters go.
QString representableText(const QString& text)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue;
        if (c == u'\r' || c == u'\u2029')
            result.append(u'\n');
        else if (c >= 0x20 || c == u'\n' || c == u'\t')
            result.append(QChar(c));
    }
    return result;
}

TextAttributes representableAttributes(TextAttributes attributes)
{
    attributes.fontFamily = representableText(attributes.fontFamily).remove(u';').trimmed();
    if (attributes.fontSize) {
        const double halfPoints = std::round(*attributes.fontSize * 2);
        if (halfPoints >= 1 && halfPoints <= 32767)
            attributes.fontSize = halfPoints / 2;
        else
            attributes.fontSize.reset();
    }
    for (std::optional<QColor>* color : { &attributes.foregroundColor, &attributes.backgroundColor }) {
        if (*color)
            (*color)->setAlpha(255);
    }
    attributes.link = representableText(attributes.link);
    return attributes;
}

AttributedString representable(const AttributedString& text)
{
    AttributedString result;
    qsizetype position = 0;
    for (const AttributeRun& run : text.runs()) {
        result.append(representableText(text.string().mid(position, run.length)), representableAttributes(run.attributes));
        position += run.length;
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Result<AttributedString> read = readRtf(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!read)
        return 0;

    const Result<AttributedString> once = readRtf(writeRtf(read.value()));
    if (!once)
        fail("written RTF does not read");
    if (once.value() != representable(read.value()))
        fail("written RTF reads back as a different text");
    const Result<AttributedString> twice = readRtf(writeRtf(once.value()));
    if (!twice || twice.value() != once.value())
        fail("a second round changes the text");

    const AttributedString cut = read->substring(static_cast<qsizetype>(size % 7), 500);
    if (cut.length() > 500 || cut.length() > read->length())
        fail("substring longer than asked");
    return 0;
}
