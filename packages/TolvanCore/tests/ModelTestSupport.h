/*
 * Gives model tests a private in-memory container and builders for the items they store. SetUp
 * opens the container before each test body, and context(), countOf() and save() all work through
 * its view context, so what one test inserts is gone in the next. The free functions turn a
 * picture or a file path into a PasteboardItem.
 */
#pragma once

#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/TolvanModel.h>

#include <Platform/ImageCodec.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/PersistentContainer.h>

#include <QColor>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace TolvanCore::ModelTesting {

// A fresh in-memory store of the real model per test; its view context runs
// on the main queue, which is the test's thread.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened = Platform::PersistentContainer::openInMemory(makeTolvanModel());
        // A fatal failure in SetUp makes googletest skip the test body, so tests can use
        // m_container without a null check.
        ASSERT_TRUE(opened) << opened.error().message;
        m_container = std::move(*opened);
    }

    Platform::ManagedObjectContext& context() { return m_container->viewContext(); }

    template<typename T>
    std::size_t countOf()
    {
        auto count = context().count(Platform::FetchRequest(T::kEntityName));
        EXPECT_TRUE(count);
        // A failed count gives 0 but has already failed the test, so a test expecting 0 cannot
        // pass by accident.
        return count ? *count : 0;
    }

    void save()
    {
        auto status = context().save();
        ASSERT_TRUE(status) << status.error().message;
    }

    std::unique_ptr<Platform::PersistentContainer> m_container;
};

inline QImage solidImage(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // The pixels of a new QImage are uninitialised until they are filled.
    image.fill(color);
    return image;
}

inline QByteArray pngOf(const QImage& image)
{
    auto bytes = Platform::encodePng(image);
    return bytes ? *bytes : QByteArray();
}

inline PasteboardItem imageItem(const QImage& image, const char* type = "public.png")
{
    PasteboardItem item;
    item.setData(pngOf(image), QString::fromUtf8(type));
    return item;
}

inline PasteboardItem fileItem(const QString& path)
{
    PasteboardItem item;
    item.setData(QUrl::fromLocalFile(path).toEncoded(), QStringLiteral("public.file-url"));
    return item;
}

} // namespace TolvanCore::ModelTesting
