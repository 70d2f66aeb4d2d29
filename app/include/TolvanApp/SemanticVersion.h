#pragma once

#include <QByteArray>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

namespace Tolvan {

// A version as "major[.minor[.patch]][-prerelease][+build]", keeping which
// parts were given: "4" stays "4" in its text and its stored form, yet
// compares as 4.0.0. A plain value type; `==` compares the fields as given,
// `<=>` by precedence (a missing minor or patch counts as 0, a prerelease
// comes before its release, build text is ignored), so two versions may be
// unequal yet of the same precedence ("4" and "4.0.0").
struct SemanticVersion {
    std::int64_t major { 0 };
    std::optional<std::int64_t> minor;
    std::optional<std::int64_t> patch;
    std::optional<QString> prerelease;
    std::optional<QString> build;

    // Nothing for text that is not such a version: an empty part, a sign, a
    // number past 64 bits, a leading zero, an identifier of anything but
    // ASCII letters, digits and hyphens, or a patch without a minor.
    static std::optional<SemanticVersion> parse(const QString& text);

    QString text() const;

    // The stored form: a compact JSON object with "major" and, only when
    // present, "minor", "patch", "prerelease" and "build", in that order.
    QByteArray json() const;
    // Nothing for data that is not such an object (a missing or non-integer
    // "major", a part of the wrong type, a negative number, a prerelease or
    // build that would not parse). Other members are ignored.
    static std::optional<SemanticVersion> fromJSON(const QByteArray& data);

    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion&) const = default;
};

} // namespace Tolvan
