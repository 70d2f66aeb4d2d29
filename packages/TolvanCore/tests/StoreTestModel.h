#pragma once

#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/Predicate.h>
#include <Platform/SortDescriptor.h>
#include <Platform/Value.h>

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

// A small model shaped like the store's (items with a kind below them, lists
// with two kinds, applications that need a bundle identifier), so the store
// plumbing is tested apart from the real entities' own behaviour.
namespace TolvanCore::StoreTesting {

class Snippet : public Platform::ManagedObject {
public:
    static constexpr const char* kEntityName = "Snippet";
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors()
    {
        return { { "timestamp", Platform::SortOrder::Descending } };
    }

    QString title() const { return stringValue("title").value_or(QString()); }
};

class TextSnippet : public Snippet {
public:
    static constexpr const char* kEntityName = "TextSnippet";
};

class SnippetList : public Platform::ManagedObject {
public:
    static constexpr const char* kEntityName = "SnippetList";
    static std::vector<Platform::SortDescriptor> defaultSortDescriptors() { return { { "displayOrder" } }; }
};

class Pinboard : public SnippetList {
public:
    static constexpr const char* kEntityName = "Pinboard";
};

class Application : public Platform::ManagedObject {
public:
    static constexpr const char* kEntityName = "Application";
};

// Finalized, made once.
std::shared_ptr<const Platform::ManagedObjectModel> model();

Platform::Timestamp at(int seconds);

// A store file inside a folder that makeStoreLocation made, for the one
// configuration a test process may set; every reader gets the same file.
const std::filesystem::path& configuredStoreFile();

int fileMode(const std::filesystem::path& path);

} // namespace TolvanCore::StoreTesting
