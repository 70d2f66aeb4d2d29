#include <TolvanCore/TolvanModel.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/ColorSnippet.h>
#include <TolvanCore/Device.h>
#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/LinkSnippet.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/SnippetData.h>
#include <TolvanCore/SnippetList.h>
#include <TolvanCore/TextSnippet.h>

#include "Model/ContentArchivePacking.h"
#include "Model/EntityDescriptions.h"
#include "Model/ModelSupport.h"

#include <Platform/Fatal.h>

#include <string>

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

// Version 7 keeps digests (hexadecimal text) as the bytes they spell and
// content archives in their packed form: a short text's item and content
// took three times its own size in names and digits.
AttributeDescription digest(std::string name, int version, bool isIndexed)
{
    AttributeDescription description = isIndexed ? indexed(std::move(name), AttributeType::String)
                                                 : attribute(std::move(name), AttributeType::String);
    description.storesHexAsBytes = version >= 7;
    return description;
}

AttributeDescription contentArchive(int version)
{
    AttributeDescription description = externalBytes("pasteboardItems");
    if (version >= 7)
        description.packing = Model::contentArchivePacking();
    return description;
}

void declareItems(Platform::ManagedObjectModel& model, int version)
{
    Platform::EntityDescription& item = model.addEntity("Snippet");
    item.setClass<Snippet>()
        .addAttribute(attribute("title", AttributeType::String))
        // Optional: an item made straight into a pinboard has none yet.
        .addAttribute(indexed("timestamp", AttributeType::Date))
        .addAttribute(attribute("createdAt", AttributeType::Date))
        .addAttribute(integer("displayOrderInPinboard"))
        .addAttribute(digest("checksum", version, true))
        .addRelationship(toOne("device", "Device", "snippets"))
        .addRelationship(toOne("sourceApplication", "Application", "snippets"))
        .addRelationship(toMany("lists", "SnippetList", "snippets"))
        // An item owns its content: deleting it deletes the record.
        .addRelationship(toOne("data", "SnippetData", "snippet", DeleteRule::Cascade));
    // Version 5: what names the item's sync record (Snippet::contentDigest).
    // Not indexed: a downloaded record finds its item through the sync
    // metadata's record name, and nothing else looks an item up by it; the
    // index took more room than the digest itself. A store made while it
    // was indexed keeps its index.
    if (version >= 5)
        item.addAttribute(digest("contentDigest", version, false));

    // Version 6 stores no preview for a short plain text (TextSnippet reads
    // it from the content): the columns stay those of version 5.
    model.addEntity("TextSnippet", "Snippet")
        .setClass<TextSnippet>()
        .addAttribute(AttributeDescription { .name = "preview", .type = AttributeType::Transformable,
            .codec = Model::attributedStringCodec() })
        .addAttribute(integer("textLength"));
    model.addEntity("ColorSnippet", "Snippet")
        .setClass<ColorSnippet>()
        .addAttribute(attribute("color", AttributeType::Integer64));
    model.addEntity("ImageSnippet", "Snippet")
        .setClass<ImageSnippet>()
        .addAttribute(attribute("imageSize", AttributeType::String))
        .addAttribute(externalBytes("preview"));
    model.addEntity("FileSnippet", "Snippet")
        .setClass<FileSnippet>()
        .addAttribute(attribute("path", AttributeType::String))
        .addAttribute(integer("numberOfFiles"))
        .addAttribute(integer("totalSize"))
        .addAttribute(externalBytes("preview"));
    model.addEntity("LinkSnippet", "Snippet")
        .setClass<LinkSnippet>()
        .addAttribute(attribute("url", AttributeType::URI))
        .addAttribute(attribute("urlName", AttributeType::String))
        .addAttribute(externalBytes("icon"))
        .addAttribute(externalBytes("image"));

    model.addEntity("SnippetData")
        .setClass<SnippetData>()
        .addAttribute(contentArchive(version))
        .addRelationship(toOne("snippet", "Snippet", "data"));
}

void declareListsAndOwners(Platform::ManagedObjectModel& model)
{
    model.addEntity("SnippetList")
        .setClass<SnippetList>()
        .setAbstract(true)
        .addAttribute(indexed("identifier", AttributeType::String))
        .addAttribute(attribute("name", AttributeType::String))
        .addAttribute(integer("displayOrder", true))
        // The repositories delete items that leave their last list themselves.
        .addRelationship(toMany("snippets", "Snippet", "lists"));
    model.addEntity("PasteboardHistory", "SnippetList")
        .setClass<PasteboardHistory>()
        .addAttribute(attribute("capacity", AttributeType::Integer64));
    model.addEntity("Pinboard", "SnippetList")
        .setClass<Pinboard>()
        .addAttribute(attribute("color", AttributeType::Integer64));

    model.addEntity("Application")
        .setClass<Application>()
        .addAttribute(indexed("bundleIdentifier", AttributeType::String))
        .addAttribute(attribute("name", AttributeType::String))
        .addAttribute(attribute("icon", AttributeType::Binary))
        .addAttribute(attribute("color", AttributeType::Integer64))
        .addRelationship(toMany("snippets", "Snippet", "sourceApplication"));

    model.addEntity("Device")
        .setClass<TolvanCore::Device>()
        .addAttribute(indexed("identifier", AttributeType::String))
        .addAttribute(attribute("name", AttributeType::String))
        .addAttribute(attribute("type", AttributeType::Integer64))
        .addRelationship(toMany("snippets", "Snippet", "device"));
}

// The sync's own bookkeeping; its classes come with the sync.
void declareSyncBookkeeping(Platform::ManagedObjectModel& model, int version)
{
    model.addEntity("ObjectChange")
        .addAttribute(integer("changeType"))
        .addAttribute(attribute("changedProperties", AttributeType::String))
        .addRelationship(toOne("metadata", "ObjectMetadata", "change"));
    model.addEntity("ObjectMetadata")
        .addAttribute(indexed("objectURI", AttributeType::String))
        .addAttribute(indexed("cloudKitRecordName", AttributeType::String))
        .addAttribute(attribute("cloudKitMetadata", AttributeType::Binary))
        // A pending change means nothing without its link.
        .addRelationship(toOne("change", "ObjectChange", "metadata", DeleteRule::Cascade));
    model.addEntity("ChangeToken")
        .addAttribute(indexed("zoneName", AttributeType::String))
        .addAttribute(attribute("tokenData", AttributeType::Binary));
    // Version 5: a downloaded item's reference (its "key") to a record the
    // store does not hold yet, kept by record names until that record comes.
    if (version >= 5)
        model.addEntity("PendingReference")
            .addAttribute(indexed("itemRecordName", AttributeType::String))
            .addAttribute(attribute("key", AttributeType::String))
            .addAttribute(indexed("targetRecordName", AttributeType::String));
}

} // namespace

std::shared_ptr<const Platform::ManagedObjectModel> makeTolvanModelOfVersion(int version)
{
    if (version < 4 || version > kCurrentModelVersion)
        Platform::fatalError("TolvanCore has no model version " + std::to_string(version) + " of this form");
    auto model = std::make_shared<Platform::ManagedObjectModel>(version);
    declareItems(*model, version);
    declareListsAndOwners(*model);
    declareSyncBookkeeping(*model, version);
    if (auto status = model->finalize(); !status)
        Platform::fatalError("TolvanCore model is invalid: " + status.error().message);
    return model;
}

std::shared_ptr<const Platform::ManagedObjectModel> makeTolvanModel()
{
    return makeTolvanModelOfVersion(kCurrentModelVersion);
}

} // namespace TolvanCore
