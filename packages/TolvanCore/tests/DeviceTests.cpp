#include <TolvanCore/Device.h>

#include <TolvanCore/Snippet.h>

#include "ModelTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

class DeviceTest : public ModelTesting::ModelTest {
protected:
    void writeFact(const char* relativePath, const QByteArray& text)
    {
        const QString path = m_root.filePath(QString::fromUtf8(relativePath));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QTemporaryDir m_root;
};

TEST_F(DeviceTest, TheRecordKeepsItsFirstName)
{
    writeFact("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    writeFact("sys/class/dmi/id/product_name", "MacBookPro18,3\n");
    const TolvanPlatform::Device machine(m_root.path());
    auto first = TolvanCore::Device::current(context(), machine);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->name(), "MacBook Pro");
    EXPECT_EQ((*first)->identifier(), machine.serialNumber());
    save();

    writeFact("sys/class/dmi/id/product_name", "XPS 13 9370\n");
    auto second = TolvanCore::Device::current(context(), machine);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    EXPECT_EQ((*second)->name(), "MacBook Pro");
    EXPECT_EQ(countOf<TolvanCore::Device>(), 1u);
}

TEST_F(DeviceTest, MachinesWithoutSerialShareTheUnknownRecord)
{
    const TolvanPlatform::Device machine(m_root.path());
    auto first = TolvanCore::Device::current(context(), machine);
    auto second = TolvanCore::Device::current(context(), machine);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ((*first)->identifier(), "Unknown");
}

TEST_F(DeviceTest, AStoredTypeOutsideTheFamiliesReadsAsMac)
{
    auto* device = TolvanCore::Device::create(TolvanPlatform::Device::Family::iPad, "x", "y", context());
    EXPECT_EQ(device->type(), TolvanPlatform::Device::Family::iPad);
    device->setValue("type", qint64 { 9 });
    EXPECT_EQ(device->type(), TolvanPlatform::Device::Family::mac);
}

// A store whose Device entity lacks the identifier: the look-up fails, so
// neither a device nor an item may be made.
TEST(DeviceStoreErrorTest, AFailedLookUpMakesNoDeviceAndNoItem)
{
    auto model = std::make_shared<Platform::ManagedObjectModel>(1);
    model->addEntity("Device").setClass<TolvanCore::Device>().addAttribute({ .name = "name" });
    model->addEntity("Snippet").setClass<Snippet>().addAttribute({ .name = "checksum" });
    ASSERT_TRUE(model->finalize());
    auto container = Platform::PersistentContainer::openInMemory(model);
    ASSERT_TRUE(container);
    Platform::ManagedObjectContext& context = (*container)->viewContext();
    EXPECT_FALSE(TolvanCore::Device::current(context));
    EXPECT_EQ(Snippet::make({}, context), nullptr);
    EXPECT_TRUE(context.insertedObjects().empty());
}

} // namespace
} // namespace TolvanCore
