#pragma once

#include <string>
#include <string_view>

namespace TolvanDI {

namespace detail {
std::string typeNameFromSignature(std::string_view signature);
}

// The unqualified name of T as written in code, without namespaces:
// "LogLevel" for TolvanLogging::LogLevel, "Box<int>" for a template. Fatal
// messages name value types this way, so they read the same whichever
// namespace a package uses.
template<typename T>
const std::string& typeName()
{
    static const std::string name = detail::typeNameFromSignature(__PRETTY_FUNCTION__);
    return name;
}

} // namespace TolvanDI
