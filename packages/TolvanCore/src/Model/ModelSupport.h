#pragma once

#include <Platform/AttributeDescription.h>
#include <Platform/AttributedString.h>
#include <Platform/ManagedObjectContext.h>

#include <QByteArray>
#include <QString>

#include <TolvanCore/PasteboardItem.h>

#include <memory>
#include <optional>
#include <vector>
#include <string_view>

namespace TolvanCore::Model {

// Eight lower-case hex digits of the CRC-32 (IEEE) of the text's UTF-8 bytes.
QString crc32Checksum(const QString& text);
// The same of UTF-8 bytes as they are.
QString crc32Checksum(const QByteArray& utf8);

// The checksum of text, colour and link items: that of the first pasteboard
// item's plain text, else of the text of its rich text; absent when it has
// neither, or its rich text cannot be read.
std::optional<QString> firstTextChecksum(const std::vector<PasteboardItem>& items);
// The decimal text of XXH3-64 (fixed seed) of the bytes, exclusive-or the
// byte count, as signed 64-bit integers.
QString hashText(const QByteArray& bytes);

// The archive form of an attributed string, exact both ways.
std::shared_ptr<const Platform::TransformableCodec> attributedStringCodec();
Platform::Result<QByteArray> archiveAttributedString(const Platform::AttributedString& text);
Platform::Result<Platform::AttributedString> unarchiveAttributedString(const QByteArray& bytes);

// One logger per call: entities are used on several contexts' threads.
void logError(std::string_view source, std::string_view message);

// An error that the crash reporter would record (no reporter on this
// platform yet, so it goes to the log at error level).
void recordNonFatal(std::string_view source, std::string_view message);

} // namespace TolvanCore::Model
