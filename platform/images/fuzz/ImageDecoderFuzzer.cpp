// Feeds arbitrary bytes to the image decoder, as the clipboard, a file or a
// web page may hand them over, with limits small enough for a few hundred
// bytes of header to claim more: the size and scan-count checks run before
// Qt's decoders get the bytes. Besides memory errors (and allocations past
// libFuzzer's limit, which the checks exist to prevent), it stops on an
// image that decodes beyond the limits it was decoded under.

#include <Platform/ImageCodec.h>

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace Platform;

// A megapixel: enough for every seed, small enough that the fuzzer runs
// many inputs a second even when each claims the largest image let through.
constexpr ImageDecodingLimits kLimits { 2048, std::int64_t { 4 } * 1024 * 1024 };

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "ImageDecoderFuzzer: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Decoders complain of every damaged stream; that is what the input asks for.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Decoding runs as in the program, under an application object. Never
    // deleted: libFuzzer leaves through exit(), after Qt's own statics that
    // its destructor would use are gone.
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // No copy: reads past the end land outside the fuzzer's own buffer.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const Result<QImage> image = decodeImage(bytes, kLimits);
    if (!image)
        return 0;
    if (!kLimits.admits(image->width(), image->height()))
        fail("an image beyond the limits was decoded");
    if (image->devicePixelRatio() != 1.0)
        fail("a decoded image with a device pixel ratio other than 1");
    return 0;
}
