#include <Platform/Result.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

namespace {

using Platform::Error;
using Platform::ErrorDomain;
using Platform::PosixErrorCode;
using Platform::Result;
using Platform::Status;

// Two layers' codes that reuse the same numbers, as real layers do.
enum class ReaderCode : int { Refused = 1, Broken = 2 };
constexpr ErrorDomain errorDomainOf(ReaderCode) { return ErrorDomain::Text; }
enum class HotKeyCode : int { Taken = 1 };
constexpr ErrorDomain errorDomainOf(HotKeyCode) { return ErrorDomain::HotKeys; }

static_assert(Platform::ErrorCodeEnum<ReaderCode>);
static_assert(Platform::ErrorCodeEnum<PosixErrorCode>);
// A bare number, or an enum that names no domain, makes no error.
enum class Unregistered : int { One = 1 };
static_assert(!std::is_constructible_v<Error, int, std::string>);
static_assert(!std::is_constructible_v<Error, Unregistered, std::string>);

TEST(ErrorTest, MatchesOnlyItsOwnDomainsCode)
{
    const Error refused { ReaderCode::Refused, "refused" };

    EXPECT_EQ(refused.domain(), ErrorDomain::Text);
    EXPECT_EQ(refused.code(), 1);
    EXPECT_TRUE(hasCode(refused, ReaderCode::Refused));
    EXPECT_FALSE(hasCode(refused, ReaderCode::Broken));
    EXPECT_FALSE(hasCode(refused, HotKeyCode::Taken)) << "same number, another domain";
    EXPECT_FALSE(hasCode(refused, PosixErrorCode { 1 })) << "EPERM is 1 too";
    EXPECT_NE(refused, (Error { HotKeyCode::Taken, "refused" }));
}

TEST(ErrorTest, PosixErrorKeepsErrno)
{
    const Error error = Platform::posixError(ENOSPC, "disk full");

    EXPECT_EQ(error.domain(), ErrorDomain::Posix);
    EXPECT_EQ(error.code(), ENOSPC);
    EXPECT_TRUE(hasCode(error, PosixErrorCode { ENOSPC }));
    EXPECT_EQ(error.description(), "system error " + std::to_string(ENOSPC) + ": disk full");
}

TEST(StatusTest, DefaultIsSuccessAndAnErrorIsKept)
{
    const Status ok;
    const Status failed = Error { ReaderCode::Broken, "broken" };

    EXPECT_TRUE(ok);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(hasCode(failed.error(), ReaderCode::Broken));
    EXPECT_EQ(failed.error().message, "broken");
}

// What the helpers do in a function of their own: each step counts, so a
// test sees where the function stopped.
struct Steps {
    int reached { 0 };

    Result<int> number(bool fail) const
    {
        if (fail)
            return Error { ReaderCode::Broken, "no number" };
        return 7;
    }
    Status step(bool fail) const
    {
        if (fail)
            return Error { ReaderCode::Refused, "step refused" };
        return {};
    }

    Result<std::string> tryNamed(bool failFirst, bool failSecond)
    {
        const Result<int> first = number(failFirst);
        TOLVAN_TRY(first);
        ++reached;
        TOLVAN_TRY(step(failSecond));
        ++reached;
        return std::to_string(*first);
    }

    Status tryAssign(bool fail)
    {
        TOLVAN_TRY_ASSIGN(const int value, number(fail));
        reached = value;
        return {};
    }

    Result<std::unique_ptr<int>> tryMoveOnly(bool fail)
    {
        auto make = [fail]() -> Result<std::unique_ptr<int>> {
            if (fail)
                return Error { ReaderCode::Broken, "no box" };
            return std::make_unique<int>(3);
        };
        TOLVAN_TRY_ASSIGN(std::unique_ptr<int> box, make());
        TOLVAN_TRY_ASSIGN(auto twice, make());
        // A named result is only looked at, never copied: this would not
        // build if TOLVAN_TRY copied it.
        auto third = make();
        TOLVAN_TRY(third);
        *box += *twice + **third;
        return box;
    }
};

TEST(TryTest, GoesOnWhenEveryStepSucceeds)
{
    Steps steps;
    const auto result = steps.tryNamed(false, false);

    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "7");
    EXPECT_EQ(steps.reached, 2);
}

TEST(TryTest, ReturnsTheFirstFailureAndStops)
{
    Steps first;
    const auto early = first.tryNamed(true, false);
    ASSERT_FALSE(early);
    EXPECT_TRUE(hasCode(early.error(), ReaderCode::Broken));
    EXPECT_EQ(first.reached, 0);

    Steps second;
    const auto late = second.tryNamed(false, true);
    ASSERT_FALSE(late);
    EXPECT_TRUE(hasCode(late.error(), ReaderCode::Refused));
    EXPECT_EQ(late.error().message, "step refused");
    EXPECT_EQ(second.reached, 1);
}

TEST(TryTest, AssignDeclaresTheValueOrReturnsTheError)
{
    Steps steps;
    EXPECT_TRUE(steps.tryAssign(false));
    EXPECT_EQ(steps.reached, 7);

    Steps failing;
    const Status failed = failing.tryAssign(true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "no number");
    EXPECT_EQ(failing.reached, 0);
}

TEST(TryTest, AssignMovesValuesThatCannotBeCopied)
{
    Steps steps;
    const auto box = steps.tryMoveOnly(false);
    ASSERT_TRUE(box);
    EXPECT_EQ(**box, 9);
    EXPECT_FALSE(steps.tryMoveOnly(true));
}

} // namespace
