#include <Platform/TextFormat.h>

#include <charconv>
#include <optional>

namespace Platform {

namespace {

// Positions past this are not argument numbers but text that happens to look
// like one ("%100000$@"); keeping them literal also keeps the parse cheap.
constexpr std::size_t kMaxPositionDigits = 3;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isVariableNameCharacter(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

class Formatter {
public:
    Formatter(std::string_view format, std::span<const FormatArgument> arguments, const PluralContext* plurals)
        : m_format(format)
        , m_arguments(arguments)
        , m_plurals(plurals)
    {
    }

    std::string run()
    {
        std::string output;
        output.reserve(m_format.size());
        std::size_t index = 0;
        while (index < m_format.size()) {
            const auto percent = m_format.find('%', index);
            if (percent == std::string_view::npos) {
                output.append(m_format.substr(index));
                break;
            }
            output.append(m_format.substr(index, percent - index));
            const auto end = directive(percent + 1, output);
            if (end) {
                index = *end;
            } else {
                // Not a directive we know: the "%" is text, and so is what follows.
                output.push_back('%');
                index = percent + 1;
            }
        }
        return output;
    }

private:
    // Renders the directive that starts after a "%" at `start`; answers the
    // index just past it, or nothing when it is not a directive.
    std::optional<std::size_t> directive(std::size_t start, std::string& output)
    {
        std::size_t at = start;
        if (at < m_format.size() && m_format[at] == '%') {
            output.push_back('%');
            return at + 1;
        }

        std::optional<std::size_t> position;
        std::size_t digits = at;
        while (digits < m_format.size() && isDigit(m_format[digits]) && digits - at < kMaxPositionDigits + 1)
            ++digits;
        if (digits > at && digits - at <= kMaxPositionDigits && digits < m_format.size() && m_format[digits] == '$') {
            std::size_t number = 0;
            std::from_chars(m_format.data() + at, m_format.data() + digits, number);
            if (number == 0)
                return std::nullopt;
            position = number - 1;
            at = digits + 1;
        }
        if (at >= m_format.size())
            return std::nullopt;

        if (m_format[at] == '@') {
            if (const auto* argument = take(position))
                output.append(argument->description());
            return at + 1;
        }
        if (m_format[at] == '#')
            return pluralVariable(at + 1, position, output);

        at = skipLengthModifier(at);
        if (at < m_format.size() && (m_format[at] == 'd' || m_format[at] == 'i' || m_format[at] == 'u')) {
            if (const auto* argument = take(position))
                output.append(argument->description());
            return at + 1;
        }
        return std::nullopt;
    }

    std::size_t skipLengthModifier(std::size_t at) const
    {
        if (m_format.substr(at, 2) == "ll")
            return at + 2;
        if (at < m_format.size()) {
            switch (m_format[at]) {
            case 'l':
            case 'q':
            case 'z':
            case 'j':
            case 't':
                return at + 1;
            default:
                break;
            }
        }
        return at;
    }

    // "%#@name@": `at` is just past the "#".
    std::optional<std::size_t> pluralVariable(std::size_t at, std::optional<std::size_t> position, std::string& output)
    {
        if (!m_plurals || at >= m_format.size() || m_format[at] != '@')
            return std::nullopt;
        const auto nameStart = at + 1;
        auto nameEnd = nameStart;
        while (nameEnd < m_format.size() && isVariableNameCharacter(m_format[nameEnd]))
            ++nameEnd;
        if (nameEnd == nameStart || nameEnd >= m_format.size() || m_format[nameEnd] != '@')
            return std::nullopt;
        const auto variable = m_plurals->variables.find(m_format.substr(nameStart, nameEnd - nameStart));
        if (variable == m_plurals->variables.end())
            return std::nullopt;

        if (const auto* argument = take(position))
            output.append(pluralForm(variable->second, *argument));
        return nameEnd + 1;
    }

    std::string pluralForm(const PluralForms& forms, const FormatArgument& argument) const
    {
        std::string category = "other";
        if (const auto count = countOf(argument))
            category = m_plurals->rules.select(*count);
        auto form = forms.find(category);
        if (form == forms.end())
            form = forms.find("other");
        if (form == forms.end())
            return {};
        // The form is formatted with the count alone and without plural
        // variables, so a form cannot refer to itself.
        return Formatter(form->second, std::span(&argument, 1), nullptr).run();
    }

    static std::optional<std::int64_t> countOf(const FormatArgument& argument)
    {
        if (const auto number = argument.integer())
            return number;
        const std::string text = argument.description();
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return number;
    }

    const FormatArgument* take(std::optional<std::size_t> position)
    {
        const std::size_t index = position ? *position : m_next++;
        return index < m_arguments.size() ? &m_arguments[index] : nullptr;
    }

    std::string_view m_format;
    std::span<const FormatArgument> m_arguments;
    const PluralContext* m_plurals;
    std::size_t m_next { 0 };
};

} // namespace

std::string formatText(std::string_view format, std::span<const FormatArgument> arguments)
{
    return Formatter(format, arguments, nullptr).run();
}

std::string formatText(std::string_view format, std::span<const FormatArgument> arguments, const PluralContext& plurals)
{
    return Formatter(format, arguments, &plurals).run();
}

} // namespace Platform
