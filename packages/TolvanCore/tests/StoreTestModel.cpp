/*
 * Builds the small model shared by the store tests, sets the test process's one store
 * configuration, and offers helpers for timestamps and file modes. The model and the store file
 * are made on first use in function-local statics, so later calls get the same ones. A failure
 * while making them is reported to the test that made the first call, and the functions still
 * return a value.
 */
#include <Platform/UserDefaultsImpl.h>
#include "StoreTestModel.h"

#include <TolvanCore/CoreConfiguration.h>

#include <Platform/EntityDescription.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace TolvanCore::StoreTesting {

using Platform::AttributeType;

std::shared_ptr<const Platform::ManagedObjectModel> model()
{
    static const std::shared_ptr<const Platform::ManagedObjectModel> shared = [] {
        auto made = std::make_shared<Platform::ManagedObjectModel>(1);
        made->addEntity("Snippet")
            .setClass<Snippet>()
            .addAttribute({ .name = "title", .type = AttributeType::String })
            .addAttribute({ .name = "timestamp", .type = AttributeType::Date, .isIndexed = true })
            .addAttribute({ .name = "checksum", .type = AttributeType::String })
            .addRelationship({ .name = "lists", .destination = "SnippetList", .inverse = "snippets", .isToMany = true })
            .addRelationship({ .name = "sourceApplication", .destination = "Application", .inverse = "snippets" });
        made->addEntity("TextSnippet", "Snippet").setClass<TextSnippet>().addAttribute({ .name = "text", .type = AttributeType::String });
        made->addEntity("SnippetList")
            .setClass<SnippetList>()
            .setAbstract(true)
            .addAttribute({ .name = "identifier", .type = AttributeType::String })
            .addAttribute({ .name = "name", .type = AttributeType::String })
            .addAttribute({ .name = "displayOrder", .type = AttributeType::Integer64, .defaultValue = 0 })
            .addRelationship({ .name = "snippets", .destination = "Snippet", .inverse = "lists", .isToMany = true });
        made->addEntity("Pinboard", "SnippetList").setClass<Pinboard>();
        made->addEntity("Application")
            .setClass<Application>()
            .addAttribute({ .name = "bundleIdentifier", .type = AttributeType::String, .isOptional = false })
            .addRelationship({ .name = "snippets", .destination = "Snippet", .inverse = "sourceApplication",
                .isToMany = true, .deleteRule = Platform::DeleteRule::Nullify });
        // Comes after all entities are added, because relationships refer to others by name and
        // some of those are added later: Snippet points to SnippetList and Application before
        // either exists.
        const auto status = made->finalize();
        if (!status)
            ADD_FAILURE() << "test model: " << status.error().message;
        return made;
    }();
    return shared;
}

// Counts from a fixed moment, so that tests do not depend on the clock: at(5) is five seconds
// after at(0).
Platform::Timestamp at(int seconds)
{
    return Platform::Timestamp(std::chrono::seconds(1'700'000'000 + seconds));
}

const std::filesystem::path& configuredStoreFile()
{
    // Declared before the file path so that it exists when the path is made; the folder is removed
    // when the process exits.
    static QTemporaryDir folder;
    static const std::filesystem::path file = [] {
        auto location = makeStoreLocation(std::filesystem::path(folder.path().toStdString()) / "Application Support");
        if (!location)
            ADD_FAILURE() << location.error().message;
        // Inside the static's initializer, so the configuration is set once however often the
        // function is called. If no location could be made, the path is empty.
        coreConfiguration().set(
            { location.valueOr({}), "iCloud.app.tolvan.Tolvan", std::make_shared<Platform::UserDefaultsImpl>() });
        return location.valueOr({});
    }();
    return file;
}

// Returns the permission bits with the set-user, set-group and sticky bits, or -1 if the path
// cannot be read. A file with mode 0100600 gives 0600, as the mask removes the file type. A
// symbolic link is not followed, so the answer is about the link itself.
int fileMode(const std::filesystem::path& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        return -1;
    return static_cast<int>(status.st_mode & 07777);
}

} // namespace TolvanCore::StoreTesting
