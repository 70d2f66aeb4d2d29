/*
 * Checks a holder that resolves its registration on first read and then keeps the value.
 * Registrations count how often they are entered, which shows when the container is asked and when
 * the kept value answers instead. The cases cover shared and new instances, an assigned value, a
 * product made from an argument, overrides, and a derived service held as its base type.
 */
#include <TolvanDI/Injected.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace TolvanDI {
namespace {

struct Service {
    int value { 0 };
};
struct Greeting {
    std::string text;
};

// These count entries into a registration, not objects built: `sharedService` raises its counter
// on each call, even when the singleton already exists.
int g_singletonReads = 0;
int g_newInstanceReads = 0;
int g_factoryReads = 0;

std::shared_ptr<Service> sharedService(const DI&)
{
    ++g_singletonReads;
    return DI::singleton([] { return std::make_shared<Service>(); });
}

std::shared_ptr<Service> newService(const DI&)
{
    ++g_newInstanceReads;
    return std::make_shared<Service>();
}

struct SpecialService final : Service {
    int extra { 7 };
};

std::shared_ptr<SpecialService> specialService(const DI&)
{
    return DI::singleton([] { return std::make_shared<SpecialService>(); });
}

Factory<std::shared_ptr<Greeting>, std::string> greetingFactory(const DI&)
{
    ++g_factoryReads;
    // Resolving yields only this factory; the greeting is made when `instantiate` is called with
    // the text.
    return { [](std::string text) { return std::make_shared<Greeting>(Greeting { std::move(text) }); } };
}

class InjectedTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_singletonReads = 0;
        g_newInstanceReads = 0;
        g_factoryReads = 0;
    }
    // Ending an empty mock scope drops the singletons, so the next case starts without them.
    void TearDown() override { DI::withMocks([] { }); }
};

TEST_F(InjectedTest, TwoWrappersOfASingletonShareTheInstance)
{
    Injected<std::shared_ptr<Service>> first { sharedService };
    Injected<std::shared_ptr<Service>> second { sharedService };
    EXPECT_EQ(first.wrappedValue(), second.wrappedValue());
}

TEST_F(InjectedTest, TwoWrappersOfANewInstanceRegistrationGetTwoInstances)
{
    Injected<std::shared_ptr<Service>> first { newService };
    Injected<std::shared_ptr<Service>> second { newService };
    EXPECT_NE(first.wrappedValue(), second.wrappedValue());
}

TEST_F(InjectedTest, ResolvesOnFirstReadAndOnlyOnce)
{
    Injected<std::shared_ptr<Service>> injected { newService };
    // Constructing the holder only stores the key path, so nothing has been resolved yet.
    EXPECT_EQ(g_newInstanceReads, 0);

    const auto first = injected.wrappedValue();
    injected->value = 7;

    EXPECT_EQ(injected.wrappedValue(), first);
    // The star gives the held shared pointer, so a second arrow is needed to reach the service.
    // Reading 7 back shows that both forms lead to one object.
    EXPECT_EQ((*injected)->value, 7);
    EXPECT_EQ(g_newInstanceReads, 1);
}

TEST_F(InjectedTest, AssignedValueIsKeptAndTheContainerNeverAsked)
{
    Injected<std::shared_ptr<Service>> injected { sharedService };
    const auto assigned = std::make_shared<Service>();
    injected.setWrappedValue(assigned);

    EXPECT_EQ(injected.wrappedValue(), assigned);
    // The assigned value fills the slot that the first read would have filled, so the registration
    // is not entered.
    EXPECT_EQ(g_singletonReads, 0);
}

TEST_F(InjectedTest, FactoryFormMakesItsProductFromTheArgumentOnce)
{
    Injected<std::shared_ptr<Greeting>> injected { greetingFactory, "hello" };
    EXPECT_EQ(g_factoryReads, 0);

    EXPECT_EQ(injected->text, "hello");
    EXPECT_EQ(injected.wrappedValue(), injected.wrappedValue());
    // The reads above share one resolution, since the product is kept and the factory is not.
    EXPECT_EQ(g_factoryReads, 1);
}

TEST_F(InjectedTest, ResolvesThroughAnOverrideInsideAMockScope)
{
    DI::withMocks([] {
        const auto fake = std::make_shared<Service>(Service { 42 });
        // The override captures one pointer and returns it on each call, so the identity check
        // below is meaningful.
        DI::mock(sharedService, [fake] { return fake; });

        Injected<std::shared_ptr<Service>> injected { sharedService };
        EXPECT_EQ(injected.wrappedValue(), fake);
        EXPECT_EQ(g_singletonReads, 0);
    });
}

// A holder that uses only the base type of a registration still reaches
// the one instance, and a test's override of that registration.
TEST_F(InjectedTest, DerivedRegistrationIsHeldAsItsBaseType)
{
    Injected<std::shared_ptr<Service>> asBase { specialService };
    Injected<std::shared_ptr<SpecialService>> asItself { specialService };
    // Both holders resolve the same registration; only the first converts the result to the base
    // pointer, which still points to the same object.
    EXPECT_EQ(asBase.wrappedValue(), asItself.wrappedValue());

    DI::withMocks([] {
        const auto fake = std::make_shared<SpecialService>();
        // The override is set on the derived registration and must return that type; the
        // base-typed holder converts it only after resolving.
        DI::mock(specialService, [fake] { return fake; });
        Injected<std::shared_ptr<Service>> injected { specialService };
        EXPECT_EQ(injected.wrappedValue(), fake);
    });
}

} // namespace
} // namespace TolvanDI
