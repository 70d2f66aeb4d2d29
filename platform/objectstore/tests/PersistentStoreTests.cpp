/*
 * Checks that an object ID survives the trip through its URI text and that malformed or foreign
 * URIs give no ID. One test saves an object and parses its URI back through both the container and
 * the store; a parameterized suite then feeds the rows of kBadUris to the same two parsers. The
 * real store's identifier is put into a row first, so that the row fails for its own defect.
 */
#include "TestModel.h"

#include <Platform/PersistentStore.h>

namespace {

using namespace Platform;
using namespace TestModel;

class PersistentStoreTest : public StoreTest { };

TEST_F(PersistentStoreTest, UriRoundTripsToTheSameObject)
{
    ManagedObject* item = insertItem(view(), "x", 1, "TextItem");
    ASSERT_TRUE(view().save());
    // The save above has to come first: the "p" form of the URI carries the key of a saved object,
    // and an unsaved one has no resolvable URI.
    const QUrl uri = item->objectID().uriRepresentation();
    EXPECT_EQ(uri.toString(), QStringLiteral("x-tolvan://%1/TextItem/p%2").arg(container->store().identifier()).arg(item->objectID().key()));
    auto id = container->objectIDForURI(uri.toString());
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, item->objectID());
    EXPECT_EQ(&id->entity(), &item->entity());
    EXPECT_EQ(view().objectWithID(*id), item);
    EXPECT_EQ(container->store().objectIDForURI(uri), item->objectID());
}

TEST_F(PersistentStoreTest, TemporaryIdsHaveNoResolvableUri)
{
    ManagedObject* item = insertItem(view(), "x", 1);
    EXPECT_FALSE(container->objectIDForURI(item->objectID().uriRepresentation().toString()));
}

struct BadUri {
    const char* name;
    const char* text; // %1 = the store's uuid
};

// Accepting "p01" would give key 1 a second spelling. The 20-digit key exceeds
// 9223372036854775807, the largest signed 64-bit integer.
const BadUri kBadUris[] = {
    { "empty", "" },
    { "other_scheme", "x-coredata://%1/Item/p1" },
    { "upper_case_scheme", "X-TOLVAN://%1/Item/p1" },
    { "other_store", "x-tolvan://00000000-0000-0000-0000-000000000000/Item/p1" },
    { "unknown_entity", "x-tolvan://%1/Nope/p1" },
    { "entity_in_other_case", "x-tolvan://%1/item/p1" },
    { "temporary_key", "x-tolvan://%1/Item/t1" },
    { "missing_key", "x-tolvan://%1/Item/p" },
    { "non_integer_key", "x-tolvan://%1/Item/pabc" },
    { "key_with_sql", "x-tolvan://%1/Item/p1 OR 1=1" },
    { "negative_key", "x-tolvan://%1/Item/p-1" },
    { "zero_key", "x-tolvan://%1/Item/p0" },
    { "leading_zero", "x-tolvan://%1/Item/p01" },
    { "overflowing_key", "x-tolvan://%1/Item/p99999999999999999999" },
    { "trailing_slash", "x-tolvan://%1/Item/p1/" },
    { "extra_segment", "x-tolvan://%1/Item/p1/x" },
    { "query", "x-tolvan://%1/Item/p1?x=1" },
    { "fragment", "x-tolvan://%1/Item/p1#x" },
    { "missing_entity", "x-tolvan://%1//p1" },
    { "spaces", " x-tolvan://%1/Item/p1" },
};

class BadUriTest : public StoreTest, public testing::WithParamInterface<BadUri> { };

TEST_P(BadUriTest, GivesNoId)
{
    const QString text = QString::fromUtf8(GetParam().text).replace("%1", container->store().identifier());
    EXPECT_FALSE(container->objectIDForURI(text));
    // A QUrl may normalize (the scheme's case); what it keeps must still fail.
    if (QUrl(text).toString() == text) {
        EXPECT_FALSE(container->store().objectIDForURI(QUrl(text)));
    }
}

// gtest builds the test's name from this, so row names must be unique and hold only letters,
// digits and underscores.
std::string badUriName(const testing::TestParamInfo<BadUri>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadUriTest, testing::ValuesIn(kBadUris), badUriName);

} // namespace
