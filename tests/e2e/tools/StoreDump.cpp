// tolvan-store-dump: prints the history of a store file, newest first, one
// line per item, for the whole-program tests:
//
//   <kind>\t<source application or ->\t<lists>\t<text>
//
// kind is the stored entity (TextSnippet, ImageSnippet, ...); text is the
// item's first plain text (or file path or address), line breaks shown as
// "\n". Exits 1 when the store cannot be opened.

#include <TolvanCore/Application.h>
#include <TolvanCore/Fetchable.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvan-store-dump <store file>\n");
        return 2;
    }
    auto container = Platform::PersistentContainer::open(TolvanCore::makeTolvanModel(), argv[1]);
    if (!container) {
        std::fprintf(stderr, "tolvan-store-dump: %s\n", container.error().message.c_str());
        return 1;
    }
    Platform::ManagedObjectContext& context = (*container)->viewContext();
    auto histories = TolvanCore::Fetchable<TolvanCore::PasteboardHistory>::fetchResult(context);
    if (!histories) {
        std::fprintf(stderr, "tolvan-store-dump: %s\n", histories.error().message.c_str());
        return 1;
    }
    if (histories->empty())
        return 0;
    auto items = context.fetch(histories->front()->snippetsFetchRequest());
    if (!items) {
        std::fprintf(stderr, "tolvan-store-dump: %s\n", items.error().message.c_str());
        return 1;
    }
    for (Platform::ManagedObject* object : *items) {
        auto* item = dynamic_cast<TolvanCore::Snippet*>(object);
        if (!item)
            continue;
        QString text;
        const auto content = item->pasteboardItems();
        if (!content.empty()) {
            if (auto file = content.front().fileURL())
                text = file->toLocalFile();
            else if (auto string = content.front().string())
                text = *string;
            else if (auto url = content.front().url())
                text = url->toString();
        }
        text.replace('\n', QStringLiteral("\\n"));
        const QString source = item->sourceApplication() ? item->sourceApplication()->bundleIdentifier() : "-";
        std::printf("%s\t%s\t%zu\t%s\n", item->entity().name().c_str(), qPrintable(source), item->lists().size(),
            qPrintable(text));
    }
    return 0;
}
