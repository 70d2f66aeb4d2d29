#pragma once

#include <TolvanCore/CollectionChange.h>

#include <Platform/FetchRequest.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/PersistentContainer.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace CollectionTestStore {

// A note of the small model the collection tests run on: a title, a rank
// that orders the notes, and an archived flag that takes a note out of the
// visible ones.
class Note : public Platform::ManagedObject {
public:
    QString title() const { return stringValue("title").value_or(QString()); }
    void setTitle(const QString& title) { setValue("title", title); }
    qint64 rank() const { return integerValue("rank").value_or(0); }
    void setRank(qint64 rank) { setValue("rank", rank); }
    bool isArchived() const { return boolValue("isArchived").value_or(false); }
    void setArchived(bool isArchived) { setValue("isArchived", isArchived); }
};

// Notes, plus tags that no note request fetches.
std::shared_ptr<const Platform::ManagedObjectModel> makeModel();

// Visible notes by rank.
Platform::FetchRequest visibleNotesByRank();

// An in-memory store per test and its view context.
class StoreTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Platform::ManagedObjectContext& view() { return container->viewContext(); }
    // The view context shared without ownership: the container owns it.
    std::shared_ptr<Platform::ManagedObjectContext> sharedView();
    Note* insertNote(Platform::ManagedObjectContext& context, const QString& title, qint64 rank, bool isArchived = false);
    // Saved notes "n0", "n1", ... with ranks 0, 10, 20, ...
    std::vector<Note*> insertSavedNotes(int count);
    void save(Platform::ManagedObjectContext& context);

    std::shared_ptr<const Platform::ManagedObjectModel> model;
    std::unique_ptr<Platform::PersistentContainer> container;
};

} // namespace CollectionTestStore
