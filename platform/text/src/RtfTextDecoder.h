#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <map>
#include <memory>

namespace Platform {

inline constexpr int kWesternCodePage = 1252;

// The code page that an RTF \fcharsetN names, or 0 when the charset leaves it
// to the document (\ansicpg).
int codePageForRtfCharset(int charset);

// Turns the bytes of RTF text (literal or \'hh) into UTF-16 for a Windows code
// page. Windows-1252 is built in, so it works whatever converters Qt has; other
// code pages go through QStringDecoder and fall back to Windows-1252 when Qt
// has no converter for them. One instance per read: it caches converters.
class RtfTextDecoder {
public:
    QString decode(QByteArrayView bytes, int codePage);

private:
    QStringDecoder* decoderFor(int codePage);

    std::map<int, std::unique_ptr<QStringDecoder>> m_decoders;
};

} // namespace Platform
