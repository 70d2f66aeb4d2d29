/*
 * Checks that configure() runs its callback on what it is given and hands the same thing back, for
 * a raw pointer and for a move-only value.
 */
#include <TolvanPlatform/ClosureConfigurable.h>

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TolvanPlatform::configure;

TEST(ClosureConfigurableTest, APointerComesBackAsTheSameObjectAfterTheCallbackRan)
{
    QObject parent;
    int calls = 0;
    QObject* seen = nullptr;
    // The parent owns the new object and deletes it when the test ends.
    QObject* made = configure(new QObject(&parent), [&](QObject& object) {
        ++calls;
        seen = &object;
        object.setObjectName(QStringLiteral("configured"));
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(made, seen);
    EXPECT_EQ(made->parent(), &parent);
    EXPECT_EQ(made->objectName(), QStringLiteral("configured"));
}

TEST(ClosureConfigurableTest, AValueIsMovedThroughWithTheCallbacksChanges)
{
    auto owned = std::make_unique<int>(1);
    // Taken before the move, which leaves `owned` null; an equal address afterwards shows the
    // integer itself travelled through.
    const int* address = owned.get();
    std::unique_ptr<int> result = configure(std::move(owned), [](std::unique_ptr<int>& value) { *value += 41; });
    EXPECT_EQ(result.get(), address);
    EXPECT_EQ(*result, 42);
}

} // namespace
