/*
 * Picks the reader for bytes of unknown format by trying them in a fixed order: flattened RTFD is
 * refused, then RTF is read, then HTML.
 */
#include <Platform/DocumentReader.h>

#include <Platform/HtmlReader.h>
#include <Platform/RtfReader.h>
#include <Platform/TextError.h>

#include <QStringDecoder>

namespace Platform {

namespace {

bool looksLikeHtml(QByteArrayView bytes)
{
    // Only the start is needed; decoding it finds a byte order mark too.
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), 1024));
    QStringDecoder decoder = QStringDecoder::decoderForHtml(head);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = QString(decoder.decode(head)).trimmed();
    return text.size() >= 2 && text[0] == u'<' && (text[1].isLetter() || text[1] == u'!');
}

} // namespace

Result<AttributedString> readDocument(QByteArrayView bytes)
{
    if (isFlattenedRtfd(bytes))
        return Error { TextError::RtfdNotSupported, "RTFD is not supported" };
    const Result<AttributedString> rtf = readRtf(bytes);
    // Only a missing RTF signature passes the bytes on to the HTML check; a document that fails
    // for another reason keeps its own error.
    if (rtf || !hasCode(rtf.error(), TextError::NotRtf))
        return rtf;
    if (looksLikeHtml(bytes))
        return readHtml(bytes);
    return Error { TextError::UnknownDocument, "Neither RTF nor HTML" };
}

} // namespace Platform
