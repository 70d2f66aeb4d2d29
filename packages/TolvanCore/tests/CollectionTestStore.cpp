#include "CollectionTestStore.h"

#include <Platform/Predicate.h>

namespace CollectionTestStore {

using namespace Platform;

std::shared_ptr<const ManagedObjectModel> makeModel()
{
    auto model = std::make_shared<ManagedObjectModel>(1);
    model->addEntity("Note")
        .setClass<Note>()
        .addAttribute({ .name = "title", .type = AttributeType::String })
        .addAttribute({ .name = "rank", .type = AttributeType::Integer64, .isOptional = false, .defaultValue = 0 })
        .addAttribute({ .name = "isArchived", .type = AttributeType::Boolean, .isOptional = false, .defaultValue = false });
    model->addEntity("Tag").addAttribute({ .name = "name", .type = AttributeType::String });
    if (auto status = model->finalize(); !status)
        ADD_FAILURE() << "test model: " << status.error().message;
    return model;
}

FetchRequest visibleNotesByRank()
{
    FetchRequest request("Note");
    request.predicate = Key("isArchived") == Value(false);
    request.sortDescriptors = { { "rank", SortOrder::Ascending } };
    request.fetchBatchSize = 20;
    return request;
}

void StoreTest::SetUp()
{
    model = makeModel();
    auto opened = PersistentContainer::openInMemory(model);
    ASSERT_TRUE(opened) << opened.error().message;
    container = std::move(*opened);
}

void StoreTest::TearDown()
{
    container.reset();
}

std::shared_ptr<ManagedObjectContext> StoreTest::sharedView()
{
    return std::shared_ptr<ManagedObjectContext>(&view(), [](ManagedObjectContext*) { });
}

Note* StoreTest::insertNote(ManagedObjectContext& context, const QString& title, qint64 rank, bool isArchived)
{
    auto* note = context.insertNewObject<Note>("Note");
    note->setTitle(title);
    note->setRank(rank);
    note->setArchived(isArchived);
    return note;
}

std::vector<Note*> StoreTest::insertSavedNotes(int count)
{
    std::vector<Note*> notes;
    for (int index = 0; index < count; ++index)
        notes.push_back(insertNote(view(), QStringLiteral("n%1").arg(index), index * 10));
    save(view());
    return notes;
}

void StoreTest::save(ManagedObjectContext& context)
{
    auto saved = context.save();
    ASSERT_TRUE(saved) << saved.error().message;
}

} // namespace CollectionTestStore
