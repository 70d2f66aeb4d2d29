// libFuzzer target for the keyed-archive decoder: arbitrary bytes are read as
// a generic archive. Besides memory errors (the sanitizers), it stops on an
// archive that decodes but does not survive encoding and decoding again
// unchanged.

#include <Platform/Archiving.h>
#include <Platform/KeyedArchiver.h>
#include <Platform/KeyedUnarchiver.h>

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "archive fuzzer: %s\n", what);
    std::abort();
}

QByteArray encoded(const Platform::ArchiveMap& values)
{
    Platform::KeyedArchiver archiver;
    for (const auto& [key, value] : values)
        archiver.encode(key, value);
    auto data = archiver.encodedData();
    if (!data)
        fail("decoded values do not encode");
    return *data;
}

void checkGenericArchive(const QByteArray& bytes)
{
    auto unarchiver = Platform::KeyedUnarchiver::fromData(bytes);
    if (!unarchiver)
        return;
    // Decoding accepts keys in any order and encoding writes them sorted, so
    // compare from the first re-encoding on (bytes, so NaN compares too).
    const QByteArray first = encoded(unarchiver->values());
    auto again = Platform::KeyedUnarchiver::fromData(first);
    if (!again)
        fail("re-encoded archive does not decode");
    if (encoded(again->values()) != first)
        fail("re-encoded archive changes on a second round");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // No copy: reads past the end land outside the fuzzer's own buffer.
    const auto bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    checkGenericArchive(bytes);
    return 0;
}
