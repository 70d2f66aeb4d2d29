/*
 * Builds the object model for a schema version older than the current one, on first request, and
 * hands the same shared instance to later callers. legacyTolvanModel checks the number, then takes
 * versions from 4 up from makeTolvanModelOfVersion and the rest from makeLegacyModel. That builder
 * declares the items first and the lists and owners second, then finalizes the result. The two
 * halves refer to one another's entities by name, so finalizing has to wait until both have run.
 */
#include <TolvanCore/ModelMigration.h>

#include <TolvanCore/TolvanModel.h>

#include "Migration/LegacyObjectArchives.h"
#include "Model/EntityDescriptions.h"
#include "Model/ModelSupport.h"

#include <Platform/Fatal.h>

#include <array>
#include <mutex>

// The schemas of model versions 1 to 3. They are frozen: a store written by
// one of them must keep opening, so a change here is a change to what users
// have on disk. They differ from version 4 (TolvanModel.cpp, which declares
// versions 4 and 5) only in what the migration carries over: archived image
// and colour objects, file references, and no sync bookkeeping.
namespace TolvanCore {

namespace {

using Model::attribute;
using Model::externalBytes;
using Model::indexed;
using Model::integer;
using Model::toMany;
using Model::toOne;
using Platform::AttributeDescription;
using Platform::AttributeType;
using Platform::DeleteRule;

// Colour attribute stored as an archived object. The codec belongs to the schema: it decides how
// the bytes on disk turn into a QColor, for colour items, pinboards and applications alike.
AttributeDescription archivedColor(std::string name)
{
    return AttributeDescription { .name = std::move(name), .type = AttributeType::Transformable,
        .codec = Migration::archivedColorCodec() };
}

// Relationships are declared from both sides, and the last name in one is the relationship that
// answers it on the other entity: device here pairs with snippets on Device. Renaming one side
// means renaming the other, even where it stands in declareListsAndOwners.
void declareItems(Platform::ManagedObjectModel& model)
{
    // The cascade on data makes the content go when its item is deleted. The reverse side,
    // declared on SnippetData, has no such rule.
    model.addEntity("Snippet")
        .addAttribute(attribute("title", AttributeType::String))
        .addAttribute(indexed("timestamp", AttributeType::Date))
        .addAttribute(attribute("createdAt", AttributeType::Date))
        .addAttribute(integer("displayOrderInPinboard"))
        .addAttribute(indexed("checksum", AttributeType::String))
        .addRelationship(toOne("device", "Device", "snippets"))
        .addRelationship(toOne("sourceApplication", "Application", "snippets"))
        .addRelationship(toMany("lists", "SnippetList", "snippets"))
        .addRelationship(toOne("data", "SnippetData", "snippet", DeleteRule::Cascade));

    // The preview's codec comes from the Model helpers, not from the archives of this migration,
    // so a change to that codec also changes how these old stores are read.
    model.addEntity("TextSnippet", "Snippet")
        .addAttribute(AttributeDescription { .name = "preview", .type = AttributeType::Transformable,
            .codec = Model::attributedStringCodec() })
        .addAttribute(integer("textLength"));
    model.addEntity("ColorSnippet", "Snippet").addAttribute(archivedColor("color"));
    // Previews were stored as captured, whatever their size.
    model.addEntity("ImageSnippet", "Snippet")
        .addAttribute(attribute("imageSize", AttributeType::String))
        .addAttribute(externalBytes("preview"));
    // Deleting a file item takes its FileReference rows with it, as the cascade says; they have no
    // other owner in this model.
    model.addEntity("FileSnippet", "Snippet")
        .addAttribute(attribute("path", AttributeType::String))
        .addAttribute(integer("numberOfFiles"))
        .addAttribute(integer("totalSize"))
        .addAttribute(externalBytes("preview"))
        .addRelationship(toMany("fileReferences", "FileReference", "snippet", DeleteRule::Cascade));
    model.addEntity("LinkSnippet", "Snippet")
        .addAttribute(attribute("url", AttributeType::URI))
        .addAttribute(attribute("urlName", AttributeType::String))
        .addAttribute(externalBytes("icon"))
        .addAttribute(externalBytes("image"));

    model.addEntity("SnippetData")
        .addAttribute(externalBytes("pasteboardItems"))
        .addRelationship(toOne("snippet", "Snippet", "data"));
    // One copied file: its address and the bookmark that reopened it. The
    // content of a file item names its files too, which is why version 4
    // could let these go.
    model.addEntity("FileReference")
        .addAttribute(attribute("url", AttributeType::URI))
        .addAttribute(attribute("bookmarkData", AttributeType::Binary))
        .addRelationship(toOne("snippet", "FileSnippet", "fileReferences"));
}

// The version decides one thing here, the form of an application's icon. Versions 2 and 3
// therefore declare identical entities and differ only in the number given to the model.
void declareListsAndOwners(Platform::ManagedObjectModel& model, int version)
{
    // Abstract parent of the history and the pinboards. The lists relationship of an item points
    // at this parent, so one item can belong to the history and to several pinboards at once.
    model.addEntity("SnippetList")
        .setAbstract(true)
        .addAttribute(indexed("identifier", AttributeType::String))
        .addAttribute(attribute("name", AttributeType::String))
        .addAttribute(integer("displayOrder", true))
        .addRelationship(toMany("snippets", "Snippet", "lists"));
    model.addEntity("PasteboardHistory", "SnippetList").addAttribute(attribute("capacity", AttributeType::Integer64));
    model.addEntity("Pinboard", "SnippetList").addAttribute(archivedColor("color"));

    // Version 1 kept the icon as an archived image object, so it needs the image codec; versions 2
    // and 3 hold plain binary data under the same attribute name. The colour stays an archived
    // object in all three.
    model.addEntity("Application")
        .addAttribute(indexed("bundleIdentifier", AttributeType::String))
        .addAttribute(attribute("name", AttributeType::String))
        .addAttribute(version == 1
                ? AttributeDescription { .name = "icon", .type = AttributeType::Transformable,
                      .codec = Migration::archivedImageCodec() }
                : attribute("icon", AttributeType::Binary))
        .addAttribute(archivedColor("color"))
        .addRelationship(toMany("snippets", "Snippet", "sourceApplication"));

    model.addEntity("Device")
        .addAttribute(indexed("identifier", AttributeType::String))
        .addAttribute(attribute("name", AttributeType::String))
        .addAttribute(attribute("type", AttributeType::Integer64))
        .addRelationship(toMany("snippets", "Snippet", "device"));
}

// A model that does not finalize is an error in the declarations above, not in the user's data, so
// it ends the program instead of being reported to the caller.
std::shared_ptr<const Platform::ManagedObjectModel> makeLegacyModel(int version)
{
    auto model = std::make_shared<Platform::ManagedObjectModel>(version);
    declareItems(*model);
    declareListsAndOwners(*model, version);
    if (auto status = model->finalize(); !status)
        Platform::fatalError(
            "TolvanCore model version " + std::to_string(version) + " is invalid: " + status.error().message);
    return model;
}

} // namespace

std::shared_ptr<const Platform::ManagedObjectModel> legacyTolvanModel(int version)
{
    // This has to come before the index is worked out: version 0 would give -1, which becomes a
    // huge value as std::size_t and would reach far outside the arrays.
    if (version < 1 || version >= kCurrentModelVersion)
        Platform::fatalError("TolvanCore has no older model version " + std::to_string(version));
    // One slot for each version below the current one. The static pointers keep a built model
    // alive after its callers have let go of it.
    static std::array<std::shared_ptr<const Platform::ManagedObjectModel>, kCurrentModelVersion - 1> models;
    static std::array<std::once_flag, kCurrentModelVersion - 1> made;
    // Versions count from 1 and slots from 0: version 3 uses slot 2.
    const auto index = static_cast<std::size_t>(version - 1);
    // With a flag for each version, asking for one model does not build the others. Threads that
    // ask for the same version at once wait here until the pointer is stored, so reading it below
    // needs no lock.
    std::call_once(made[index],
        [&] { models[index] = version >= 4 ? makeTolvanModelOfVersion(version) : makeLegacyModel(version); });
    return models[index];
}

} // namespace TolvanCore
