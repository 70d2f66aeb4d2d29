/*
 * Gives the defaults tests their file helpers, a strict comparison and readable failure output.
 * The printing function sits in the namespace of the value type, where gtest looks it up by
 * argument type.
 */
#pragma once

#include "DefaultsJson.h"

#include <Platform/DefaultsValue.h>

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace Platform {

// Lets failures show the value rather than its bytes.
inline void PrintTo(const DefaultsValue& value, std::ostream* os)
{
    *os << DefaultsJson::encode(value).dump();
}

} // namespace Platform

namespace DefaultsTest {

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string readFile(const std::filesystem::path& file)
{
    QFile stream(QString::fromStdString(file.string()));
    if (!stream.open(QIODevice::ReadOnly))
        return {};
    return stream.readAll().toStdString();
}

// Binary mode writes the bytes unchanged, so tests can compare contents exactly.
inline void writeFile(const std::filesystem::path& file, const std::string& contents)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << contents;
}

inline std::vector<std::string> fileNames(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

inline unsigned permissions(const std::filesystem::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask removes the file type: a regular file with mode 0100600 gives 0600.
    return info.st_mode & 07777;
}

// Equality that also tells NaN from NaN-less and -0.0 from 0.0, which
// operator== cannot.
inline void expectIdentical(const Platform::DefaultsValue& expected, const Platform::DefaultsValue& actual)
{
    const double* expectedNumber = expected.asDouble();
    const double* actualNumber = actual.asDouble();
    if (expectedNumber && actualNumber) {
        if (std::isnan(*expectedNumber)) {
            EXPECT_TRUE(std::isnan(*actualNumber)) << *actualNumber;
            return;
        }
        // 0.0 and -0.0 compare equal, so the sign needs its own check.
        EXPECT_EQ(std::signbit(*expectedNumber), std::signbit(*actualNumber));
    }
    EXPECT_EQ(expected, actual);
}

} // namespace DefaultsTest
