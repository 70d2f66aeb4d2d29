/*
 * Reads, writes and orders version numbers, as text and as JSON. Both readers apply the same rules
 * through number() or isIdentifierList() and return nothing for input that breaks them. Minor and
 * patch may be missing, and that is remembered: "1.2" is written back as "1.2", although it orders
 * the same as "1.2.0".
 */
#include <TolvanApp/SemanticVersion.h>

#include <nlohmann/json.hpp>

#include <QStringList>

#include <limits>
#include <string>

namespace Tolvan {

namespace {

// Accepts ASCII digits only, and an empty identifier is not numeric.
bool isNumeric(const QString& identifier)
{
    for (const QChar character : identifier) {
        if (character < u'0' || character > u'9')
            return false;
    }
    return !identifier.isEmpty();
}

// A number part: digits only, no leading zero, within 63 bits.
std::optional<std::int64_t> number(const QString& part)
{
    if (!isNumeric(part) || (part.size() > 1 && part.front() == u'0'))
        return std::nullopt;
    bool isNumber = false;
    // Only digits are left at this point, so the conversion can fail only when the value is too
    // large.
    const qlonglong value = part.toLongLong(&isNumber);
    if (!isNumber)
        return std::nullopt;
    return value;
}

// Dot-separated identifiers of ASCII letters, digits and hyphens; numeric
// prerelease identifiers without leading zeros.
bool isIdentifierList(const QString& text, bool isPrerelease)
{
    if (text.isEmpty())
        return false;
    // split() keeps empty parts, so "a..b" and a trailing dot are caught by the test below.
    for (const QString& identifier : text.split(u'.')) {
        if (identifier.isEmpty())
            return false;
        for (const QChar character : identifier) {
            const bool isAllowed = (character >= u'0' && character <= u'9') || (character >= u'a' && character <= u'z')
                || (character >= u'A' && character <= u'Z') || character == u'-';
            if (!isAllowed)
                return false;
        }
        // Refuses "01" and values beyond 63 bits in a prerelease, which lets comparePrerelease()
        // convert numeric parts without a check. In a build "01" is allowed.
        if (isPrerelease && isNumeric(identifier) && !number(identifier))
            return false;
    }
    return true;
}

// Compares part by part, and the first difference decides. Numeric parts compare by value, so
// "rc.2" comes before "rc.11", which a text comparison would reverse.
std::strong_ordering comparePrerelease(const QString& left, const QString& right)
{
    const QStringList leftParts = left.split(u'.');
    const QStringList rightParts = right.split(u'.');
    for (qsizetype index = 0; index < leftParts.size() && index < rightParts.size(); ++index) {
        const QString& a = leftParts[index];
        const QString& b = rightParts[index];
        const bool aNumeric = isNumeric(a);
        const bool bNumeric = isNumeric(b);
        if (aNumeric && bNumeric) {
            if (const auto order = a.toLongLong() <=> b.toLongLong(); order != 0)
                return order;
        } else if (aNumeric != bNumeric) {
            // Numeric identifiers come before alphanumeric ones.
            return aNumeric ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (const int order = QString::compare(a, b, Qt::CaseSensitive); order != 0) {
            return order < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        }
    }
    // All shared parts are equal, so the list with more parts is the later one: "alpha" comes
    // before "alpha.1".
    return leftParts.size() <=> rightParts.size();
}

} // namespace

// Cuts the text from its end. "1.2.0-rc.1+a-b" first gives up the build "a-b", then the prerelease
// "rc.1", and leaves "1.2.0". The build has to go first because it may contain a hyphen, which
// would otherwise be taken for the start of a prerelease.
std::optional<SemanticVersion> SemanticVersion::parse(const QString& text)
{
    QString rest = text;
    SemanticVersion version;
    if (const qsizetype plus = rest.indexOf(u'+'); plus >= 0) {
        const QString build = rest.mid(plus + 1);
        if (!isIdentifierList(build, false))
            return std::nullopt;
        version.build = build;
        rest.truncate(plus);
    }
    if (const qsizetype hyphen = rest.indexOf(u'-'); hyphen >= 0) {
        const QString prerelease = rest.mid(hyphen + 1);
        if (!isIdentifierList(prerelease, true))
            return std::nullopt;
        version.prerelease = prerelease;
        rest.truncate(hyphen);
    }
    const QStringList parts = rest.split(u'.');
    if (parts.size() > 3)
        return std::nullopt;
    // split() returns at least one part even for an empty text, and number() refuses an empty
    // part, so the first entry is set once the loop is done. Parts not given stay empty.
    std::optional<std::int64_t> numbers[3];
    for (qsizetype index = 0; index < parts.size(); ++index) {
        numbers[index] = number(parts[index]);
        if (!numbers[index])
            return std::nullopt;
    }
    version.major = *numbers[0];
    version.minor = numbers[1];
    version.patch = numbers[2];
    return version;
}

QString SemanticVersion::text() const
{
    QString result = QString::number(major);
    if (minor)
        result += u'.' + QString::number(*minor);
    if (patch)
        result += u'.' + QString::number(*patch);
    if (prerelease)
        result += u'-' + *prerelease;
    if (build)
        result += u'+' + *build;
    return result;
}

QByteArray SemanticVersion::json() const
{
    // The ordered type writes the members in the order they are added here; the plain json type
    // would sort them by name.
    nlohmann::ordered_json object;
    object["major"] = major;
    if (minor)
        object["minor"] = *minor;
    if (patch)
        object["patch"] = *patch;
    if (prerelease)
        object["prerelease"] = prerelease->toStdString();
    if (build)
        object["build"] = build->toStdString();
    return QByteArray::fromStdString(object.dump());
}

std::optional<SemanticVersion> SemanticVersion::fromJSON(const QByteArray& data)
{
    // With exceptions turned off, malformed input gives a discarded value, which is not an object
    // and so is refused below.
    const auto object = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    // The two optionals keep two cases apart: an empty outer one means the member is refused,
    // while a set outer one with an empty inner one means that it is absent and may be.
    const auto integer = [&object](const char* name, bool isRequired) -> std::optional<std::optional<std::int64_t>> {
        const auto found = object.find(name);
        if (found == object.end())
            return isRequired ? std::nullopt : std::optional<std::optional<std::int64_t>>(std::optional<std::int64_t>());
        if (found->is_number_unsigned() && found->get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max())
            return std::optional<std::int64_t>(found->get<std::int64_t>());
        // An unsigned value that failed the test above also counts as an integer here. Converted
        // to 64 signed bits it turns negative, as 9223372036854775808 does, and is refused.
        if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
            return std::optional<std::int64_t>(found->get<std::int64_t>());
        return std::nullopt;
    };
    // Uses the same pair of optionals as integer(); none of the text members is required.
    const auto text = [&object](const char* name, bool isPrerelease) -> std::optional<std::optional<QString>> {
        const auto found = object.find(name);
        if (found == object.end())
            return std::optional<QString>();
        if (!found->is_string())
            return std::nullopt;
        const QString value = QString::fromStdString(found->get<std::string>());
        if (!isIdentifierList(value, isPrerelease))
            return std::nullopt;
        return std::optional<QString>(value);
    };
    const auto major = integer("major", true);
    const auto minor = integer("minor", false);
    const auto patch = integer("patch", false);
    const auto prerelease = text("prerelease", true);
    const auto build = text("build", false);
    // A patch without a minor is refused because text() could not show it: major 1 with patch 3
    // would read "1.3".
    if (!major || !minor || !patch || !prerelease || !build || (*patch && !*minor))
        return std::nullopt;
    // A missing major was refused by integer(), so its inner optional is set here.
    return SemanticVersion { **major, *minor, *patch, *prerelease, *build };
}

// A missing minor or patch counts as 0, and the build takes no part in the order: "1", "1.0.0" and
// "1.0.0+5" all compare as equal.
std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const
{
    if (const auto order = major <=> other.major; order != 0)
        return order;
    if (const auto order = minor.value_or(0) <=> other.minor.value_or(0); order != 0)
        return order;
    if (const auto order = patch.value_or(0) <=> other.patch.value_or(0); order != 0)
        return order;
    // With equal numbers, the version that has a prerelease comes first: "1.0.0-rc" is before
    // "1.0.0".
    if (prerelease.has_value() != other.prerelease.has_value())
        return prerelease ? std::strong_ordering::less : std::strong_ordering::greater;
    if (prerelease)
        return comparePrerelease(*prerelease, *other.prerelease);
    return std::strong_ordering::equal;
}

} // namespace Tolvan
