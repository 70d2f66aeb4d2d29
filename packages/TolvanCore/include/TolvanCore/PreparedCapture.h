#pragma once

#include <TolvanCore/FileSnippet.h>
#include <TolvanCore/ImageSnippet.h>
#include <TolvanCore/ItemBuilderImpl.h>
#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/Snippet.h>
#include <TolvanCore/TextSnippet.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class Workspace;
} // namespace Platform

namespace TolvanCore {

// One copy made ready for the item builder: its class, its checksum and
// content archive, and the values derived from outside input that its kind
// stores (the first image decoded and its preview encoded, rich text
// converted, the files measured and pictured).
//
// Clipboard content is outside input and can be made to cost: prepare runs
// on a worker queue, and the main thread then only looks up the checksum and
// inserts the values. A plain value: no thread of its own, no store.
//
// A kind whose values cannot be derived (an image that decodes to nothing,
// text that is not text) has them absent; the builder then makes no item, as
// the kind's factory would. Text that reads as empty while the copy holds
// bytes (markup around a picture reference) is content of no kind instead.
struct PreparedCapture {
    std::vector<PasteboardItem> items;
    ItemBuilderImpl::SnippetClass itemClass { ItemBuilderImpl::SnippetClass::snippet };
    // Absent when the content has no checksum or no archive.
    std::optional<SnippetContent> content;
    // Why `content` is absent, in words for the log (what is missing, never
    // any of the content); empty while it is present.
    std::string missingContentReason;
    std::optional<TextSnippet::Facts> text;
    std::optional<ImageSnippet::Facts> image;
    std::optional<FileSnippet::Facts> files;

    // Whether the copy is small plain text (a link, a colour code included),
    // whose preparation costs less than a worker queue's round trip; any
    // other type, or more than a few kilobytes, goes to the queue.
    static bool isQuickToPrepare(const std::vector<PasteboardItem>& items);

    // Files are measured with FileSnippet::systemWorkspace().
    static PreparedCapture prepare(std::vector<PasteboardItem> items);
    static PreparedCapture prepare(std::vector<PasteboardItem> items, std::shared_ptr<const Platform::Workspace> workspace,
        const FileSnippet::MeasureLimits& limits = {});
};

} // namespace TolvanCore
