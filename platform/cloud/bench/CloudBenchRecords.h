#pragma once

#include <Platform/CloudRecord.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace Platform::CloudBench {

// Records shaped like a synced text item: ten fields and a 4 KiB asset, each
// record with its own asset bytes, as each item has its own content.
class ItemRecords {
public:
    explicit ItemRecords(const QTemporaryDir& folder, QString zone = QStringLiteral("Main"))
        : m_folder(folder)
        , m_zone(std::move(zone))
    {
    }

    std::vector<CloudRecord> next(int count)
    {
        std::vector<CloudRecord> records;
        for (int index = 0; index < count; ++index) {
            const int name = m_nextName++;
            CloudRecord record("Item", CloudRecordID { QString("item-%1").arg(name), m_zone });
            record.set("title", QString(200, QLatin1Char('t')));
            record.set("type", QStringLiteral("public.utf8-plain-text"));
            record.set("created", CloudTimestamp { 1'700'000'000'000 + name });
            record.set("modified", CloudTimestamp { 1'700'000'000'000 + name });
            record.set("lastUsed", CloudTimestamp { 1'700'000'000'000 + name });
            record.set("useCount", std::int64_t(3));
            record.set("size", std::int64_t(4096));
            record.set("score", 0.5);
            record.set("checksum", QByteArray(32, 'c'));
            record.set("content", CloudAssetFile { assetFile(name) });
            records.push_back(std::move(record));
        }
        return records;
    }

private:
    QString assetFile(int index)
    {
        const QString path = m_folder.filePath(QString("asset-%1.bin").arg(index));
        if (!QFile::exists(path)) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                std::abort();
            QByteArray bytes(4096, 'a');
            std::memcpy(bytes.data(), &index, sizeof(index));
            file.write(bytes);
        }
        return path;
    }

    const QTemporaryDir& m_folder;
    QString m_zone;
    int m_nextName { 0 };
};

} // namespace Platform::CloudBench
