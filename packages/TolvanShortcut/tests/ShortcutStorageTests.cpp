/*
 * Checks how a shortcut is turned into JSON bytes and back, and how it is kept under a defaults
 * key. Two tables drive the pure conversions: one compares exact bytes in both directions, the
 * other feeds varied input to the reader and expects either a shortcut or none. The fixture tests
 * then go through a defaults store, looking at the raw bytes as well as at the shortcut read back,
 * so that a writer and a reader with the same mistake do not pass together.
 */
#include <TolvanShortcut/ShortcutStorage.h>

#include "ShortcutTestSupport.h"

#include <Platform/UserDefaultsImpl.h>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

namespace TolvanShortcut {
namespace {

const QString kKey = "kTLVPreferencesActivationShortcut";

struct EncodedCase {
    const char* name;
    Shortcut shortcut;
    // Compared byte for byte, so the member order and the lack of whitespace count.
    const char* json;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const EncodedCase& row, std::ostream* out) { *out << row.name; }

// Modifiers are written as one decimal number: Shift adds 131072 to Command's 1048576, giving
// 1179648, and 0x100108 is 1048576 + 264 = 1048840. The largest unsigned value cannot pass through
// a double, which would round it up to 2^64.
const EncodedCase kEncodedCases[] = {
    { "command_right_bracket", Shortcut(30, ModifierFlags::kCommand), R"({"keyCode":30,"internalModifiers":1048576})" },
    { "shift_command_v", Shortcut(9, ModifierFlags::kShift | ModifierFlags::kCommand),
        R"({"keyCode":9,"internalModifiers":1179648})" },
    { "device_bits_are_kept", Shortcut(9, std::uint64_t { 0x100108 }), R"({"keyCode":9,"internalModifiers":1048840})" },
    { "zero", Shortcut(0, std::uint64_t { 0 }), R"({"keyCode":0,"internalModifiers":0})" },
    { "negative_key_code", Shortcut(-1, ModifierFlags::kCommand), R"({"keyCode":-1,"internalModifiers":1048576})" },
    { "extremes",
        Shortcut(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max()),
        R"({"keyCode":-9223372036854775808,"internalModifiers":18446744073709551615})" },
};

class ShortcutEncodingTest : public testing::TestWithParam<EncodedCase> {};

TEST_P(ShortcutEncodingTest, WritesTheCompactFormAndReadsItBack)
{
    const QByteArray json(GetParam().json);
    EXPECT_EQ(ShortcutStorage::encode(GetParam().shortcut), json);
    const auto decoded = ShortcutStorage::decode(json);
    // Stops here on failure, since the lines below read a value that would not exist.
    ASSERT_TRUE(decoded.hasValue()) << decoded.error().message;
    EXPECT_EQ(decoded.value(), GetParam().shortcut);
    EXPECT_EQ(ShortcutStorage::encode(decoded.value()), json);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortcutEncodingTest, testing::ValuesIn(kEncodedCases),
    [](const auto& row) { return std::string(row.param.name); });

struct DecodeCase {
    const char* name;
    const char* data;
    // std::nullopt marks input that must be rejected.
    std::optional<Shortcut> expected;
};

void PrintTo(const DecodeCase& row, std::ostream* out) { *out << row.name; }

// The number rows turn on value, not spelling: 1.048576e6 is the whole number 1048576 and is
// accepted, while 9.5 is refused. The two "beyond" rows are 2^63 and 2^64, each one past the
// largest value its member can hold.
const DecodeCase kDecodeCases[] = {
    { "members_in_other_order", R"({"internalModifiers":1048576,"keyCode":30})", Shortcut(30, ModifierFlags::kCommand) },
    { "other_members_are_ignored", R"({"keyCode":30,"name":"x","internalModifiers":1048576})",
        Shortcut(30, ModifierFlags::kCommand) },
    { "whitespace", " {\n \"keyCode\" : 30 , \"internalModifiers\" : 1048576 }\n", Shortcut(30, ModifierFlags::kCommand) },
    { "whole_number_with_fraction", R"({"keyCode":30.0,"internalModifiers":1.048576e6})",
        Shortcut(30, ModifierFlags::kCommand) },
    { "negative_modifiers", R"({"keyCode":30,"internalModifiers":-1})", std::nullopt },
    { "key_code_beyond_int64", R"({"keyCode":9223372036854775808,"internalModifiers":0})", std::nullopt },
    { "modifiers_beyond_uint64", R"({"keyCode":9,"internalModifiers":18446744073709551616})", std::nullopt },
    { "fractional_key_code", R"({"keyCode":9.5,"internalModifiers":0})", std::nullopt },
    { "key_code_as_text", R"({"keyCode":"9","internalModifiers":0})", std::nullopt },
    { "null_member", R"({"keyCode":null,"internalModifiers":0})", std::nullopt },
    { "boolean_member", R"({"keyCode":9,"internalModifiers":true})", std::nullopt },
    { "missing_modifiers", R"({"keyCode":9})", std::nullopt },
    { "missing_key_code", R"({"internalModifiers":0})", std::nullopt },
    { "array", "[9,1048576]", std::nullopt },
    { "not_json", "keyCode=9", std::nullopt },
    { "truncated", R"({"keyCode":9,"internalModifi)", std::nullopt },
    { "empty", "", std::nullopt },
    { "keyed_archive_of_older_versions", "bplist00\xd4\x01\x02\x03\x04\x05\x06", std::nullopt },
};

class ShortcutDecodingTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(ShortcutDecodingTest, ReadsOnlyWellFormedShortcuts)
{
    // QByteArray measures the text up to its first zero byte, so a row's data cannot contain one.
    const auto decoded = ShortcutStorage::deserialize(Platform::DefaultsValue(QByteArray(GetParam().data)));
    EXPECT_EQ(decoded, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortcutDecodingTest, testing::ValuesIn(kDecodeCases),
    [](const auto& row) { return std::string(row.param.name); });

class ShortcutStorageTest : public testing::Test {
protected:
    Platform::UserDefaultsImpl m_defaults;
};

TEST_F(ShortcutStorageTest, SavesAndGetsAShortcut)
{
    const Shortcut commandBracket(30, ModifierFlags::kCommand);
    ShortcutStorage::save(kKey, commandBracket, m_defaults);

    EXPECT_EQ(m_defaults.data(kKey), QByteArray(R"({"keyCode":30,"internalModifiers":1048576})"));
    EXPECT_EQ(ShortcutStorage::get(kKey, m_defaults), commandBracket);
}

TEST_F(ShortcutStorageTest, NoShortcutIsEmptyDataAndTheKeyStays)
{
    ShortcutStorage::save(kKey, Shortcut(30, ModifierFlags::kCommand), m_defaults);
    // Saving none over an existing shortcut shows that the old bytes are replaced.
    ShortcutStorage::save(kKey, std::nullopt, m_defaults);

    EXPECT_EQ(m_defaults.data(kKey), QByteArray());
    EXPECT_EQ(ShortcutStorage::get(kKey, m_defaults), std::nullopt);
}

TEST_F(ShortcutStorageTest, ValuesThatAreNotShortcutsReadAsNone)
{
    EXPECT_EQ(ShortcutStorage::get(kKey, m_defaults), std::nullopt);
    // The same JSON is accepted as bytes in the test above; as a QString it reads as none, so the
    // stored type matters too.
    m_defaults.set(kKey, QString(R"({"keyCode":30,"internalModifiers":1048576})"));
    EXPECT_EQ(ShortcutStorage::get(kKey, m_defaults), std::nullopt);
    m_defaults.set(kKey, std::int64_t { 30 });
    EXPECT_EQ(ShortcutStorage::get(kKey, m_defaults), std::nullopt);
}

// Reading must have no side effect: a value that is refused keeps its bytes and is not cleared or
// rewritten.
TEST_F(ShortcutStorageTest, UnreadableDataIsLeftAsItIs)
{
    const QByteArray unreadable(R"({"keyCode":30,"internalModifiers":-1})");
    m_defaults.set(kKey, unreadable);

    EXPECT_EQ(ShortcutStorage::get(kKey, m_defaults), std::nullopt);
    EXPECT_EQ(m_defaults.data(kKey), unreadable);
}

TEST_F(ShortcutStorageTest, ReadsARegisteredDefault)
{
    const Shortcut shiftCommandV(9, ModifierFlags::kShift | ModifierFlags::kCommand);
    // Nothing is saved under the key here, so the shortcut can only come from the registered
    // default, which has to be in the encoded form that get reads.
    m_defaults.registerDefaults({ { kKey, ShortcutStorage::encode(shiftCommandV) } });

    EXPECT_EQ(ShortcutStorage::get(kKey, m_defaults), shiftCommandV);
}

} // namespace
} // namespace TolvanShortcut
