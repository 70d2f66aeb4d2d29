// Turns the string table (Localizable.json) into the Localized tree: a header
// that callers include, its definitions, and a catalogue of every row that
// the tests compare with the table. Runs at build time; any doubt about the
// table stops the build with a message naming the key, because a wrong row
// would otherwise surface only as a wrong text on some screen.
//
//   tolvan-localization-codegen <table.json> <output directory>

#include "KeyNaming.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace TolvanLocalizationCodegen {

namespace {

using Json = nlohmann::ordered_json;

enum class Kind { Constant, OneArgument, Counted };

struct Row {
    std::string key;
    std::string englishDefault;
    Kind kind { Kind::Constant };
    KeyPath path;
};

[[noreturn]] void fail(const std::string& key, const std::string& message)
{
    throw std::runtime_error("\"" + key + "\": " + message);
}

bool isVariableName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Defaults pass through the formatter like translations do, so a default may
// hold no directive but the one "%@" that makes it a function.
Kind textKind(const std::string& key, const std::string& text)
{
    int arguments = 0;
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
        if (text.compare(at, 2, "%@") != 0)
            fail(key, "a default may hold no \"%\" other than one \"%@\"");
        ++arguments;
    }
    if (arguments > 1)
        fail(key, "a default takes at most one argument");
    return arguments == 1 ? Kind::OneArgument : Kind::Constant;
}

Row makeRow(const std::string& key, const Json& value)
{
    const auto path = keyPath(key);
    if (!path)
        fail(key, "not a dotted path of names");
    Row row { key, {}, Kind::Constant, *path };
    if (value.is_string()) {
        row.englishDefault = value.get<std::string>();
        row.kind = textKind(key, row.englishDefault);
        return row;
    }
    if (value.is_object() && value.size() == 1 && value.contains("plural") && value["plural"].is_string()) {
        const auto format = value["plural"].get<std::string>();
        if (format.size() < 4 || format.compare(0, 3, "%#@") != 0 || format.back() != '@'
            || !isVariableName(std::string_view(format).substr(3, format.size() - 4)))
            fail(key, "a plural format is one variable, \"%#@name@\"");
        // Counted texts have no usable English text of their own; the
        // plural-rule table of every language, English included, carries them.
        row.englishDefault = "Plural format key: \"" + format + "\"";
        row.kind = Kind::Counted;
        return row;
    }
    fail(key, "expected a text or {\"plural\": \"%#@name@\"}");
}

std::vector<Row> readTable(const std::filesystem::path& file)
{
    std::ifstream input(file, std::ios::binary);
    if (!input)
        throw std::runtime_error("cannot read " + file.string());

    // The JSON parser keeps the last of two equal keys; a row lost that way
    // would go unnoticed, so duplicates are caught while parsing.
    std::set<std::string> seen;
    std::string duplicate;
    const auto table = Json::parse(input, [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 1 && event == Json::parse_event_t::key && !seen.insert(parsed.get<std::string>()).second)
            duplicate = parsed.get<std::string>();
        return true;
    });
    if (!duplicate.empty())
        fail(duplicate, "appears twice");
    if (!table.is_object())
        throw std::runtime_error(file.string() + ": expected an object of key → text");

    std::vector<Row> rows;
    std::map<std::string, std::string> members;
    for (const auto& [key, value] : table.items()) {
        rows.push_back(makeRow(key, value));
        std::string qualified;
        for (const auto& name : rows.back().path.namespaces)
            qualified += name + "::";
        qualified += rows.back().path.member;
        if (const auto [existing, inserted] = members.emplace(qualified, key); !inserted)
            fail(key, "has the same member as \"" + existing->second + "\": " + qualified);
    }
    return rows;
}

// Every byte outside printable ASCII as a three-digit octal escape: unlike
// "\x", an octal escape never swallows the letters that follow it.
std::string literal(std::string_view text)
{
    std::string result = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            result.push_back('\\');
            result.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c >= 0x7f) {
            result.push_back('\\');
            result.push_back(static_cast<char>('0' + ((c >> 6) & 7)));
            result.push_back(static_cast<char>('0' + ((c >> 3) & 7)));
            result.push_back(static_cast<char>('0' + (c & 7)));
        } else {
            result.push_back(static_cast<char>(c));
        }
    }
    result.push_back('"');
    return result;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string result;
    for (const auto& name : names)
        result += (result.empty() ? "" : "::") + name;
    return result;
}

std::string qualifiedMember(const Row& row)
{
    const auto space = joined(row.path.namespaces);
    return "Localized::" + (space.empty() ? "" : space + "::") + row.path.member;
}

// Rows grouped by namespace, namespaces in a stable order, the root first.
std::map<std::string, std::vector<const Row*>> byNamespace(const std::vector<Row>& rows)
{
    std::map<std::string, std::vector<const Row*>> groups;
    for (const auto& row : rows)
        groups[joined(row.path.namespaces)].push_back(&row);
    return groups;
}

// Every namespace of the tree, including those that only hold namespaces.
std::set<std::string> allNamespaces(const std::vector<Row>& rows)
{
    std::set<std::string> names;
    for (const auto& row : rows) {
        std::vector<std::string> prefix;
        for (const auto& name : row.path.namespaces) {
            prefix.push_back(name);
            names.insert(joined(prefix));
        }
    }
    return names;
}

void declare(std::ostream& out, const Row& row)
{
    out << "// " << literal(row.key) << "\n";
    switch (row.kind) {
    case Kind::Constant:
        out << "const QString& " << row.path.member << "();\n";
        break;
    case Kind::OneArgument:
        out << "QString " << row.path.member << "(const Platform::FormatArgument& argument);\n";
        break;
    case Kind::Counted:
        out << "QString " << row.path.member << "(std::int64_t count);\n";
        break;
    }
}

void define(std::ostream& out, const Row& row)
{
    const auto key = literal(row.key);
    const auto english = literal(row.englishDefault);
    switch (row.kind) {
    case Kind::Constant:
        out << "const QString& " << row.path.member << "()\n{\n"
            << "    static const QString text = TolvanLocalization::localizedString(kTable, " << key << ", {}, "
            << english << ");\n"
            << "    return text;\n}\n\n";
        break;
    case Kind::OneArgument:
        out << "QString " << row.path.member << "(const Platform::FormatArgument& argument)\n{\n"
            << "    return TolvanLocalization::localizedString(kTable, " << key << ", std::span(&argument, 1), "
            << english << ");\n}\n\n";
        break;
    case Kind::Counted:
        out << "QString " << row.path.member << "(std::int64_t count)\n{\n"
            << "    const Platform::FormatArgument argument(count);\n"
            << "    return TolvanLocalization::localizedString(kTable, " << key << ", std::span(&argument, 1), "
            << english << ");\n}\n\n";
        break;
    }
}

const char* kBanner = "// Generated by tolvan-localization-codegen from the string table. Do not edit.\n\n";

std::string header(const std::vector<Row>& rows)
{
    std::ostringstream out;
    out << kBanner << "#pragma once\n\n"
        << "#include <Platform/FormatArgument.h>\n\n#include <QString>\n\n#include <cstdint>\n\n"
        << "// Every user-visible text, one member per key of the string table, in the\n"
        << "// user's language with the English text where a translation lacks the key.\n"
        << "// A constant is looked up on its first read and then kept for the life of\n"
        << "// the process; a function looks up on every call. Safe on any thread.\n";
    for (const auto& [space, members] : byNamespace(rows)) {
        out << "\nnamespace Localized" << (space.empty() ? "" : "::" + space) << " {\n\n";
        for (const auto* row : members)
            declare(out, *row);
        out << "\n} // namespace Localized" << (space.empty() ? "" : "::" + space) << "\n";
    }
    return out.str();
}

std::string source(const std::vector<Row>& rows)
{
    std::ostringstream out;
    out << kBanner << "#include <TolvanLocalization/Localized.h>\n\n"
        << "#include <TolvanLocalization/LocalizedString.h>\n\n#include <span>\n\n"
        << "namespace {\n\nconstexpr std::string_view kTable = TolvanLocalization::kTableName;\n\n} // namespace\n";
    for (const auto& [space, members] : byNamespace(rows)) {
        out << "\nnamespace Localized" << (space.empty() ? "" : "::" + space) << " {\n\n";
        for (const auto* row : members)
            define(out, *row);
        out << "} // namespace Localized" << (space.empty() ? "" : "::" + space) << "\n";
    }
    return out.str();
}

std::string catalogue(const std::vector<Row>& rows)
{
    std::ostringstream out;
    out << kBanner << "#include \"LocalizedCatalogue.h\"\n\n#include <TolvanLocalization/Localized.h>\n\n"
        << "namespace LocalizedCatalogue {\n\nnamespace {\n\nconst Row kRows[] = {\n";
    for (const auto& row : rows) {
        const auto member = qualifiedMember(row);
        out << "    { " << literal(row.key) << ", " << literal(row.englishDefault) << ", ";
        switch (row.kind) {
        case Kind::Constant:
            out << "Kind::Constant, " << literal(member) << ", &" << member << ", nullptr, nullptr },\n";
            break;
        case Kind::OneArgument:
            out << "Kind::OneArgument, " << literal(member) << ", nullptr, &" << member << ", nullptr },\n";
            break;
        case Kind::Counted:
            out << "Kind::Counted, " << literal(member) << ", nullptr, nullptr, &" << member << " },\n";
            break;
        }
    }
    out << "};\n\nconst std::string_view kNamespaces[] = {\n";
    for (const auto& name : allNamespaces(rows))
        out << "    " << literal("Localized::" + name) << ",\n";
    out << "};\n\n} // namespace\n\n"
        << "std::span<const Row> rows() { return kRows; }\n"
        << "std::span<const std::string_view> namespaces() { return kNamespaces; }\n\n"
        << "} // namespace LocalizedCatalogue\n";
    return out.str();
}

void write(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream output(file, std::ios::binary | std::ios::trunc);
    output << text;
    if (!output.flush())
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace

} // namespace TolvanLocalizationCodegen

int main(int argc, char** argv)
{
    using namespace TolvanLocalizationCodegen;
    if (argc != 3) {
        std::cerr << "usage: tolvan-localization-codegen <table.json> <output directory>\n";
        return 2;
    }
    try {
        const auto rows = readTable(argv[1]);
        const std::filesystem::path output(argv[2]);
        write(output / "include" / "TolvanLocalization" / "Localized.h", header(rows));
        write(output / "Localized.cpp", source(rows));
        write(output / "LocalizedCatalogue.cpp", catalogue(rows));
    } catch (const std::exception& error) {
        std::cerr << argv[1] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
