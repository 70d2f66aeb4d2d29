#pragma once

#include <Platform/AttributeDescription.h>

#include <memory>

namespace TolvanCore::Model {

// The column form of content archives (SnippetData's "pasteboardItems"):
// most copies are one pasteboard item of one type, whose archive spends
// some ninety bytes on the class name, the keys and the type named twice
// around the copied bytes. Such an archive is kept as one byte naming its
// type and the bytes between those fixed runs, exactly as archived, so it
// reads back byte for byte; any other archive, and bytes that are no
// archive, are kept as they are. The list of types is part of the stored
// format: types are only ever appended to it.
std::shared_ptr<const Platform::ColumnPacking> contentArchivePacking();

} // namespace TolvanCore::Model
