#include <TolvanDI/TypeName.h>

#include <cctype>

namespace TolvanDI::detail {

namespace {

// The argument part of GCC's "... [with T = ns::Name; ...]", which may itself
// hold brackets, commas and semicolons inside template arguments.
std::string_view templateArgument(std::string_view signature)
{
    constexpr std::string_view marker = "[with T = ";
    const auto start = signature.find(marker);
    if (start == std::string_view::npos)
        return signature;
    const auto begin = start + marker.size();
    int depth = 0;
    for (auto i = begin; i < signature.size(); ++i) {
        const char c = signature[i];
        if (c == '<' || c == '(' || c == '[')
            ++depth;
        else if ((c == '>' || c == ')' || c == ']') && depth > 0)
            --depth;
        else if ((c == ';' || c == ']') && depth == 0)
            return signature.substr(begin, i - begin);
    }
    return signature.substr(begin);
}

bool isQualifierCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '{' || c == '}';
}

// Removes the scope just written before a "::": a namespace ("std",
// "{anonymous}") or an enclosing class, template arguments included
// ("Outer<int>").
void dropTrailingQualifier(std::string& name)
{
    if (!name.empty() && name.back() == '>') {
        int depth = 0;
        while (!name.empty()) {
            const char c = name.back();
            name.pop_back();
            if (c == '>')
                ++depth;
            else if (c == '<' && --depth == 0)
                break;
        }
    }
    while (!name.empty() && isQualifierCharacter(name.back()))
        name.pop_back();
}

} // namespace

std::string typeNameFromSignature(std::string_view signature)
{
    const auto qualified = templateArgument(signature);
    std::string name;
    name.reserve(qualified.size());
    for (std::size_t i = 0; i < qualified.size(); ++i) {
        if (qualified.compare(i, 2, "::") == 0) {
            dropTrailingQualifier(name);
            ++i;
            continue;
        }
        name += qualified[i];
    }
    return name;
}

} // namespace TolvanDI::detail
