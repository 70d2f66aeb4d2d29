#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <utility>

namespace Platform {

// One item of the system clipboard as the platform offers it: its types in
// order, each listed once, and the bytes of each. A type may be listed
// without bytes (the owner named it but gave nothing for it); readers pass
// such a type over and writers skip it.
//
// A plain value with no thread of its own.
class SystemPasteboardItem {
public:
    SystemPasteboardItem() = default;
    // The types in the order given, each with its bytes.
    SystemPasteboardItem(std::initializer_list<std::pair<QString, QByteArray>> entries);

    const QStringList& types() const { return m_types; }
    // Absent when the type is not listed or is listed without bytes.
    std::optional<QByteArray> data(const QString& type) const;
    bool hasData(const QString& type) const;

    // Lists the type at the end unless it is listed already, then keeps the
    // bytes (replacing earlier ones); absent bytes leave it listed without.
    void setData(const QString& type, std::optional<QByteArray> data);

    bool operator==(const SystemPasteboardItem&) const = default;

private:
    // The bytes of each type, at the type's index. A hash per item would
    // cost about a kilobyte even for one type, and a copy of many files
    // makes one item per file; an item lists few types (the reader caps
    // them), so looking one up is a short scan. Shared on copy, like the
    // type list: items are copied on their way from the reader.
    QStringList m_types;
    QList<std::optional<QByteArray>> m_data;
};

} // namespace Platform
