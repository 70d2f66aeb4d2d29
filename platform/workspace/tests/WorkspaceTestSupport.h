#pragma once

#include <Platform/Result.h>
#include <Platform/WorkspaceError.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <ostream>
#include <variant>

// What a workspace call should answer: a value or an error code.
template<typename T>
using Answer = std::variant<T, Platform::WorkspaceErrorCode>;

template<typename T>
testing::AssertionResult answers(const Platform::Result<T>& result, const Answer<T>& expected)
{
    if (const auto* code = std::get_if<Platform::WorkspaceErrorCode>(&expected)) {
        if (result.isError() && hasCode(result.error(), *code))
            return testing::AssertionSuccess();
        if (result.isError())
            return testing::AssertionFailure() << "failed with " << result.error().description()
                                               << ", expected code "
                                               << static_cast<int>(*code);
        return testing::AssertionFailure() << "succeeded, expected code " << static_cast<int>(*code);
    }
    if (result.isError())
        return testing::AssertionFailure() << "failed with " << result.error().description();
    if (result.value() == std::get<T>(expected))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "answered another value";
}

inline void writeFile(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(size, 'x')), size);
}

// A sparse file: its size costs no disk.
inline void writeSparseFile(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

// The target is stored exactly as given, relative ones included.
inline void makeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << "cannot make a link";
}

inline void makeFolder(const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }
