/*
 * Checks the two questions a validator answers: whether a combination may serve as a shortcut at
 * all, and whether something already uses it. The first depends on the key, the modifiers and the
 * Option allowance. The second asks the hot-key center and also searches a menu tree, and its
 * answer is an error carrying the message for the user. The fixture pairs a fake center with a
 * sample menu. The last tests cover the registered validator and the rule that the system check
 * and the installed menu belong to the main thread.
 */
#include <TolvanShortcut/ApplicationMainMenu.h>
#include <TolvanShortcut/ShortcutValidatorImpl.h>

#include "FakeHotKeyCenter.h"
#include "ShortcutTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

#include <ostream>
#include <string>

namespace TolvanShortcut {
namespace {

constexpr std::uint64_t kShift = ModifierFlags::kShift;
constexpr std::uint64_t kControl = ModifierFlags::kControl;
constexpr std::uint64_t kOption = ModifierFlags::kOption;
constexpr std::uint64_t kCommand = ModifierFlags::kCommand;

// Keeps a row's allowance visibly apart from its expected bool.
enum class Allowance { Off, On };

struct ValidityCase {
    const char* name;
    Allowance allowance;
    std::int64_t keyCode;
    std::uint64_t modifiers;
    bool expected;
};

void PrintTo(const ValidityCase& row, std::ostream* out) { *out << row.name; }

// 0 is "a", 96 F5, 90 F20, 49 Space, 53 Escape.
const ValidityCase kValidityCases[] = {
    { "option_a_with_allowance", Allowance::On, 0, kOption, true },
    { "option_a_without_allowance", Allowance::Off, 0, kOption, false },
    { "shift_option_a_with_allowance", Allowance::On, 0, kShift | kOption, true },
    { "shift_a", Allowance::On, 0, kShift, false },
    { "a_alone", Allowance::On, 0, 0, false },
    { "f5_alone", Allowance::On, 96, 0, true },
    { "shift_f5", Allowance::On, 96, kShift, true },
    { "f20_alone", Allowance::Off, 90, 0, true },
    { "command_a", Allowance::Off, 0, kCommand, true },
    { "control_a", Allowance::Off, 0, kControl, true },
    { "control_option_a", Allowance::Off, 0, kControl | kOption, true },
    { "option_space_without_allowance", Allowance::Off, 49, kOption, true },
    { "option_escape_without_allowance", Allowance::Off, 53, kOption, true },
    { "caps_lock_is_no_modifier", Allowance::On, 0, ModifierFlags::kCapsLock, false },
    { "device_bits_are_no_modifier", Allowance::On, 0, 0x108 | ModifierFlags::kNumericPad | ModifierFlags::kFunction,
        false },
};

class ShortcutValidityTest : public testing::TestWithParam<ValidityCase> {};

// Command or Control is enough for a letter. Option, with or without Shift, needs the allowance,
// except that Space and Escape accept Option without it. Shift alone does not make "a" valid, but
// F5 and F20 need no modifier at all.
TEST_P(ShortcutValidityTest, AnswersWhetherTheShortcutMayBeUsed)
{
    // An empty menu is enough, as these rows are about the key and its modifiers only.
    ShortcutValidatorImpl validator([] { return std::vector<MainMenuItem> {}; });
    validator.setAllowAnyShortcutWithOptionModifier(GetParam().allowance == Allowance::On);
    EXPECT_EQ(validator.isValid(GetParam().keyCode, ModifierFlags { GetParam().modifiers }), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortcutValidityTest, testing::ValuesIn(kValidityCases),
    [](const auto& row) { return std::string(row.param.name); });

const QString kTakenBySystem = QString::fromUtf8(
    "This combination cannot be used because it is already used by a system-wide keyboard shortcut.\n"
    "If you really want to use this key combination, most shortcuts can be changed in your desktop's keyboard "
    "settings.");

// Builds the whole expected message, including the curly quotes around the title, so the tests
// compare the exact text.
QString takenByMenuItem(const char* title)
{
    return QString::fromUtf8("This shortcut cannot be used because it is already used by the menu item \u2018")
        + title + QString::fromUtf8("\u2019.");
}

// The mask defaults to Command even for items with no key equivalent. Such items therefore differ
// from a real Command shortcut only by their empty key, which the search must not match.
MainMenuItem item(const char* title, const char16_t* keyEquivalent, std::uint64_t mask = kCommand,
    std::vector<MainMenuItem> submenu = {})
{
    return MainMenuItem { title, QString::fromUtf16(keyEquivalent), ModifierFlags { mask }, std::move(submenu) };
}

// The application's menu: Edit (Copy ⌘C, Paste ⌘V, Paste Plain ⌥⇧⌘V as an
// upper-case key equivalent), View (Search ⌘Space, Parent ⌘N with a Child
// ⌘N inside), and an item without a key equivalent.
std::vector<MainMenuItem> mainMenu()
{
    // "Parent" and its "Child" share ⌘N on purpose, so the result shows which of them the search
    // meets first.
    return {
        item("Edit", u"", kCommand,
            { item("Copy", u"c"), item("Paste", u"v"), item("Paste Plain", u"V", kOption | kCommand) }),
        item("View", u"", kCommand,
            { item("Search", u" "), item("Parent", u"n", kCommand, { item("Child", u"n") }) }),
        item("Nothing", u""),
    };
}

class ShortcutTakenTest : public testing::Test {
protected:
    ShortcutTakenTest()
    {
        // Gives names to the letter keys that the menu uses. Space (49) is not set, because its
        // name does not come from the layout.
        m_center->setKeyCharacters(8, "c");
        m_center->setKeyCharacters(9, "v");
        m_center->setKeyCharacters(45, "n");
    }

    // Asks a new validator while the fake center is registered, and carries the answer out through
    // a local, since withHotKeyCenter returns nothing. Changes a test makes to m_center beforehand
    // are seen, as the same object is shared.
    std::optional<ShortcutValidatorError> isTaken(std::int64_t keyCode, std::uint64_t modifiers)
    {
        std::optional<ShortcutValidatorError> answer;
        withHotKeyCenter(m_center, [&] {
            ShortcutValidatorImpl validator(mainMenu);
            answer = validator.isTakenBySystem(keyCode, ModifierFlags { modifiers });
        });
        return answer;
    }

    std::shared_ptr<Platform::FakeHotKeyCenter> m_center = std::make_shared<Platform::FakeHotKeyCenter>();
};

TEST_F(ShortcutTakenTest, AShortcutAnotherClientHoldsIsTakenBySystem)
{
    m_center->holdElsewhere({ 9, kCommand });
    // Caps Lock is ignored when asking the system: ⌘V is held and ⌘V with Caps Lock counts as
    // taken. The menu's Paste also has ⌘V, but the system's message is the one returned.
    EXPECT_EQ(isTaken(9, kCommand | ModifierFlags::kCapsLock), ShortcutValidatorError { kTakenBySystem });
}

TEST_F(ShortcutTakenTest, MenuItemsAreFoundInSubmenus)
{
    EXPECT_EQ(isTaken(9, kCommand), ShortcutValidatorError { takenByMenuItem("Paste") });
    EXPECT_EQ(isTaken(8, kCommand), ShortcutValidatorError { takenByMenuItem("Copy") });
    EXPECT_EQ(isTaken(49, kCommand), ShortcutValidatorError { takenByMenuItem("Search") });
}

TEST_F(ShortcutTakenTest, ASubmenuIsSearchedBeforeItsItem)
{
    // Key 45 is "n", which both Parent and Child use with Command; the inner item is reported.
    EXPECT_EQ(isTaken(45, kCommand), ShortcutValidatorError { takenByMenuItem("Child") });
}

TEST_F(ShortcutTakenTest, AnUpperCaseKeyEquivalentImpliesShift)
{
    // "Paste Plain" is stored as "V" with Option and Command, and the capital adds Shift. The same
    // keys without Shift are therefore free, and plain Paste does not match them either because of
    // Option.
    EXPECT_EQ(isTaken(9, kShift | kOption | kCommand), ShortcutValidatorError { takenByMenuItem("Paste Plain") });
    EXPECT_EQ(isTaken(9, kOption | kCommand), std::nullopt);
}

TEST_F(ShortcutTakenTest, FreeShortcutsAreNotTaken)
{
    // Paste has a lower-case "v" with Command only, so an extra Shift, or Control in place of
    // Command, makes a different combination.
    EXPECT_EQ(isTaken(9, kShift | kCommand), std::nullopt);
    EXPECT_EQ(isTaken(9, kControl), std::nullopt);
    // The layout names key 10 nothing, and no item without a key
    // equivalent may match it.
    EXPECT_EQ(isTaken(10, kCommand), std::nullopt);
}

TEST_F(ShortcutTakenTest, WithoutADisplayOnlyTheMenuIsSearched)
{
    std::optional<ShortcutValidatorError> paste;
    std::optional<ShortcutValidatorError> free;
    withHotKeyCenter(nullptr, [&] {
        ShortcutValidatorImpl validator(mainMenu);
        // Without a layout the "v" key has no name; Return has a fixed one.
        free = validator.isTakenBySystem(9, ModifierFlags { kCommand });
        // Key 36 gives the same return symbol as the item's key equivalent even with no center, so
        // the menu search still finds "Open".
        paste = ShortcutValidatorImpl([] { return std::vector { item("Open", u"\u21A9") }; })
                    .isTakenBySystem(36, ModifierFlags { kCommand });
    });
    EXPECT_EQ(free, std::nullopt);
    EXPECT_EQ(paste, ShortcutValidatorError { takenByMenuItem("Open") });
}

TEST_F(ShortcutTakenTest, TheInstalledMainMenuIsRead)
{
    // The validator built without arguments reads this process-wide menu, so it has to be
    // installed before the question is asked.
    setApplicationMainMenu(mainMenu);
    std::optional<ShortcutValidatorError> answer;
    withHotKeyCenter(m_center, [&] { answer = ShortcutValidatorImpl().isTakenBySystem(9, ModifierFlags { kCommand }); });
    // Uninstalls the menu so that later tests in this process do not see it.
    setApplicationMainMenu(nullptr);

    EXPECT_EQ(answer, ShortcutValidatorError { takenByMenuItem("Paste") });
}

TEST(ShortcutValidatorRegistrationTest, IsOneValidatorWithTheOptionAllowanceOn)
{
    withHotKeyCenter(std::make_shared<Platform::FakeHotKeyCenter>(), [] {
        const auto validator = TolvanDI::DI::resolve(shortcutValidator);
        EXPECT_TRUE(validator->allowAnyShortcutWithOptionModifier());
        EXPECT_TRUE(validator->isValid(0, ModifierFlags { kOption }));
        // Resolving twice must give the same object, so a setting changed through one holder is
        // seen by the others.
        EXPECT_EQ(TolvanDI::DI::resolve(shortcutValidator), validator);
    });
}

// Asking the system runs over the main thread's X connection in every build.
TEST_F(ShortcutTakenTest, AskingOffTheMainThreadStopsTheProcess)
{
    withHotKeyCenter(m_center, [&] {
        ShortcutValidatorImpl validator(mainMenu);
        // The thread is started inside the statement, so it runs in the child process that
        // EXPECT_DEATH creates. The ".*" leaves room for whatever stands between the function's
        // name and the rest of the message.
        EXPECT_DEATH(std::thread([&] { (void)validator.isTakenBySystem(9, ModifierFlags { kCommand }); }).join(),
            "isTakenBySystem.* must be called on the main thread");
    });
}

// The installed main menu is read and replaced on the main thread only.
TEST(ApplicationMainMenuDeathTest, ReadingOffTheMainThreadStopsTheProcess)
{
    EXPECT_DEATH(std::thread([] { (void)applicationMainMenu(); }).join(),
        "applicationMainMenu.* must be called on the main thread");
}

} // namespace
} // namespace TolvanShortcut
