#pragma once

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentContainer.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace TestModel {

using namespace Platform;

// A transformable value type: rich text stands in for what the real model keeps.
struct RichText {
    QString text;
    bool bold { false };
    bool operator==(const RichText&) const = default;
};

// Items fill in their creation date on insert and can be told to derive a
// checksum from their title when saved (a will-save hook that changes them).
class Item : public ManagedObject {
public:
    static inline bool deriveChecksumOnSave = false;
    static inline int willSaveCalls = 0;

    std::optional<QString> title() const { return stringValue("title"); }
    void setTitle(const QString& title) { setValue("title", title); }

protected:
    void awakeFromInsert() override { setPrimitiveValue("createdAt", toTimestamp(std::chrono::system_clock::now())); }
    void willSave() override
    {
        ++willSaveCalls;
        if (deriveChecksumOnSave && title())
            setValue("checksum", QStringLiteral("sum:") + *title());
    }
};

class TextItem : public Item { };

std::shared_ptr<const TransformableCodec> richTextCodec();
// The test model; version 2 and later add Item.summary.
std::shared_ptr<ManagedObjectModel> makeModel(int version = 1);

Timestamp at(int seconds);

// A temp folder per test with a file store and its view context.
class StoreTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path storeFile() const { return std::filesystem::path(folder.path().toStdString()) / "Store" / "Tolvan.db"; }
    ManagedObjectContext& view() { return container->viewContext(); }
    ManagedObject* insertItem(ManagedObjectContext& context, const QString& title, int seconds, const char* entity = "Item");
    std::vector<QString> titles(const std::vector<ManagedObject*>& objects) const;
    void reopen();

    QTemporaryDir folder;
    std::shared_ptr<const ManagedObjectModel> model;
    std::unique_ptr<PersistentContainer> container;
};

} // namespace TestModel
