/*
 * Pins how a type's name is spelled as text: namespaces and enclosing classes fall away, while
 * template arguments stay, each shortened the same way.
 */
#include <TolvanDI/TypeName.h>

#include <gtest/gtest.h>

namespace Outer::Inner {
enum class Level { low };
struct Alpha { };
struct Beta { };
template<typename First, typename Second>
struct Pair { };
template<typename T>
struct Holder {
    struct Nested { };
};
} // namespace Outer::Inner

namespace {
struct Hidden { };
} // namespace

namespace TolvanDI {
namespace {

TEST(TypeNameTest, DropsEveryNamespace)
{
    EXPECT_EQ(typeName<Outer::Inner::Level>(), "Level");
    EXPECT_EQ(typeName<Hidden>(), "Hidden");
    EXPECT_EQ(typeName<int>(), "int");
}

TEST(TypeNameTest, KeepsTemplateArgumentsWithoutTheirNamespaces)
{
    // The extra parentheses keep the macro from splitting its arguments at the comma between Alpha
    // and Beta.
    EXPECT_EQ((typeName<Outer::Inner::Pair<Outer::Inner::Alpha, Outer::Inner::Beta>>()), "Pair<Alpha, Beta>");
}

TEST(TypeNameTest, DropsEnclosingTemplateClass)
{
    EXPECT_EQ(typeName<Outer::Inner::Holder<Outer::Inner::Alpha>::Nested>(), "Nested");
}

} // namespace
} // namespace TolvanDI
