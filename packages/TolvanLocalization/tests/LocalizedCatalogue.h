#pragma once

#include <Platform/FormatArgument.h>

#include <QString>

#include <cstdint>
#include <span>
#include <string_view>

// Every row of the string table as the generator saw it, with a pointer to
// its member of Localized, so that tests can compare the generated tree with
// the table file row by row. Generated next to Localized.cpp; tests only.
namespace LocalizedCatalogue {

enum class Kind { Constant, OneArgument, Counted };

struct Row {
    const char* key;
    const char* englishDefault; // for a counted row, the placeholder text
    Kind kind;
    const char* member;
    const QString& (*constant)();
    QString (*oneArgument)(const Platform::FormatArgument&);
    QString (*counted)(std::int64_t);
};

std::span<const Row> rows();
// Every nested namespace of Localized, qualified ("Localized::General::Action").
std::span<const std::string_view> namespaces();

} // namespace LocalizedCatalogue
