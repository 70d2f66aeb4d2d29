/*
 * Checks what the typed getters answer for stored, missing and mistyped values, and where the
 * standard defaults and named suites keep their files. The read tests are tables run against a
 * UserDefaultsImpl built without a path: a row is stored under "key", read back and compared. The
 * suite tests work on process-wide state, namely the environment and the shared standard instance,
 * so their fixture redirects both to a temporary folder before a test and puts the environment
 * back after it. Files are verified by opening a separate store on the path where they should be.
 */
#include "DefaultsTestSupport.h"

#include <Platform/UserDefaultsImpl.h>

#include <CapturingLogSink.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Platform;
using namespace DefaultsTest;
namespace fs = std::filesystem;

namespace {

// Typed reads ---------------------------------------------------------------------

struct TypedReadCase {
    const char* name;
    // Left as nullopt, the key is not set at all, which is how the absent row differs from one
    // with an empty value.
    std::optional<DefaultsValue> stored;
    std::optional<QString> string;
    // The three scalar getters have no way to say "absent" and answer 0, 0.0 or false instead; the
    // optional fields expect nullopt there.
    std::int64_t integer;
    double number;
    bool boolean;
    std::optional<QByteArray> data;
    std::optional<QStringList> stringArray;
};

void PrintTo(const TypedReadCase& row, std::ostream* os) { *os << row.name; }

// In each row at most one getter gives a real answer, since reads do not convert. The integer 7,
// for example, reads as 7 through integer() but as 0.0 through doubleValue(), and the text "7"
// reads as 0 through integer(). An empty array passes for a text array because it holds no element
// of another type, while { "a", 1 } fails on its second element.
const TypedReadCase kTypedReadCases[] = {
    { "absent", std::nullopt, std::nullopt, 0, 0.0, false, std::nullopt, std::nullopt },
    { "text_is_not_a_number", DefaultsValue("7"), "7", 0, 0.0, false, std::nullopt, std::nullopt },
    { "integer_is_not_a_double", DefaultsValue(7), std::nullopt, 7, 0.0, false, std::nullopt, std::nullopt },
    { "double_is_not_an_integer", DefaultsValue(7.5), std::nullopt, 0, 7.5, false, std::nullopt, std::nullopt },
    { "boolean_is_not_an_integer", DefaultsValue(true), std::nullopt, 0, 0.0, true, std::nullopt, std::nullopt },
    { "data_is_not_text", DefaultsValue(QByteArray("7")), std::nullopt, 0, 0.0, false, QByteArray("7"), std::nullopt },
    { "text_array", DefaultsValue(QStringList { "a", "b" }), std::nullopt, 0, 0.0, false, std::nullopt, QStringList { "a", "b" } },
    { "empty_array_is_an_empty_text_array", DefaultsValue(DefaultsValue::Array {}), std::nullopt, 0, 0.0, false, std::nullopt, QStringList {} },
    { "mixed_array_is_not_a_text_array", DefaultsValue(DefaultsValue::Array { "a", 1 }), std::nullopt, 0, 0.0, false, std::nullopt, std::nullopt },
};

class UserDefaultsTypedReadTest : public testing::TestWithParam<TypedReadCase> {};

// All getters run on every row, so a conversion slipping into one of them is caught even where the
// row is about another type.
TEST_P(UserDefaultsTypedReadTest, AnswersOnlyForItsOwnType)
{
    const auto& testCase = GetParam();
    UserDefaultsImpl defaults;
    if (testCase.stored)
        defaults.set("key", *testCase.stored);

    EXPECT_EQ(defaults.string("key"), testCase.string);
    EXPECT_EQ(defaults.integer("key"), testCase.integer);
    EXPECT_EQ(defaults.doubleValue("key"), testCase.number);
    EXPECT_EQ(defaults.boolean("key"), testCase.boolean);
    EXPECT_EQ(defaults.data("key"), testCase.data);
    // Comparing optionals keeps an empty list apart from nullopt, which is the difference between
    // the empty-array row and the mixed-array row.
    EXPECT_EQ(defaults.stringArray("key"), testCase.stringArray);
}

INSTANTIATE_TEST_SUITE_P(Values, UserDefaultsTypedReadTest, testing::ValuesIn(kTypedReadCases),
    [](const auto& row) { return std::string(row.param.name); });

// Runs apart from the rows above: the instantiated suite is called
// Values/UserDefaultsTypedReadTest, so this plain test can use the bare name.
TEST(UserDefaultsTypedReadTest, ContainerAndDateReads)
{
    UserDefaultsImpl defaults;
    // An odd count of nanoseconds would come back changed if the date were rounded to a coarser
    // unit.
    const DefaultsDate when(std::chrono::nanoseconds(42));
    const DefaultsValue::Map map { { "a", 1 } };
    defaults.set("date", when);
    defaults.set("map", map);

    EXPECT_EQ(defaults.date("date"), when);
    EXPECT_EQ(defaults.map("map"), map);
    // A map asked for as an array or a date is absent, not converted into a list of its entries.
    EXPECT_EQ(defaults.array("map"), std::nullopt);
    EXPECT_EQ(defaults.date("map"), std::nullopt);
}

// A value of the wrong type reads as the registered one ----------------------------

enum class Read { String, Integer, Double, Boolean, Data, Date, Array, Map, StringArray };

// The typed read, as a value again so the rows can compare one way; the
// scalar reads answer their zero value where the others answer nullopt.
std::optional<DefaultsValue> readAs(const UserDefaults& defaults, Read read)
{
    // Works for each getter that returns an optional: an empty one stays nullopt, a filled one has
    // its content wrapped in a DefaultsValue.
    auto wrap = [](const auto& answer) -> std::optional<DefaultsValue> {
        if (!answer)
            return std::nullopt;
        return DefaultsValue(*answer);
    };
    // Has no default branch, so a compiler that warns about unhandled enumerators points here when
    // Read grows.
    switch (read) {
    case Read::String:
        return wrap(defaults.string("key"));
    case Read::Integer:
        return DefaultsValue(defaults.integer("key"));
    case Read::Double:
        return DefaultsValue(defaults.doubleValue("key"));
    case Read::Boolean:
        return DefaultsValue(defaults.boolean("key"));
    case Read::Data:
        return wrap(defaults.data("key"));
    case Read::Date:
        return wrap(defaults.date("key"));
    case Read::Array:
        return wrap(defaults.array("key"));
    case Read::Map:
        return wrap(defaults.map("key"));
    case Read::StringArray:
        return wrap(defaults.stringArray("key"));
    }
    // Reached only with a value outside the enumerators; it also satisfies compilers that want a
    // return on every path.
    return std::nullopt;
}

struct WrongTypeCase {
    const char* name;
    // With nullopt nothing is registered, and a mistyped value then reads as the getter's own
    // empty answer.
    std::optional<DefaultsValue> registered;
    DefaultsValue stored;
    Read read;
    // Scalar reads come back as a value even when nothing fits, so their rows expect false or a
    // number here and not nullopt.
    std::optional<DefaultsValue> expected;
    bool logsWrongType;
};

void PrintTo(const WrongTypeCase& row, std::ostream* os) { *os << row.name; }

// Must stay above the table: objects of one source file are initialized in order of definition,
// and the rows copy these two.
const QStringList kRegisteredApps { "org.example.Vault", "org.example.Keys" };
const DefaultsDate kRegisteredDate(std::chrono::seconds(1));

const WrongTypeCase kWrongTypeCases[] = {
    { "text_where_text_list_expected", DefaultsValue(kRegisteredApps), "secret-value", Read::StringArray, DefaultsValue(kRegisteredApps), true },
    { "text_where_list_expected", DefaultsValue(kRegisteredApps), "secret-value", Read::Array, DefaultsValue(kRegisteredApps), true },
    { "mixed_list_where_text_list_expected", DefaultsValue(kRegisteredApps), DefaultsValue::Array { "secret-value", 1 }, Read::StringArray, DefaultsValue(kRegisteredApps), true },
    { "list_where_flag_expected_registered_off", false, QStringList { "secret-value" }, Read::Boolean, false, true },
    { "list_where_flag_expected_registered_on", true, QStringList { "secret-value" }, Read::Boolean, true, true },
    { "number_where_text_expected", "plain", 5, Read::String, "plain", true },
    { "double_where_integer_expected", 10, 2.5, Read::Integer, 10, true },
    { "integer_where_double_expected", 0.75, 3, Read::Double, 0.75, true },
    { "text_where_data_expected", QByteArray("registered"), "secret-value", Read::Data, QByteArray("registered"), true },
    { "integer_where_date_expected", kRegisteredDate, 12, Read::Date, kRegisteredDate, true },
    { "list_where_map_expected", DefaultsValue::Map { { "a", 1 } }, QStringList { "secret-value" }, Read::Map, DefaultsValue::Map { { "a", 1 } }, true },
    { "nothing_registered_flag_is_off", std::nullopt, "secret-value", Read::Boolean, false, true },
    { "nothing_registered_list_is_absent", std::nullopt, "secret-value", Read::StringArray, std::nullopt, true },
    { "registered_value_of_the_wrong_type_too", "also-wrong", QStringList { "secret-value" }, Read::Boolean, false, true },
    { "right_type_stored_wins_quietly", true, false, Read::Boolean, false, false },
    { "empty_list_stored_wins_quietly", DefaultsValue(kRegisteredApps), DefaultsValue::Array {}, Read::StringArray, DefaultsValue(QStringList {}), false },
};

class UserDefaultsWrongTypeTest : public testing::TestWithParam<WrongTypeCase> {};

// A mistyped value may be something private, so the log has to name the key but must not quote the
// value.
TEST_P(UserDefaultsWrongTypeTest, ReadsAsTheRegisteredValueAndNamesOnlyTheKey)
{
    const auto& row = GetParam();
    UserDefaultsImpl defaults;
    if (row.registered)
        defaults.registerDefaults({ { "key", *row.registered } });
    defaults.set("key", row.stored);
    // Created after the store has been filled, so the messages examined below come from the read.
    CapturingLogSink log;

    EXPECT_EQ(readAs(defaults, row.read), row.expected);

    bool isNamed = false;
    for (const auto& message : log.messages()) {
        EXPECT_EQ(message.find("secret-value"), std::string::npos) << message;
        // Looks for the key with its quotation marks, as the bare word could turn up in ordinary
        // text.
        isNamed = isNamed || message.find("\"key\"") != std::string::npos;
    }
    // Compares both ways: a mistyped row fails when the key goes unnamed, and a quiet row fails
    // when it is named.
    EXPECT_EQ(isNamed, row.logsWrongType) << testing::PrintToString(log.messages());
    // The untyped value() still hands out the mistyped value, not the registered one that the
    // typed read fell back to.
    EXPECT_EQ(defaults.value("key"), row.stored) << "a read must not change what is stored";
}

INSTANTIATE_TEST_SUITE_P(Kinds, UserDefaultsWrongTypeTest, testing::ValuesIn(kWrongTypeCases),
    [](const auto& row) { return std::string(row.param.name); });

// Suites and the standard defaults ---------------------------------------------------

// Points XDG_CONFIG_HOME at a temporary folder and forgets the standard
// instance, so each test sees a fresh process-wide state.
class UserDefaultsSuiteTest : public testing::Test {
protected:
    // Both steps have to come before the first call of standard() in a test, or that instance
    // would be tied to the user's real folder.
    void SetUp() override
    {
        if (const char* previous = std::getenv("XDG_CONFIG_HOME"))
            m_previousConfigHome = previous;
        ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
        UserDefaults::setStandardForTesting(nullptr);
    }

    void TearDown() override
    {
        // Drops the instance that belongs to this test's folder, so a later test in the same
        // process is not handed it.
        UserDefaults::setStandardForTesting(nullptr);
        if (m_previousConfigHome)
            ::setenv("XDG_CONFIG_HOME", m_previousConfigHome->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    fs::path root() const { return fs::path(m_temporary.path().toStdString()); }
    // Kept one level below root() and not created here, so tests can check both that nothing was
    // made in it and that nothing was made beside it.
    fs::path configHome() const { return root() / "config"; }

    QTemporaryDir m_temporary;
    // Empty when the variable was not set at all, in which case TearDown removes it again; a
    // variable set to an empty text is restored as such.
    std::optional<std::string> m_previousConfigHome;
};

// The second call of standard() must return the same instance, and a separate store on the
// expected path proves where the value went. The folder is open to its owner alone.
TEST_F(UserDefaultsSuiteTest, StandardLivesInTheConfigFolder)
{
    auto defaults = UserDefaults::standard();
    defaults->set("key", 1);
    defaults->synchronize();

    EXPECT_EQ(UserDefaults::standard(), defaults);
    EXPECT_EQ(UserDefaultsImpl(configHome() / "Tolvan" / "defaults.json").integer("key"), 1);
    EXPECT_EQ(permissions(configHome() / "Tolvan"), 0700u);
}

// The XDG base directory rules tell programs to ignore a relative path in this variable. The
// fallback is .config under HOME, so HOME points at the temporary folder for the duration.
TEST_F(UserDefaultsSuiteTest, RelativeConfigHomeIsIgnored)
{
    const char* previousHome = std::getenv("HOME");
    // Copied into a string at once, because the pointer from getenv may become invalid when setenv
    // changes the variable.
    const std::string savedHome = previousHome ? previousHome : "";
    ::setenv("HOME", root().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);

    UserDefaults::standard()->set("key", 1);
    UserDefaults::standard()->synchronize();

    ::setenv("HOME", savedHome.c_str(), 1);
    EXPECT_TRUE(fs::exists(root() / ".config" / "Tolvan" / "defaults.json"));
}

TEST_F(UserDefaultsSuiteTest, StandardCanBeReplacedForTests)
{
    // Built without a path, so a value set through standard() is readable in the replacement while
    // no config folder appears.
    auto replacement = std::make_shared<UserDefaultsImpl>();
    UserDefaults::setStandardForTesting(replacement);

    UserDefaults::standard()->set("key", 1);

    EXPECT_EQ(replacement->integer("key"), 1);
    EXPECT_FALSE(fs::exists(configHome()));
}

// The second handle is made before the value is set and still sees it, while the standard defaults
// do not. The suite name plus ".json" is the file name.
TEST_F(UserDefaultsSuiteTest, SuiteIsItsOwnFileSharedByEveryUserOfTheName)
{
    auto first = UserDefaults::makeSuite("group.app.tolvan");
    auto second = UserDefaults::makeSuite("group.app.tolvan");
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(second);

    (*first)->set("key", "suite");
    (*first)->synchronize();
    EXPECT_EQ((*second)->string("key"), "suite");
    EXPECT_FALSE(UserDefaults::standard()->value("key").has_value());
    EXPECT_EQ(UserDefaultsImpl(configHome() / "Tolvan" / "group.app.tolvan.json").string("key"), "suite");
}

// What a program does on its way out: the standard defaults are never
// destroyed, so nothing else would write what is pending.
TEST_F(UserDefaultsSuiteTest, SynchronizeAllWritesTheStandardDefaultsAndEverySuiteInUse)
{
    // The handle stays alive until the checks are done, which keeps the suite among those in use
    // when synchronizeAll runs.
    auto suite = UserDefaults::makeSuite("group.app.tolvan");
    ASSERT_TRUE(suite) << suite.error().message;
    UserDefaults::standard()->set("key", 1);
    (*suite)->set("key", 2);

    UserDefaults::synchronizeAll();

    // The same key holds 1 in one file and 2 in the other, so writing both stores to one file or
    // swapping them would be noticed.
    EXPECT_EQ(UserDefaultsImpl(configHome() / "Tolvan" / "defaults.json").integer("key"), 1);
    EXPECT_EQ(UserDefaultsImpl(configHome() / "Tolvan" / "group.app.tolvan.json").integer("key"), 2);
}

struct BadSuiteNameCase {
    const char* name;
    QString suite;
};

void PrintTo(const BadSuiteNameCase& row, std::ostream* os) { *os << row.name; }

// Names that could leave the folder or upset a file name. Two dots in a row are refused even
// without a slash, as in "a..b", whereas the single dots of "group.app.tolvan" are accepted above.
// The row with the NUL passes its length, 3, because a conversion that stops at the NUL would
// yield the harmless name "a". The 201 characters are one more than the longest accepted name.
const BadSuiteNameCase kBadSuiteNameCases[] = {
    { "parent_escape", "../escape" },
    { "deep_parent_escape", "../../etc/passwd" },
    { "parent_only", ".." },
    { "current_folder", "." },
    { "dots_inside", "a..b" },
    { "subfolder", "a/b" },
    { "absolute", "/tmp/suite" },
    { "empty", "" },
    { "nul_character", QString::fromUtf8("a\0b", 3) },
    { "too_long", QString(201, QChar('a')) },
};

class UserDefaultsBadSuiteNameTest
    : public UserDefaultsSuiteTest
    , public testing::WithParamInterface<BadSuiteNameCase> {};

// Refusal has to come before any folder is made. The listing covers the level above the config
// folder too: taken literally from config/Tolvan, "../../etc/passwd" would end up in root()/etc,
// and even an empty config folder would fail the check.
TEST_P(UserDefaultsBadSuiteNameTest, IsRefusedAndCreatesNothing)
{
    auto suite = UserDefaults::makeSuite(GetParam().suite);

    ASSERT_FALSE(suite);
    EXPECT_NE(suite.error().message.find("suite name"), std::string::npos) << suite.error().message;
    EXPECT_TRUE(fileNames(root()).empty());
}

INSTANTIATE_TEST_SUITE_P(Names, UserDefaultsBadSuiteNameTest, testing::ValuesIn(kBadSuiteNameCases),
    [](const auto& row) { return std::string(row.param.name); });

// The other side of the limit: 200 characters pass, and the name is also written to disk, since
// 200 plus the 5 of ".json" makes 205 and fits the usual limit of 255 bytes for a file name.
TEST_F(UserDefaultsSuiteTest, LongestAllowedNameIsAccepted)
{
    auto suite = UserDefaults::makeSuite(QString(200, QChar('a')));
    ASSERT_TRUE(suite) << suite.error().message;
    (*suite)->set("key", 1);
    (*suite)->synchronize();
    EXPECT_TRUE(fs::exists(configHome() / "Tolvan" / (std::string(200, 'a') + ".json")));
}

} // namespace
