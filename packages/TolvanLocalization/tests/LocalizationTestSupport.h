#pragma once

#include "BundleLocationOverride.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <string>

// Sets the locale variables the lookup reads, and restores them afterwards.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* lcAll)
    {
        for (auto& saved : m_saved) {
            if (const char* value = std::getenv(saved.name))
                saved.value = value;
            unsetenv(saved.name);
        }
        setenv("LC_ALL", lcAll, 1);
    }
    ~ScopedLocale()
    {
        for (const auto& saved : m_saved) {
            if (saved.value)
                setenv(saved.name, saved.value->c_str(), 1);
            else
                unsetenv(saved.name);
        }
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    Saved m_saved[3] { { "LC_ALL", {} }, { "LC_MESSAGES", {} }, { "LANG", {} } };
};

// A bundle in a temporary folder that the lookup uses while this lives. Write
// its files before the first lookup: a bundle is read once per location.
class TemporaryBundle {
public:
    TemporaryBundle()
        : m_path(m_dir.filePath(QStringLiteral("TolvanLocalization.bundle")))
    {
        QDir().mkpath(m_path);
        TolvanLocalization::setBundleLocationForTesting(m_path);
    }
    ~TemporaryBundle() { TolvanLocalization::setBundleLocationForTesting(std::nullopt); }
    TemporaryBundle(const TemporaryBundle&) = delete;
    TemporaryBundle& operator=(const TemporaryBundle&) = delete;

    // `file` is relative to the bundle, such as "de.lproj/Localizable.strings.json".
    void write(const QString& file, const QByteArray& contents) const
    {
        const QString path = m_path + QLatin1Char('/') + file;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile output(path);
        if (output.open(QIODevice::WriteOnly | QIODevice::Truncate))
            output.write(contents);
    }

    const QString& path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};
