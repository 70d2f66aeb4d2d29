/*
 * Checks that a predicate selects the same rows whether SQL or memory answers it, and that an
 * invalid predicate is an error. The first suite crosses kCases with the three modes: populate
 * builds the same seven rows by a different route for each mode, then the test builds the
 * predicate, fetches, and compares titles and count. Predicates are built after populate because
 * some of them name objects that it creates. The second suite runs kBadCases through fetch and
 * count and expects both to refuse.
 */
#include "TestModel.h"

#include <Platform/ObjectStoreError.h>

#include <gmock/gmock.h>

#include <functional>
#include <set>

namespace {

using namespace Platform;
using namespace TestModel;

// The objects a predicate case may refer to.
struct Fixture {
    // The pointers are null until populate has run; a predicate that reads an object ID through
    // them must be built after that.
    ManagedObject* alpha {};
    ManagedObject* pinboard {};
    ManagedObject* otherPinboard {};
    ManagedObject* appA {};
};

struct Case {
    const char* name;
    // A function and not a finished predicate, because object IDs exist only after populate. In
    // Stored mode it is called after the save, so it sees the ID the object has then.
    std::function<Predicate(const Fixture&)> predicate;
    // Titles of the matching rows, with "<nil>" for the row that has no title. A set is enough
    // because the seven titles differ, and its size serves as the expected count.
    std::set<QString> expected;
};

// Holds both SQL quote characters and a whole statement. As a title it must be stored, matched and
// searched as plain text, so it also turns up in the expected rows of unrelated cases.
const QString kInjection = QStringLiteral("O'Brien\"; DROP TABLE \"Item\"; --");

// How the rows reach the predicate: from the store (SQL), as unsaved inserts,
// or saved with other values and changed in memory (the store's answer is
// stale and must not count).
enum class Mode { Stored, Inserted, Updated };

// Nil follows two-valued logic here, unlike NULL in SQL: "not equal" keeps the row without a
// title, ordering against nil is false, and negating a false comparison gives true. For example,
// only Alpha (1.5) and Beta (9.0) have a score above 1.0, so the negated case expects the other
// five rows, including the four that have no score.
const Case kCases[] = {
    { "equal_text", [](const Fixture&) { return Key("title") == Value("alpha"); }, { "alpha" } },
    { "equal_case_insensitive", [](const Fixture&) { return Key("title").equals("ALPHA", CaseInsensitive); }, { "Alpha", "alpha" } },
    { "equal_case_and_diacritic_insensitive",
        [](const Fixture&) { return Key("title").equals("alpha", CaseInsensitive | DiacriticInsensitive); },
        { "Alpha", "alpha", QStringLiteral("\u00C5lpha") } },
    { "not_equal_includes_nil", [](const Fixture&) { return Key("title") != Value("alpha"); },
        { "Alpha", QStringLiteral("\u00C5lpha"), "Beta", kInjection, "gamma", "<nil>" } },
    { "is_nil", [](const Fixture&) { return Key("title").isNil(); }, { "<nil>" } },
    { "is_not_nil_checksum", [](const Fixture&) { return Key("checksum").isNotNil(); }, { "Alpha", "Beta" } },
    { "less_than_date", [](const Fixture&) { return Key("timestamp") < Value(at(3)); }, { "Alpha", "alpha" } },
    { "greater_or_equal_date", [](const Fixture&) { return Key("timestamp") >= Value(at(6)); }, { "gamma", "<nil>" } },
    { "ordering_with_nil_is_false", [](const Fixture&) { return Key("score") <= Value(); }, {} },
    { "double_greater", [](const Fixture&) { return Key("score") > Value(1.0); }, { "Alpha", "Beta" } },
    { "boolean_true", [](const Fixture&) { return Key("isPinned") == Value(true); }, { "Alpha" } },
    { "integer_in", [](const Fixture&) { return Key("displayOrder").in({ 2, 3 }); }, { "alpha", "Beta" } },
    { "in_with_nil", [](const Fixture&) { return Key("checksum").in({ Value("c1"), Value() }); },
        { "Alpha", "alpha", QStringLiteral("\u00C5lpha"), kInjection, "gamma", "<nil>" } },
    { "empty_in_matches_nothing", [](const Fixture&) { return Key("title").in({}); }, {} },
    { "begins_with", [](const Fixture&) { return Key("title").beginsWith("Al"); }, { "Alpha" } },
    { "begins_with_case_diacritic_insensitive", [](const Fixture&) { return Key("title").beginsWith("al", CaseInsensitive | DiacriticInsensitive); },
        { "Alpha", "alpha", QStringLiteral("\u00C5lpha") } },
    { "contains_case_insensitive", [](const Fixture&) { return Key("title").contains("ET", CaseInsensitive); }, { "Beta" } },
    { "ends_with", [](const Fixture&) { return Key("title").endsWith("ma"); }, { "gamma" } },
    { "injection_text_matches_literally", [](const Fixture&) { return Key("title") == Value(kInjection); }, { kInjection } },
    { "injection_text_contains", [](const Fixture&) { return Key("title").contains("DROP TABLE"); }, { kInjection } },
    { "to_one_equal_object", [](const Fixture& f) { return Key("application") == Value(f.appA->objectID()); }, { "Alpha", "Beta" } },
    { "to_one_nil", [](const Fixture&) { return Key("application").isNil(); },
        { "alpha", QStringLiteral("\u00C5lpha"), kInjection, "gamma", "<nil>" } },
    { "any_list_equal", [](const Fixture& f) { return Predicate::any("lists", ComparisonOperator::Equal, f.pinboard->objectID()); },
        { "Alpha", "Beta" } },
    { "any_list_not_equal", [](const Fixture& f) { return Predicate::any("lists", ComparisonOperator::NotEqual, f.pinboard->objectID()); },
        { "Beta" } },
    { "none_in_list", [](const Fixture& f) { return !Predicate::any("lists", ComparisonOperator::Equal, f.pinboard->objectID()); },
        { "alpha", QStringLiteral("\u00C5lpha"), kInjection, "gamma", "<nil>" } },
    { "self_not_equal", [](const Fixture& f) { return Predicate::self(ComparisonOperator::NotEqual, f.alpha->objectID()) && Key("timestamp") < Value(at(3)); },
        { "Alpha" } },
    { "and_or_not", [](const Fixture&) {
         // The left side keeps the rows at seconds 2, 3, 5, 6 and 7: Alpha at second 1 fails the
         // strict comparison and Beta is negated out. The right side brings Alpha back because it
         // is pinned, so Beta alone is missing. The row without a title stays, as nil is not equal
         // to "Beta".
         return (Key("timestamp") > Value(at(1)) && !(Key("title") == Value("Beta"))) || Key("isPinned") == Value(true); },
        { "Alpha", "alpha", QStringLiteral("\u00C5lpha"), kInjection, "gamma", "<nil>" } },
    { "not_of_nil_comparison_is_two_valued", [](const Fixture&) { return !(Key("score") > Value(1.0)); },
        { "alpha", QStringLiteral("\u00C5lpha"), kInjection, "gamma", "<nil>" } },
    { "url_equal", [](const Fixture&) { return Key("link") == Value(QUrl("https://example.org/x")); }, { "Beta" } },
    { "binary_nil", [](const Fixture&) { return Key("content").isNotNil(); }, { "gamma" } },
};

class PredicateTest : public StoreTest, public testing::WithParamInterface<std::tuple<Case, Mode>> {
protected:
    struct Row {
        QString title;
        // Tells a nil title from an empty one: when false, title is ignored and nil is written.
        bool hasTitle { true };
        int seconds;
        std::optional<double> score;
        bool pinned { false };
        std::optional<QString> checksum;
        qint64 order;
        std::optional<QUrl> link;
    };

    // Inserted never saves, Stored saves once at the end, and Updated saves wrong values first and
    // leaves the right ones unsaved. The assertions inside return from this method only, so the
    // test body goes on after a failed save.
    void populate(Mode mode)
    {
        // The code below picks rows by position (0 Alpha, 1 alpha, 3 Beta, 5 gamma), so a new row
        // belongs at the end. It would also have to be added to the expected titles of the cases
        // it matches.
        const std::vector<Row> rows {
            { "Alpha", true, 1, 1.5, true, QString("c1"), 1, std::nullopt },
            { "alpha", true, 2, std::nullopt, false, std::nullopt, 2, std::nullopt },
            { QStringLiteral("\u00C5lpha"), true, 3, 0.5, false, std::nullopt, 4, std::nullopt },
            { "Beta", true, 4, 9.0, false, QString("c2"), 3, QUrl("https://example.org/x") },
            { kInjection, true, 5, std::nullopt, false, std::nullopt, 5, std::nullopt },
            { "gamma", true, 6, std::nullopt, false, std::nullopt, 6, std::nullopt },
            { "", false, 7, std::nullopt, false, std::nullopt, 7, std::nullopt },
        };
        ManagedObjectContext& context = view();
        fixture.appA = context.insertNewObject("Application");
        fixture.appA->setValue("bundleIdentifier", "org.a.app");
        fixture.pinboard = context.insertNewObject("Pinboard");
        fixture.otherPinboard = context.insertNewObject("Pinboard");
        std::vector<ManagedObject*> items;
        for (const Row& row : rows) {
            // One row is of a subentity, so the cases that expect gamma also show that a fetch of
            // "Item" returns its subentities.
            ManagedObject* item = context.insertNewObject(row.title == "gamma" ? "ImageItem" : "Item");
            items.push_back(item);
            if (mode == Mode::Updated) {
                // These values would match cases they should not: with score 100.0 and isPinned
                // true in the store, double_greater and boolean_true would return all seven rows
                // if the stored row still counted.
                item->setValue("title", "stale");
                item->setValue("timestamp", at(100));
                item->setValue("checksum", "c1");
                item->setValue("score", 100.0);
                item->setValue("isPinned", true);
            }
        }
        if (mode == Mode::Updated) {
            // The stored relations point the other way round.
            for (ManagedObject* item : items)
                item->setObject("application", fixture.appA);
            ASSERT_TRUE(context.save());
        }
        // Writes each attribute in every mode, with an explicit nil where the row has none.
        // Skipping the absent ones would leave the values saved by Updated mode in place.
        for (std::size_t index = 0; index < rows.size(); ++index) {
            const Row& row = rows[index];
            ManagedObject* item = items[index];
            item->setValue("title", row.hasTitle ? Value(row.title) : Value());
            item->setValue("timestamp", at(row.seconds));
            item->setValue("score", row.score ? Value(*row.score) : Value());
            item->setValue("isPinned", row.pinned);
            item->setValue("checksum", row.checksum ? Value(*row.checksum) : Value());
            item->setValue("displayOrder", row.order);
            item->setValue("link", row.link ? Value(*row.link) : Value());
            // Undoes the link saved in Updated mode; Alpha and Beta get theirs back below.
            item->setObject("application", nullptr);
        }
        // Needed by self_not_equal: the date condition alone gives Alpha and alpha, and excluding
        // this object leaves Alpha.
        fixture.alpha = items[1];
        items[0]->setObject("application", fixture.appA);
        items[3]->setObject("application", fixture.appA);
        items[0]->addObject("lists", *fixture.pinboard);
        items[3]->addObject("lists", *fixture.pinboard);
        // Being on two lists makes Beta tell "some list differs" from "no list is equal".
        // any_list_not_equal finds Beta through this second list but not Alpha, which is on the
        // first list only; none_in_list leaves out both.
        items[3]->addObject("lists", *fixture.otherPinboard);
        ManagedObject* content = context.insertNewObject("Content");
        // gamma is the one row with a content object, which is what binary_nil expects to find.
        items[5]->setObject("content", content);
        if (mode == Mode::Stored) {
            ASSERT_TRUE(context.save());
        }
    }

    Fixture fixture;
};

TEST_P(PredicateTest, MatchesTheSameInSqlAndInMemory)
{
    const auto& [testCase, mode] = GetParam();
    populate(mode);
    FetchRequest request("Item");
    request.predicate = testCase.predicate(fixture);
    auto found = view().fetch(request);
    ASSERT_TRUE(found) << found.error().message;
    const std::vector<QString> names = titles(*found);
    EXPECT_EQ(std::set<QString>(names.begin(), names.end()), testCase.expected);
    auto counted = view().count(request);
    ASSERT_TRUE(counted) << counted.error().message;
    // Counting is asked for separately and must agree with the fetch. A row counted once per
    // related list, as a plain join would do for Beta, would make the number too large.
    EXPECT_EQ(*counted, testCase.expected.size());
}

std::string caseName(const testing::TestParamInfo<std::tuple<Case, Mode>>& info)
{
    // Indexed by the numeric value of Mode, so the order must follow the enumerators. The first
    // case in Stored mode becomes "equal_text_stored".
    static const char* const kModeNames[] = { "stored", "inserted", "updated" };
    return std::string(std::get<0>(info.param).name) + "_" + kModeNames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Cases, PredicateTest,
    testing::Combine(testing::ValuesIn(kCases), testing::Values(Mode::Stored, Mode::Inserted, Mode::Updated)), caseName);

struct BadCase {
    const char* name;
    // Held as a finished predicate, unlike in Case, because none of these rows refers to an
    // object. Building an invalid predicate is therefore no error; the refusal comes when it is
    // used.
    Predicate predicate;
    ObjectStoreErrorCode code;
};

// The first part of a dotted key decides the code. "application.color" is an unsupported path even
// though the attribute does not exist, because application is a relationship; "title.length" is an
// unknown key, because title is an attribute. "width" belongs to a subentity and is unknown when
// asked of Item.
const BadCase kBadCases[] = {
    { "unknown_key", Key("nope") == Value(1), ObjectStoreErrorCode::UnknownKey },
    { "key_with_sql", Key("title = title OR 1=1 --") == Value("x"), ObjectStoreErrorCode::UnknownKey },
    { "quoted_key", Key("\"title\"") == Value("x"), ObjectStoreErrorCode::UnknownKey },
    { "subentity_key_on_parent", Key("width") == Value(1), ObjectStoreErrorCode::UnknownKey },
    // Key paths through relationships are refused: a change to the related
    // object would not reach unsaved fetches nor results controllers.
    { "key_path_through_to_one", Key("application.bundleIdentifier").beginsWith("org.a"), ObjectStoreErrorCode::UnsupportedKeyPath },
    { "key_path_through_to_one_negated", !(Key("application.name") == Value("x")), ObjectStoreErrorCode::UnsupportedKeyPath },
    { "key_path_to_unknown_attribute", Key("application.color") == Value(1), ObjectStoreErrorCode::UnsupportedKeyPath },
    { "key_path_through_to_many", Key("lists.name") == Value("x"), ObjectStoreErrorCode::UnsupportedKeyPath },
    { "dotted_key_of_an_attribute", Key("title.length") == Value(1), ObjectStoreErrorCode::UnknownKey },
    { "text_against_date", Key("timestamp") == Value("2024"), ObjectStoreErrorCode::TypeMismatch },
    { "double_against_integer", Key("displayOrder") == Value(1.5), ObjectStoreErrorCode::TypeMismatch },
    { "contains_on_integer", Key("displayOrder").contains("1"), ObjectStoreErrorCode::TypeMismatch },
    { "options_on_ordering", Predicate::compare("title", ComparisonOperator::Less, "x", CaseInsensitive), ObjectStoreErrorCode::TypeMismatch },
    { "to_many_without_any", Key("lists") == Value(), ObjectStoreErrorCode::TypeMismatch },
};

class BadPredicateTest : public StoreTest, public testing::WithParamInterface<BadCase> { };

TEST_P(BadPredicateTest, IsAnErrorNeverAnEmptyAnswer)
{
    // With a row in the store, a predicate that was silently dropped would return it, and one
    // treated as false would return an empty success; both fail the assertions below.
    insertItem(view(), "x", 1);
    ASSERT_TRUE(view().save());
    FetchRequest request("Item");
    request.predicate = GetParam().predicate;
    auto found = view().fetch(request);
    ASSERT_FALSE(found);
    EXPECT_TRUE(hasCode(found.error(), GetParam().code)) << found.error().message;
    auto counted = view().count(request);
    // Only the refusal is checked for count; the error code is compared for fetch alone.
    ASSERT_FALSE(counted);
}

std::string badCaseName(const testing::TestParamInfo<BadCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPredicateTest, testing::ValuesIn(kBadCases), badCaseName);

} // namespace
