#include <TolvanCore/TolvanModel.h>

#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/TextSnippet.h>

#include "ModelTestSupport.h"

#include <Platform/EntityDescription.h>

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

using ModelTesting::ModelTest;

TEST(TolvanModelTest, DeclaresEveryEntityAtTheCurrentVersion)
{
    auto model = makeTolvanModel();
    EXPECT_EQ(model->version(), 7);
    for (const char* name : { "Snippet", "TextSnippet", "ColorSnippet", "ImageSnippet", "FileSnippet", "LinkSnippet",
             "SnippetData", "SnippetList", "PasteboardHistory", "Pinboard", "Application", "Device", "ObjectChange",
             "ObjectMetadata", "ChangeToken", "PendingReference" })
        EXPECT_NE(model->entity(name), nullptr) << name;
}

struct InheritanceCase {
    const char* name;
    const char* entity;
    const char* parent;
};

class TolvanModelInheritanceTest : public testing::TestWithParam<InheritanceCase> {};

TEST_P(TolvanModelInheritanceTest, KindsSitBelowTheirParent)
{
    auto model = makeTolvanModel();
    const auto* entity = model->entity(GetParam().entity);
    ASSERT_NE(entity, nullptr);
    ASSERT_NE(entity->parent(), nullptr);
    EXPECT_EQ(entity->parent()->name(), GetParam().parent);
}

const InheritanceCase kInheritance[] = {
    { "text", "TextSnippet", "Snippet" },
    { "colour", "ColorSnippet", "Snippet" },
    { "image", "ImageSnippet", "Snippet" },
    { "file", "FileSnippet", "Snippet" },
    { "link", "LinkSnippet", "Snippet" },
    { "history", "PasteboardHistory", "SnippetList" },
    { "pinboard", "Pinboard", "SnippetList" },
};

INSTANTIATE_TEST_SUITE_P(Cases, TolvanModelInheritanceTest, testing::ValuesIn(kInheritance),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TolvanModelTest, LargeBytesMayLiveOutsideTheStoreAndKeysAreIndexed)
{
    auto model = makeTolvanModel();
    EXPECT_TRUE(model->entity("SnippetData")->attribute("pasteboardItems")->allowsExternalStorage);
    EXPECT_TRUE(model->entity("ImageSnippet")->attribute("preview")->allowsExternalStorage);
    EXPECT_TRUE(model->entity("Snippet")->attribute("timestamp")->isIndexed);
    EXPECT_TRUE(model->entity("Snippet")->attribute("checksum")->isIndexed);
    EXPECT_TRUE(model->entity("Application")->attribute("bundleIdentifier")->isIndexed);
    EXPECT_TRUE(model->entity("SnippetList")->attribute("identifier")->isIndexed);
    EXPECT_TRUE(model->entity("Device")->attribute("identifier")->isIndexed);
    EXPECT_TRUE(model->entity("SnippetList")->isAbstract());
}

TEST_F(ModelTest, AFetchOfItemsIncludesEveryKind)
{
    ASSERT_NE(Snippet::make({}, context()), nullptr);
    ASSERT_NE(TextSnippet::make(QStringLiteral("text"), context()), nullptr);
    save();
    EXPECT_EQ(countOf<Snippet>(), 2u);
    EXPECT_EQ(countOf<TextSnippet>(), 1u);
}

TEST_F(ModelTest, DeletingAnItemDeletesItsContent)
{
    Snippet* item = Snippet::make({ PasteboardItem::textItem("x") }, context());
    ASSERT_NE(item, nullptr);
    save();
    context().deleteObject(*item);
    save();
    EXPECT_EQ(countOf<SnippetData>(), 0u);
}

TEST_F(ModelTest, AnItemWithoutTimestampIsSaved)
{
    Snippet* item = TextSnippet::make(QStringLiteral("first run"), context());
    ASSERT_NE(item, nullptr);
    auto* board = context().insertNewObject<Pinboard>(Pinboard::kEntityName);
    item->addToList(*board);
    save();
    EXPECT_FALSE(item->timestamp());
}

} // namespace
} // namespace TolvanCore
