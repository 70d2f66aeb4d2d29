/*
 * Exercises the two directions of syncing a managed object one key at a time: cloudKitValue turns
 * a stored property into an optional cloud value, and setCloudKitValue puts a received one back.
 * The fixture makes objects in the test's context, and the tests check both the value and the kind
 * it is held as. Export cases cover bytes, archives, assets, references and absent values. Import
 * cases mostly check what must stay unchanged when the incoming value is equal, missing, unknown
 * or of the wrong kind.
 */
#include <TolvanCore/SyncableManagedObject.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/TextSnippet.h>

#include "Model/ModelSupport.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

using ModelTesting::solidImage;

// Exported references carry the zone name they were asked for, so expected references are built
// from the same constant.
const QString kZone = QString::fromUtf8(kCloudRecordZoneName);

class CloudValueTest : public ModelTesting::ModelTest {
protected:
    // A fatal ASSERT needs a void function, so a failed make is only recorded here and the pointer
    // is returned either way.
    TextSnippet* textItem(const QString& text = QStringLiteral("hello"))
    {
        TextSnippet* item = TextSnippet::make(text, context());
        EXPECT_NE(item, nullptr);
        return item;
    }

    Application* application(const QString& bundleIdentifier)
    {
        QImage icon = solidImage(8, 8, Qt::red);
        return Application::create(bundleIdentifier, "App", icon, context());
    }

    // Only the identifier is set, because references name a pinboard by it.
    Pinboard* pinboard(const QString& identifier)
    {
        auto* board = context().insertNewObject<Pinboard>(Pinboard::kEntityName);
        board->setIdentifier(identifier);
        return board;
    }
};

TEST_F(CloudValueTest, KeysAndRecordNamesFollowTheEntity)
{
    TextSnippet* item = textItem();
    // The record name depends on the entity: a text item uses its checksum, an application its
    // bundle identifier.
    EXPECT_EQ(item->cloudKitRecordName(), item->checksum());
    EXPECT_TRUE(item->syncedPropertyKeys().contains("preview"));
    EXPECT_TRUE(item->syncedPropertyKeys().contains("data"));
    EXPECT_EQ(application("org.example")->cloudKitRecordName(), "org.example");
    // The pinboard's keys are compared as a whole set, so adding or dropping a synced key fails
    // here, while the item checks above only ask for membership.
    EXPECT_EQ(pinboard("board")->syncedPropertyKeys(), (std::set<std::string> { "identifier", "name", "displayOrder", "color" }));
}

TEST_F(CloudValueTest, PlainBytesGoAsBytesAndExternalBytesAsAnAsset)
{
    Application* app = application("org.example");
    auto icon = app->cloudKitValue("icon", kZone);
    ASSERT_TRUE(icon);
    // std::get throws when the variant holds another alternative, so this checks that the icon
    // goes as plain bytes as well as what they are.
    EXPECT_EQ(std::get<QByteArray>(*icon), *app->bytesValue("icon"));

    ImageSnippet* image = ImageSnippet::make({ ModelTesting::imageItem(solidImage(20, 20, Qt::red)) }, context());
    ASSERT_NE(image, nullptr);
    auto preview = image->cloudKitValue("preview", kZone);
    ASSERT_TRUE(preview);
    const auto* asset = std::get_if<CloudAsset>(&*preview);
    ASSERT_NE(asset, nullptr);
    // An asset holds its content compressed, so the comparison is made after unpacking.
    EXPECT_EQ(asset->decompressedData(), image->bytesValue("preview"));
    EXPECT_EQ(std::get<QString>(*image->cloudKitValue("imageSize", kZone)), "{20, 20}");
}

TEST_F(CloudValueTest, ATransformableGoesAsItsArchiveAndComesBack)
{
    TextSnippet* item = textItem();
    auto value = item->cloudKitValue("preview", kZone);
    ASSERT_TRUE(value);
    const QByteArray archive = std::get<QByteArray>(*value);
    EXPECT_EQ(Model::unarchiveAttributedString(archive).value(), *item->preview());
    // A short plain text keeps its preview in its content only; the record
    // field is the archive a stored preview would give.
    ASSERT_TRUE(item->value("preview").isNull());
    // The stored value is null while preview() still gives a text, so the exported archive has to
    // be built from that text at export time.
    EXPECT_EQ(archive, Model::archiveAttributedString(*item->preview()).value());

    TextSnippet* other = textItem(QStringLiteral("other"));
    save();
    other->setCloudKitValue(CloudValue(archive), "preview");
    EXPECT_EQ(other->preview()->string(), "hello");
    // Undecodable bytes keep what is there.
    other->setCloudKitValue(CloudValue(QByteArray("junk")), "preview");
    // The text is still "hello" from the archive set above, so a failed decode neither clears the
    // preview nor brings back "other".
    EXPECT_EQ(other->preview()->string(), "hello");
}

TEST_F(CloudValueTest, AnEqualPreviewRecordsNoChange)
{
    TextSnippet* item = textItem();
    // Saving first clears the pending insert, so hasChanges() below can only report what setting
    // the preview did.
    save();
    auto value = item->cloudKitValue("preview", kZone);
    ASSERT_TRUE(value);
    item->setCloudKitValue(value, "preview");
    EXPECT_FALSE(item->hasChanges());
}

TEST_F(CloudValueTest, KeysOutsideTheSetAndRelationsOfTheBaseRuleAreAbsent)
{
    Application* app = application("org.example");
    EXPECT_FALSE(app->cloudKitValue("snippets", kZone));
    TextSnippet* item = textItem();
    EXPECT_FALSE(item->cloudKitValue("device", kZone));
    EXPECT_FALSE(item->cloudKitValue("title", kZone)); // synced, but absent
    // No source has been set here. The same key gives a reference once an application is assigned,
    // so the absence comes from the empty relation.
    EXPECT_FALSE(item->cloudKitValue("sourceApplication", kZone));
}

TEST_F(CloudValueTest, ListsGoAsReferencesAndAnItemInNoListGivesAnEmptyList)
{
    TextSnippet* item = textItem();
    // An item in no list gives a present value holding zero references, unlike an unset source
    // application, which gives no value at all.
    auto none = item->cloudKitValue("lists", kZone);
    ASSERT_TRUE(none);
    EXPECT_TRUE(std::get<std::vector<CloudReference>>(*none).empty());

    item->addToList(*pinboard("board-1"));
    item->setSourceApplication(application("org.example"));
    auto lists = item->cloudKitValue("lists", kZone);
    EXPECT_EQ(std::get<std::vector<CloudReference>>(*lists), (std::vector<CloudReference> { { "board-1", kZone } }));
    EXPECT_EQ(std::get<CloudReference>(*item->cloudKitValue("sourceApplication", kZone)), (CloudReference { "org.example", kZone }));
}

TEST_F(CloudValueTest, ContentGoesAsAnAssetAndAbsentWithoutARecord)
{
    TextSnippet* item = textItem();
    auto data = item->cloudKitValue("data", kZone);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::get<CloudAsset>(*data).decompressedData(), item->data()->rawPasteboardItems());
    // The pointer is kept before the link is cut, since the record can no longer be reached
    // through the item when it is deleted.
    SnippetData* content = item->data();
    item->setData(nullptr);
    context().deleteObject(*content);
    EXPECT_FALSE(item->cloudKitValue("data", kZone));
}

TEST_F(CloudValueTest, ReceivedListsOnlyEverAdd)
{
    TextSnippet* item = textItem();
    auto* history = context().insertNewObject<PasteboardHistory>(PasteboardHistory::kEntityName);
    history->setIdentifier(PasteboardHistory::kIdentifier);
    item->addToList(*history);
    Pinboard* board = pinboard("board-1");
    // The incoming list omits the history and names one board that does not exist. The history
    // stays, "board-1" is added and "missing" is skipped, which gives two lists.
    item->setCloudKitValue(CloudValue(std::vector<CloudReference> { { "board-1", kZone }, { "missing", kZone } }), "lists");
    EXPECT_EQ(item->lists().size(), 2u);
    EXPECT_EQ(item->pinboard(), board);
}

TEST_F(CloudValueTest, AnUnknownApplicationLeavesTheSourceAsItIs)
{
    TextSnippet* item = textItem();
    Application* app = application("org.example");
    item->setSourceApplication(app);
    item->setCloudKitValue(CloudValue(CloudReference { "org.unknown", kZone }), "sourceApplication");
    EXPECT_EQ(item->sourceApplication(), app);
    // An absent value does not clear the relation; only a reference to an application that exists
    // changes it, as the last step shows.
    item->setCloudKitValue(std::nullopt, "sourceApplication");
    EXPECT_EQ(item->sourceApplication(), app);
    Application* other = application("org.other");
    item->setCloudKitValue(CloudValue(CloudReference { "org.other", kZone }), "sourceApplication");
    EXPECT_EQ(item->sourceApplication(), other);
}

TEST_F(CloudValueTest, EqualContentKeepsTheRecordAndNewContentReplacesIt)
{
    TextSnippet* item = textItem();
    save();
    SnippetData* original = item->data();
    auto same = CloudAsset::create(*original->rawPasteboardItems());
    ASSERT_TRUE(same);
    item->setCloudKitValue(CloudValue(*same), "data");
    // Pointers are compared, not bytes: equal content must keep the very same record and leave the
    // context without changes.
    EXPECT_EQ(item->data(), original);
    EXPECT_FALSE(context().hasChanges());

    const QByteArray other = *PasteboardItem::archiveList({ PasteboardItem::textItem("new") });
    auto replacement = CloudAsset::create(other);
    ASSERT_TRUE(replacement);
    item->setCloudKitValue(CloudValue(*replacement), "data");
    ASSERT_NE(item->data(), original);
    // The replaced record is already marked deleted before the save, and the count after it shows
    // that just the new one remains.
    EXPECT_TRUE(original->isDeleted());
    EXPECT_EQ(item->data()->rawPasteboardItems(), other);
    save();
    EXPECT_EQ(countOf<SnippetData>(), 1u);
}

TEST_F(CloudValueTest, ExternalBytesAreUnpackedFromAnAsset)
{
    ImageSnippet* image = ImageSnippet::make({ ModelTesting::imageItem(solidImage(20, 20, Qt::red)) }, context());
    ASSERT_NE(image, nullptr);
    // The 6 by 6 green image differs from the preview made from the 20 by 20 red one, so a match
    // can only come from the asset.
    const QByteArray png = ModelTesting::pngOf(solidImage(6, 6, Qt::green));
    auto asset = CloudAsset::create(png);
    ASSERT_TRUE(asset);
    image->setCloudKitValue(CloudValue(*asset), "preview");
    EXPECT_EQ(image->bytesValue("preview"), png);
    // Plain bytes are taken as they are; a reference is the wrong kind.
    image->setCloudKitValue(CloudValue(QByteArray("raw")), "preview");
    EXPECT_EQ(image->bytesValue("preview"), QByteArray("raw"));
    image->setCloudKitValue(CloudValue(CloudReference { "x", kZone }), "preview");
    EXPECT_EQ(image->bytesValue("preview"), QByteArray("raw"));
}

TEST_F(CloudValueTest, PlainValuesAreSetByKeyAndWrongKindsIgnored)
{
    TextSnippet* item = textItem();
    item->setCloudKitValue(CloudValue(QStringLiteral("Renamed")), "title");
    EXPECT_EQ(item->title(), "Renamed");
    // An integer is the wrong kind for a text property, so the title set just before stays.
    item->setCloudKitValue(CloudValue(qint64 { 7 }), "title");
    EXPECT_EQ(item->title(), "Renamed");
    // "hello" has 5 characters, so reading back 42 shows that the received number is stored as
    // sent and not worked out from the text.
    item->setCloudKitValue(CloudValue(qint64 { 42 }), "textLength");
    EXPECT_EQ(item->textLength(), 42);
}

} // namespace
} // namespace TolvanCore
