/*
 * Decodes stretches of RTF bytes into UTF-16, given a code page number that can come from an RTF
 * charset number. Windows-1252 goes through the local table, and other pages go through Qt
 * converters that are created on first use and kept by number. A page for which Qt has no
 * converter is remembered as such and decoded as Windows-1252.
 */
#include "RtfTextDecoder.h"

#include <array>

namespace Platform {

namespace {

// Windows-1252 where it differs from Latin-1: 0x80 to 0x9F. Its five unused
// bytes become the replacement character.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

QString decodeWindows1252(QByteArrayView bytes)
{
    QString result;
    result.reserve(bytes.size());
    for (const char c : bytes) {
        // Plain char may be signed, so without the cast a byte such as 0x93 could be negative and
        // miss the range test. As 0x93 it picks entry 19 of the table, U+201C.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xA0)
            result.append(QChar(kWindows1252High[byte - 0x80]));
        else
            result.append(QChar(byte));
    }
    return result;
}

// Names the encoding for Qt's converter lookup. Numbers without a case of their own get the
// "windows-" form, so 1251 gives "windows-1251" and 0 gives "windows-0"; whether such a converter
// exists is settled in decoderFor.
QByteArray converterName(int codePage)
{
    switch (codePage) {
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 950:
        return "Big5";
    case 10000:
        return "macintosh";
    case 20127:
        return "US-ASCII";
    case 28591:
        return "ISO-8859-1";
    case 65001:
        return "UTF-8";
    case 437:
    case 850:
    case 852:
    case 855:
    case 857:
    case 860:
    case 861:
    case 862:
    case 863:
    case 865:
    case 866:
    case 869:
        return "IBM" + QByteArray::number(codePage);
    default:
        return "windows-" + QByteArray::number(codePage);
    }
}

} // namespace

int codePageForRtfCharset(int charset)
{
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    default:
        return 0;
    }
}

QString RtfTextDecoder::decode(QByteArrayView bytes, int codePage)
{
    if (bytes.isEmpty())
        return {};
    if (codePage != kWesternCodePage) {
        if (QStringDecoder* decoder = decoderFor(codePage))
            return decoder->decode(bytes);
    }
    return decodeWindows1252(bytes);
}

QStringDecoder* RtfTextDecoder::decoderFor(int codePage)
{
    auto found = m_decoders.find(codePage);
    if (found == m_decoders.end()) {
        // Stateless: each stretch of bytes is complete, so a lead byte cut
        // off at its end becomes a replacement character instead of waiting
        // for a trail byte that belongs to other text.
        auto decoder = std::make_unique<QStringDecoder>(converterName(codePage).constData(), QStringConverter::Flag::Stateless);
        // A null entry is stored for a page without a converter, so the lookup by name runs once
        // per page and decode sees null each time. The map keeps ownership of the decoder it hands
        // out.
        if (!decoder->isValid())
            decoder.reset();
        found = m_decoders.emplace(codePage, std::move(decoder)).first;
    }
    return found->second.get();
}

} // namespace Platform
