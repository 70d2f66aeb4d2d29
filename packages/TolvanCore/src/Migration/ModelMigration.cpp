#include <TolvanCore/ModelMigration.h>

#include <TolvanCore/TolvanModel.h>

#include "Migration/V2ApplicationMigrationPolicy.h"
#include "Migration/V2PasteboardHistoryMigrationPolicy.h"
#include "Migration/V3FileReferenceMigrationPolicy.h"
#include "Migration/V3SnippetDataMigrationPolicy.h"
#include "Migration/V4ImageSnippetMigrationPolicy.h"
#include "Migration/V4PackedColorMigrationPolicy.h"
#include "Migration/V4SnippetDataMigrationPolicy.h"
#include "Migration/V5ContentDigestMigrationPolicy.h"
#include "Migration/V6TextPreviewMigrationPolicy.h"

#include <map>
#include <string>

namespace TolvanCore {

namespace {

using Policies = std::map<std::string, std::shared_ptr<Platform::MigrationPolicy>>;

// Every concrete entity that the step's two models share maps to its
// namesake, through the entity's policy when it has one. Entities that the
// destination no longer has are left behind.
Platform::MigrationStep step(std::shared_ptr<const Platform::ManagedObjectModel> source,
    std::shared_ptr<const Platform::ManagedObjectModel> destination, Policies policies)
{
    Platform::MigrationStep result { source, destination, {} };
    for (const Platform::EntityDescription* entity : source->entities()) {
        const Platform::EntityDescription* target = destination->entity(entity->name());
        if (entity->isAbstract() || !target || target->isAbstract())
            continue;
        const std::string& name = entity->name();
        auto policy = policies.find(name);
        result.mappings.push_back({ name + "To" + name, name, name, policy == policies.end() ? nullptr : policy->second });
    }
    return result;
}

// Every item entity, the plain one included, gets its digest.
Policies contentDigestPolicies()
{
    auto policy = std::make_shared<V5ContentDigestMigrationPolicy>();
    Policies policies;
    for (const char* entity : { "Snippet", "TextSnippet", "ColorSnippet", "ImageSnippet", "FileSnippet", "LinkSnippet" })
        policies.emplace(entity, policy);
    return policies;
}

} // namespace

std::vector<Platform::MigrationStep> tolvanMigrationSteps(std::shared_ptr<const Platform::ManagedObjectModel> current)
{
    if (!current || current->version() != kCurrentModelVersion)
        return {};
    return {
        step(legacyTolvanModel(1), legacyTolvanModel(2),
            {
                { "Application", std::make_shared<V2ApplicationMigrationPolicy>() },
                { "PasteboardHistory", std::make_shared<V2PasteboardHistoryMigrationPolicy>() },
            }),
        step(legacyTolvanModel(2), legacyTolvanModel(3),
            {
                { "FileReference", std::make_shared<V3FileReferenceMigrationPolicy>() },
                { "SnippetData", std::make_shared<V3SnippetDataMigrationPolicy>() },
            }),
        step(legacyTolvanModel(3), legacyTolvanModel(4),
            {
                { "Application", std::make_shared<V4ApplicationMigrationPolicy>() },
                { "ColorSnippet", std::make_shared<V4ColorSnippetMigrationPolicy>() },
                { "Pinboard", std::make_shared<V4PinboardMigrationPolicy>() },
                { "ImageSnippet", std::make_shared<V4ImageSnippetMigrationPolicy>() },
                { "SnippetData", std::make_shared<V4SnippetDataMigrationPolicy>() },
            }),
        step(legacyTolvanModel(4), legacyTolvanModel(5), contentDigestPolicies()),
        step(legacyTolvanModel(5), legacyTolvanModel(6),
            {
                { "TextSnippet", std::make_shared<V6TextPreviewMigrationPolicy>() },
            }),
        // Every value is written anew in its version 7 column form.
        step(legacyTolvanModel(6), std::move(current), {}),
    };
}

} // namespace TolvanCore
