// Feeds arbitrary text to the defaults file's reader, as a user or another
// program may leave it on disk. Besides memory errors and a stack exhausted
// by nesting, it stops on kept values that the next write would lose: what
// is read is what the store writes back, and that must read back whole and
// unchanged (compared as written text, so NaN compares too).

#include "DefaultsJson.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace Platform;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "DefaultsJsonFuzzer: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Result<DefaultsJson::Document> read = DefaultsJson::decodeDocument(text);
    if (!read)
        return 0;

    const std::string written = DefaultsJson::encodeDocument(read->values);
    const Result<DefaultsJson::Document> again = DefaultsJson::decodeDocument(written);
    if (!again)
        fail("the written document does not read");
    if (!again->dropped.empty())
        fail("the written document drops a key");
    if (again->values.size() != read->values.size())
        fail("the written document has other keys");
    if (DefaultsJson::encodeDocument(again->values) != written)
        fail("the written document reads back as other values");
    return 0;
}
