// Feeds arbitrary bytes to the HTML reader, as another program's clipboard
// may offer them. The nesting check before Qt's importer is there so that no
// markup makes the import slow: besides memory errors, it stops on a read
// that takes longer than any input of a fuzzer's size should, and on text
// that still holds the placeholder of an image or other object.

#include <Platform/HtmlReader.h>

#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace Platform;

// Inputs stay within a few kilobytes, which the importer reads in
// milliseconds at the deepest nesting the check lets through; a second is
// quadratic work the check missed, with room for a loaded machine.
constexpr qint64 kSlowReadMilliseconds = 1000;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "HtmlReaderFuzzer: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's complaints about broken markup are what the input asks for.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Never deleted: libFuzzer leaves through exit(), after Qt's own statics
    // that the application's destructor would still use are gone.
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView html(reinterpret_cast<const char*>(data), qsizetype(size));
    QElapsedTimer timer;
    timer.start();
    const Result<AttributedString> read = readHtml(html);
    if (timer.elapsed() > kSlowReadMilliseconds)
        fail("reading took longer than the nesting check allows");
    if (read && read->string().contains(QChar::ObjectReplacementCharacter))
        fail("an object's placeholder was left in the text");
    return 0;
}
