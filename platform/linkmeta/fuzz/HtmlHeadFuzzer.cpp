// Feeds a fetched page's first bytes to the head reader, with the
// Content-Type header the server sent when the input starts with one
// ("Content-Type: text/html; charset=...", up to the first newline). Besides
// memory errors, it stops on a title that is empty or past its length limit,
// and on a page whose download would stop early or not depending on how it
// was split into reads: the download asks after each read whether the bytes
// now reach the end of the head, and a marker split between two reads must
// still be found.

#include "HtmlHead.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

using namespace Platform;

constexpr QByteArrayView kHeaderName = "content-type:";

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "HtmlHeadFuzzer: %s\n", what);
    std::abort();
}

void checkTitle(const std::optional<QString>& title)
{
    if (!title)
        return;
    if (title->isEmpty())
        fail("an empty title was taken");
    if (title->size() > kMaxTitleLength)
        fail("a title past its length limit");
}

// Whether a download whose reads are `chunk` bytes each stops before the
// page ends, asking after each read as BoundedDownload does.
bool stopsWhenReadInChunks(const QByteArray& page, qsizetype chunk)
{
    for (qsizetype before = 0; before < page.size(); before += chunk) {
        const qsizetype after = std::min(page.size(), before + chunk);
        // No copy: a read past the bytes so far lands outside the buffer.
        if (reachesHeadEnd(QByteArray::fromRawData(page.constData(), after), before))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray contentType;
    QByteArray page = bytes;
    if (bytes.size() >= kHeaderName.size()
        && QByteArrayView(bytes).first(kHeaderName.size()).compare(kHeaderName, Qt::CaseInsensitive) == 0) {
        const qsizetype newline = bytes.indexOf('\n');
        contentType = bytes.mid(kHeaderName.size(), newline < 0 ? -1 : newline - kHeaderName.size());
        page = newline < 0 ? QByteArray() : bytes.mid(newline + 1);
    }

    const HtmlHead head = parseHtmlHead(page, contentType);
    checkTitle(head.title);
    checkTitle(head.openGraphTitle);

    const bool stopsWhole = reachesHeadEnd(page, 0);
    // Reads of one byte split every marker; a few other sizes split them
    // at each of their positions.
    for (const qsizetype chunk : { qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(5), qsizetype(7) }) {
        if (stopsWhenReadInChunks(page, chunk) != stopsWhole)
            fail("the download stops differently when the page arrives in other reads");
    }
    return 0;
}
