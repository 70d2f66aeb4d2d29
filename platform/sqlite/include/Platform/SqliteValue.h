#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Platform {

// A value as SQLite takes and gives it: null, a 64-bit integer, a double,
// text (kept as UTF-8) or bytes. Empty text and empty bytes are values, not
// null; bytes may hold NULs. A plain value.
struct SqliteValue {
    enum class Type { Null, Integer, Real, Text, Blob };
    Type type { Type::Null };
    qint64 integer { 0 };
    double real { 0 };
    QByteArray bytes; // the text as UTF-8, or the blob

    static SqliteValue null() { return {}; }
    static SqliteValue fromInteger(qint64 value) { return { Type::Integer, value, 0, {} }; }
    static SqliteValue fromReal(double value) { return { Type::Real, 0, value, {} }; }
    static SqliteValue fromText(const QString& text) { return { Type::Text, 0, 0, text.toUtf8() }; }
    static SqliteValue fromUtf8(QByteArray utf8) { return { Type::Text, 0, 0, std::move(utf8) }; }
    static SqliteValue fromBlob(QByteArray blob) { return { Type::Blob, 0, 0, std::move(blob) }; }

    bool isNull() const { return type == Type::Null; }
    QString text() const { return QString::fromUtf8(bytes); }

    bool operator==(const SqliteValue&) const = default;
};

} // namespace Platform
