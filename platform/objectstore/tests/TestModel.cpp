#include "TestModel.h"

#include "MainLoop.h"

namespace TestModel {

std::shared_ptr<const TransformableCodec> richTextCodec()
{
    auto codec = std::make_shared<TransformableCodec>();
    codec->encode = [](const TransformedValue& value) -> Result<QByteArray> {
        const RichText* text = value.as<RichText>();
        if (!text)
            return Error { ObjectStoreErrorCode::TypeMismatch, "not rich text" };
        if (text->text == QStringLiteral("unencodable"))
            return Error { ObjectStoreErrorCode::Validation, "refused" };
        return QByteArray(text->bold ? "B" : "P") + text->text.toUtf8();
    };
    codec->decode = [](const QByteArray& bytes) -> Result<TransformedValue> {
        if (bytes.isEmpty() || (bytes[0] != 'B' && bytes[0] != 'P'))
            return Error { ObjectStoreErrorCode::TypeMismatch, "bad rich text" };
        return TransformedValue(RichText { QString::fromUtf8(bytes.mid(1)), bytes[0] == 'B' });
    };
    return codec;
}

std::shared_ptr<ManagedObjectModel> makeModel(int version)
{
    auto model = std::make_shared<ManagedObjectModel>(version);
    EntityDescription& item = model->addEntity("Item");
    // Version 2 adds a summary, as a model version of the real store would.
    if (version >= 2)
        item.addAttribute({ .name = "summary", .type = AttributeType::String });
    item
        .setClass<Item>()
        .addAttribute({ .name = "title", .type = AttributeType::String })
        .addAttribute({ .name = "timestamp", .type = AttributeType::Date, .isIndexed = true })
        .addAttribute({ .name = "createdAt", .type = AttributeType::Date })
        .addAttribute({ .name = "checksum", .type = AttributeType::String, .isIndexed = true })
        .addAttribute({ .name = "displayOrder", .type = AttributeType::Integer64, .isOptional = false, .defaultValue = 0 })
        .addAttribute({ .name = "score", .type = AttributeType::Double })
        .addAttribute({ .name = "isPinned", .type = AttributeType::Boolean, .defaultValue = false })
        .addAttribute({ .name = "link", .type = AttributeType::URI })
        .addRelationship({ .name = "lists", .destination = "List", .inverse = "items", .isToMany = true })
        .addRelationship({ .name = "application", .destination = "Application", .inverse = "items" })
        .addRelationship({ .name = "content", .destination = "Content", .inverse = "item", .deleteRule = DeleteRule::Cascade });
    model->addEntity("TextItem", "Item")
        .setClass<TextItem>()
        .addAttribute({ .name = "text", .type = AttributeType::String })
        .addAttribute({ .name = "preview", .type = AttributeType::Transformable, .codec = richTextCodec() });
    model->addEntity("ImageItem", "Item")
        .addAttribute({ .name = "width", .type = AttributeType::Integer64 })
        .addAttribute({ .name = "preview", .type = AttributeType::Binary, .allowsExternalStorage = true });
    model->addEntity("List")
        .setAbstract(true)
        .addAttribute({ .name = "identifier", .type = AttributeType::String, .isIndexed = true })
        .addAttribute({ .name = "name", .type = AttributeType::String })
        .addAttribute({ .name = "position", .type = AttributeType::Integer64, .defaultValue = 0 })
        .addRelationship({ .name = "items", .destination = "Item", .inverse = "lists", .isToMany = true });
    model->addEntity("Pinboard", "List").addAttribute({ .name = "color", .type = AttributeType::Integer64 });
    model->addEntity("History", "List");
    model->addEntity("Application")
        .addAttribute({ .name = "bundleIdentifier", .type = AttributeType::String, .isOptional = false, .isIndexed = true })
        .addAttribute({ .name = "name", .type = AttributeType::String })
        .addRelationship({ .name = "items", .destination = "Item", .inverse = "application", .isToMany = true,
            .deleteRule = DeleteRule::Deny });
    model->addEntity("Content")
        .addAttribute({ .name = "bytes", .type = AttributeType::Binary, .allowsExternalStorage = true })
        .addRelationship({ .name = "item", .destination = "Item", .inverse = "content" });
    return model;
}

Timestamp at(int seconds)
{
    return Timestamp(std::chrono::seconds(1'700'000'000 + seconds));
}

void StoreTest::SetUp()
{
    ASSERT_TRUE(folder.isValid());
    Item::deriveChecksumOnSave = false;
    Item::willSaveCalls = 0;
    auto built = makeModel();
    ASSERT_TRUE(built->finalize()) << "test model";
    model = built;
    auto opened = PersistentContainer::open(model, storeFile());
    ASSERT_TRUE(opened) << opened.error().message;
    container = std::move(*opened);
}

void StoreTest::TearDown()
{
    Platform::drainMainQueue();
    container.reset();
    Platform::drainMainQueue();
}

void StoreTest::reopen()
{
    container.reset();
    Platform::drainMainQueue();
    auto opened = PersistentContainer::open(model, storeFile());
    ASSERT_TRUE(opened) << opened.error().message;
    container = std::move(*opened);
}

ManagedObject* StoreTest::insertItem(ManagedObjectContext& context, const QString& title, int seconds, const char* entity)
{
    ManagedObject* item = context.insertNewObject(entity);
    item->setValue("title", title);
    item->setValue("timestamp", at(seconds));
    return item;
}

std::vector<QString> StoreTest::titles(const std::vector<ManagedObject*>& objects) const
{
    std::vector<QString> result;
    for (ManagedObject* object : objects)
        result.push_back(object->stringValue("title").value_or(QStringLiteral("<nil>")));
    return result;
}

} // namespace TestModel
