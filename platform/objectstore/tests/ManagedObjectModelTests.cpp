/*
 * Checks that finalizing a model refuses faulty declarations with a telling error, and that a good
 * model gives subentities their parent's properties. The refusals are table-driven: each row
 * declares one faulty model, and a single test finalizes it and looks for part of the message. The
 * inheritance test runs on the model that the other store tests share.
 */
#include "TestModel.h"

#include <Platform/ObjectStoreError.h>

#include <functional>

namespace {

using namespace Platform;

// The message part is searched for inside the error text, so the rest of the wording may change
// without breaking a row.
struct ModelCase {
    const char* name;
    std::function<void(ManagedObjectModel&)> declare;
    const char* messagePart;
};

// The declare functions report nothing themselves, even for a bad name or a second entity "A";
// faults come to light in finalize().
const ModelCase kBadModels[] = {
    { "unknown_parent", [](ManagedObjectModel& m) { m.addEntity("Child", "Missing"); }, "unknown parent" },
    { "entity_twice", [](ManagedObjectModel& m) { m.addEntity("A"); m.addEntity("A"); }, "declared twice" },
    { "name_with_quote", [](ManagedObjectModel& m) { m.addEntity("A\"; DROP"); }, "invalid entity name" },
    { "reserved_leading_underscore", [](ManagedObjectModel& m) { m.addEntity("A").addAttribute({ .name = "_pk" }); }, "invalid property name" },
    { "cycle", [](ManagedObjectModel& m) { m.addEntity("A", "B"); m.addEntity("B", "A"); }, "inherits from itself" },
    { "property_redeclared_in_child", [](ManagedObjectModel& m) {
         m.addEntity("A").addAttribute({ .name = "x" });
         m.addEntity("B", "A").addAttribute({ .name = "x" }); }, "declared twice" },
    { "missing_inverse", [](ManagedObjectModel& m) {
         m.addEntity("A").addRelationship({ .name = "b", .destination = "B", .inverse = "a" });
         m.addEntity("B"); }, "no inverse" },
    { "inverse_names_another", [](ManagedObjectModel& m) {
         // Both b and c claim a as their inverse, but a names c, so b is left with an inverse that
         // does not point back.
         m.addEntity("A").addRelationship({ .name = "b", .destination = "B", .inverse = "a" })
             .addRelationship({ .name = "c", .destination = "B", .inverse = "a" });
         m.addEntity("B").addRelationship({ .name = "a", .destination = "A", .inverse = "c" }); }, "do not name each other" },
    { "unknown_destination", [](ManagedObjectModel& m) { m.addEntity("A").addRelationship({ .name = "b", .destination = "Nope", .inverse = "a" }); }, "unknown destination" },
    { "transformable_without_codec", [](ManagedObjectModel& m) { m.addEntity("A").addAttribute({ .name = "x", .type = AttributeType::Transformable }); }, "needs a codec" },
    { "external_storage_on_text", [](ManagedObjectModel& m) { m.addEntity("A").addAttribute({ .name = "x", .allowsExternalStorage = true }); }, "external storage" },
    { "default_of_wrong_type", [](ManagedObjectModel& m) { m.addEntity("A").addAttribute({ .name = "x", .type = AttributeType::Date, .defaultValue = Value("now") }); }, "default value" },
    { "column_clash", [](ManagedObjectModel& m) {
         // A property that a child adds gets a column prefixed with the child's name. B's x
         // therefore wants the column B_x, which the parent's own attribute already has, although
         // the property names differ.
         m.addEntity("A").addAttribute({ .name = "B_x" });
         m.addEntity("B", "A").addAttribute({ .name = "x" }); }, "taken twice" },
};

class BadModelTest : public testing::TestWithParam<ModelCase> { };

TEST_P(BadModelTest, IsRefusedWithAReason)
{
    ManagedObjectModel model(1);
    GetParam().declare(model);
    auto status = model.finalize();
    ASSERT_FALSE(status);
    EXPECT_TRUE(hasCode(status.error(), ObjectStoreErrorCode::InvalidModel));
    EXPECT_NE(status.error().message.find(GetParam().messagePart), std::string::npos) << status.error().message;
    // A refused model must not count as finalized, or a store could be opened with it.
    EXPECT_FALSE(model.isFinalized());
}

std::string modelCaseName(const testing::TestParamInfo<ModelCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadModelTest, testing::ValuesIn(kBadModels), modelCaseName);

TEST(ManagedObjectModelTest, SubentitiesInheritPropertiesAtTheSameSlots)
{
    auto model = TestModel::makeModel();
    ASSERT_TRUE(model->finalize());
    const EntityDescription* item = model->entity("Item");
    const EntityDescription* text = model->entity("TextItem");
    const EntityDescription* image = model->entity("ImageItem");
    ASSERT_TRUE(item && text && image);
    // The child shares the parent's description itself, not a copy, so a slot found through Item
    // is valid for a TextItem too.
    EXPECT_EQ(text->attribute("timestamp"), item->attribute("timestamp"));
    EXPECT_EQ(text->attribute("timestamp")->slot, item->attribute("timestamp")->slot);
    EXPECT_EQ(item->attribute("preview"), nullptr);
    // Siblings may share a property name with different types: each has its own column.
    EXPECT_EQ(text->attribute("preview")->type, AttributeType::Transformable);
    EXPECT_EQ(image->attribute("preview")->type, AttributeType::Binary);
    // Subentities live in one table with their root, so the two previews would overwrite each
    // other's type if they shared a column.
    EXPECT_NE(text->attribute("preview")->column, image->attribute("preview")->column);
    EXPECT_TRUE(text->isKindOf(*item));
    EXPECT_FALSE(item->isKindOf(*text));
    EXPECT_EQ(&text->root(), item);
    // Three: Item itself, TextItem and ImageItem.
    EXPECT_EQ(item->selfAndSubentities().size(), 3u);
    EXPECT_TRUE(model->entity("List")->isAbstract());
    EXPECT_TRUE(item->relationship("lists")->isManyToMany());
    EXPECT_FALSE(item->relationship("application")->isManyToMany());
    // The lists and items ends are two relationships but one relation, and it is counted once.
    EXPECT_EQ(model->joinRelationships().size(), 1u);
    EXPECT_NE(dynamic_cast<TestModel::TextItem*>(text->makeObject().get()), nullptr);
    // ImageItem must yield at least an Item, so that Item's hooks run for it as well.
    EXPECT_NE(dynamic_cast<TestModel::Item*>(image->makeObject().get()), nullptr) << "inherits its parent's class";
}

} // namespace
