// tolvan-store-dump: prints the history of a store file, newest first, one
// line per item, for the whole-program tests:
//
//   <kind>\t<source application or ->\t<lists>\t<text>
//
// kind is the stored entity (TextSnippet, ImageSnippet, ...); text is the
// item's first plain text (or file path or address, or the text of rich text
// offered alone), line breaks shown as "\n". With --titles, each line ends
// in one more field: the title the user gave the item, or "-" for none. With
// --types, in one more after that: the stored content, each pasteboard item's
// types with their sizes in bytes ("public.png=214 image/svg+xml=80"), the
// items joined by " | ". Exits 1 when the store cannot be opened.
//
// The running program holds its store exclusively, so the dump reads a
// consistent copy taken through a read-only connection (VACUUM INTO) instead
// of opening the store itself. Content kept in files beside the store is not
// copied: items show their inline text only.

#include <TolvanCore/Application.h>
#include <TolvanCore/Fetchable.h>
#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

bool snapshot(const char* store, const std::string& copy)
{
    sqlite3* handle = nullptr;
    bool copied = sqlite3_open_v2(store, &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt* statement = nullptr;
    copied = copied && sqlite3_busy_timeout(handle, 5000) == SQLITE_OK
        && sqlite3_prepare_v2(handle, "VACUUM INTO ?", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_bind_text(statement, 1, copy.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_DONE;
    if (!copied)
        std::fprintf(stderr, "tolvan-store-dump: cannot copy the store: %s\n", handle ? sqlite3_errmsg(handle) : "?");
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return copied;
}

} // namespace

int main(int argc, char** argv)
{
    // Reading HTML needs fonts, and fonts a QGuiApplication; the tool draws
    // nothing, so it needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    bool withTitles = false;
    bool withTypes = false;
    bool isUsage = argc < 2;
    for (int index = 1; index + 1 < argc; ++index) {
        const std::string option = argv[index];
        if (option == "--titles")
            withTitles = true;
        else if (option == "--types")
            withTypes = true;
        else
            isUsage = true;
    }
    if (isUsage) {
        std::fprintf(stderr, "usage: tolvan-store-dump [--titles] [--types] <store file>\n");
        return 2;
    }
    const char* store = argv[argc - 1];
    QTemporaryDir scratch;
    const std::string copy = scratch.path().toStdString() + "/Tolvan.db";
    if (!scratch.isValid() || !snapshot(store, copy))
        return 1;
    auto container = Platform::PersistentContainer::open(TolvanCore::makeTolvanModel(), copy);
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
            else if (auto rich = content.front().attributedString())
                text = rich->string();
        }
        text.replace('\n', QStringLiteral("\\n"));
        const QString source = item->sourceApplication() ? item->sourceApplication()->bundleIdentifier() : "-";
        std::printf("%s\t%s\t%zu\t%s", item->entity().name().c_str(), qPrintable(source), item->lists().size(),
            qPrintable(text));
        if (withTitles) {
            QString title = item->title().value_or(QStringLiteral("-"));
            title.replace('\n', QStringLiteral("\\n"));
            std::printf("\t%s", qPrintable(title));
        }
        if (withTypes) {
            QStringList described;
            for (const TolvanCore::PasteboardItem& pasteboardItem : content) {
                QStringList types;
                for (const QString& type : pasteboardItem.types())
                    types.append(type + u'=' + QString::number(pasteboardItem.data(type).value_or(QByteArray()).size()));
                described.append(types.join(u' '));
            }
            std::printf("\t%s", qPrintable(described.join(QStringLiteral(" | "))));
        }
        std::printf("\n");
    }
    return 0;
}
