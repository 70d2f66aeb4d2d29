#include <TolvanCore/ColorsMigrator.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/ColorPacking.h>
#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/Fetchable.h>
#include <TolvanCore/PersistentStack.h>
#include <TolvanCore/Pinboard.h>

#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

#include "Store/UndoRegistrationPause.h"

#include <Platform/ManagedObjectContext.h>
#include <Platform/Predicate.h>
#include <Platform/UndoManager.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace TolvanCore::ColorsMigrator {

namespace {

struct PaletteChange {
    std::uint64_t oldValue;
    std::uint64_t currentValue;
};

// The pinboard palette before its colours were toned down, each with the
// current colour that took its place. The current palette's pink has no
// old counterpart.
constexpr std::array<PaletteChange, 7> kPaletteChanges { {
    { 0xFFFF625C, 0xFFF0554D },
    { 0xFFFFAA47, 0xFFFA9214 },
    { 0xFFFFD64B, 0xFFFAB700 },
    { 0xFF83E163, 0xFF52CC64 },
    { 0xFF4EBDFA, 0xFF62A9F5 },
    { 0xFFD68FE7, 0xFFB663E0 },
    { 0xFFA4A4A7, 0xFF8F8F93 },
} };

void migratePinboards(Platform::ManagedObjectContext& context, const TolvanLogging::InjectedLogger& logger)
{
    auto pinboards = Fetchable<Pinboard>::fetchResult(context);
    if (!pinboards) {
        logger->error("Pinboard colours not migrated: " + pinboards.error().message);
        return;
    }
    for (Pinboard* pinboard : *pinboards) {
        const std::uint64_t packed = argbValue(pinboard->color());
        const auto change = std::ranges::find(kPaletteChanges, packed, &PaletteChange::oldValue);
        if (change != kPaletteChanges.end())
            pinboard->setColor(colorFromArgbValue(change->currentValue));
    }
}

void migrateApplications(Platform::ManagedObjectContext& context, const TolvanLogging::InjectedLogger& logger)
{
    // Only applications the table knows can change; fetching the rest would
    // load every icon at every launch for nothing.
    const auto& knownColors = Application::knownColors();
    std::vector<Platform::Value> knownIdentifiers;
    knownIdentifiers.reserve(static_cast<std::size_t>(knownColors.size()));
    for (auto entry = knownColors.keyBegin(); entry != knownColors.keyEnd(); ++entry)
        knownIdentifiers.emplace_back(*entry);
    auto applications = Fetchable<Application>::fetchResult(context,
        { .predicate = Platform::Key("bundleIdentifier").in(std::move(knownIdentifiers)) });
    if (!applications) {
        logger->error("Application colours not migrated: " + applications.error().message);
        return;
    }
    for (Application* application : *applications) {
        const auto known = knownColors.find(application->bundleIdentifier());
        if (known == knownColors.end())
            continue;
        const QColor tableColor = colorFromArgbValue(*known);
        // Writing an equal colour would still count as a change and cost a save.
        if (tableColor == application->color())
            continue;
        application->setPrimitiveValue("color", static_cast<qint64>(argbValue(tableColor)));
    }
}

} // namespace

void migrateIfNeeded()
{
    // The registration keeps the one view context, so every run gets the same.
    TolvanDI::Injected<std::shared_ptr<Platform::ManagedObjectContext>> injected { TolvanCore::managedObjectContext };
    Platform::ManagedObjectContext& context = **injected;
    Platform::UndoManager* undoManager = context.undoManager();
    const TolvanLogging::InjectedLogger logger { "ColorsMigrator" };

    {
        const UndoRegistrationPause pause(&context);
        context.performAndWait([&] {
            migratePinboards(context, logger);
            migrateApplications(context, logger);
        });
        // A failed save leaves the old colours stored; the next launch migrates again.
        if (const Platform::Status saved = saveIfNeeded(context); !saved)
            logger->error("The migrated colours were not saved: " + saved.error().description());
    }
    if (undoManager)
        undoManager->removeAllActions();
}

} // namespace TolvanCore::ColorsMigrator
