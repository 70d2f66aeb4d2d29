#include "../../tests/Settings/SettingsTestSupport.h"

#include <TolvanApp/Settings/ShortcutsSettingsPane.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanShortcut/GlobalShortcutMonitorImpl.h>
#include <TolvanShortcut/ShortcutRecorderButton.h>

#include <Platform/Event.h>

#include <MainLoop.h>
#include <OtherX11Client.h>

#include <QLabel>
#include <QMessageBox>

#include <xcb/xcb.h>

#include <memory>

namespace Tolvan {
namespace {

using SettingsTesting::SettingsFixture;
using TolvanShortcut::ModifierFlags;
using TolvanShortcut::Shortcut;
using Recorder = ShortcutsSettingsView::Recorder;

// The recorders under a real X server, where keys have their layout's names.
class ShortcutsSettingsX11Test : public SettingsFixture {
protected:
    ShortcutsSettingsView& open()
    {
        m_pane = std::make_unique<ShortcutsSettingsPane>(environment);
        m_view.reset(static_cast<ShortcutsSettingsView*>(m_pane->makeView()));
        m_view->show();
        return *m_view;
    }

    // The user holding `modifiers` and pressing the key, while recording.
    static void type(TolvanShortcut::ShortcutRecorderButton& recorder, const char* key, std::uint64_t modifiers)
    {
        recorder.viewModel().toggleRecording();
        Platform::Event event;
        event.type = Platform::EventType::KeyDown;
        event.modifierFlags = modifiers;
        event.keyCode = Shortcut::Key(key).keyCode;
        event.characters = QString::fromLatin1(key);
        event.charactersIgnoringModifiers = QString::fromLatin1(key);
        recorder.viewModel().handleEvent(event);
    }

    std::unique_ptr<ShortcutsSettingsPane> m_pane;
    std::unique_ptr<ShortcutsSettingsView> m_view;
};

TEST_F(ShortcutsSettingsX11Test, RecordersShowTheLinuxDefaults)
{
    ShortcutsSettingsView& view = open();
    EXPECT_EQ(view.recorder(Recorder::Activation)->labelText(), "Super+Shift+V");
    EXPECT_EQ(view.recorder(Recorder::Stack)->labelText(), "Super+Shift+C");
    EXPECT_EQ(view.recorder(Recorder::NextPinboard)->labelText(), "Ctrl+]");
    EXPECT_EQ(view.recorder(Recorder::PreviousPinboard)->labelText(), "Ctrl+[");
}

TEST_F(ShortcutsSettingsX11Test, ARecordedShortcutIsStoredAndTheOtherGlobalChordIsRefused)
{
    ShortcutsSettingsView& view = open();
    type(*view.recorder(Recorder::Activation), "v", ModifierFlags::kControl | ModifierFlags::kOption);
    const Shortcut superAltV(Shortcut::Key("v").keyCode, ModifierFlags::kControl | ModifierFlags::kOption);
    EXPECT_EQ(Settings::read(*reopenDefaults(), Settings::activationShortcut()), superAltV);

    // Super+Shift+C is the stack's.
    TolvanShortcut::ShortcutRecorderButton* refused = view.recorder(Recorder::Activation);
    type(*refused, "c", ModifierFlags::kControl | ModifierFlags::kShift);
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return view.alert() != nullptr; }));
    EXPECT_EQ(view.alert()->text(), "This shortcut is already used by \u201cActivate Tolvan Stack\u201d.");
    EXPECT_EQ(view.alert()->windowTitle(), "Shortcuts");
    EXPECT_EQ(Settings::read(*reopenDefaults(), Settings::activationShortcut()), superAltV);
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return view.recorder(Recorder::Activation) != refused; }));
    EXPECT_EQ(view.recorder(Recorder::Activation)->labelText(), "Super+Alt+V");
}

TEST_F(ShortcutsSettingsX11Test, AShortcutAnotherProgramHoldsIsShownAsNotWorking)
{
    // Xvfb's keymap is evdev: "v" is keycode 55, Super is on Mod4.
    Platform::OtherX11Client other;
    ASSERT_EQ(other.grab(55, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT), 0);
    // A monitor over the program's hot-key center, as the program has.
    auto monitor = std::make_shared<TolvanShortcut::GlobalShortcutMonitorImpl>();
    const Shortcut superShiftV(Shortcut::Key("v").keyCode, ModifierFlags::kControl | ModifierFlags::kShift);
    const auto refused = monitor->registerShortcut(superShiftV, [] {});
    ASSERT_TRUE(refused.isError());
    ASSERT_TRUE(hasCode(refused.error(), Platform::HotKeyErrorCode::Taken)) << refused.error().description();
    environment.globalShortcuts = monitor;

    ShortcutsSettingsView& view = open();
    EXPECT_EQ(view.recorder(Recorder::Activation)->labelText(), "Super+Shift+V");
    ASSERT_TRUE(view.problemLabel(Recorder::Activation)->isVisibleTo(&view));
    EXPECT_EQ(view.problemLabel(Recorder::Activation)->text(), "Not working: another program already uses this shortcut.");
    EXPECT_FALSE(view.problemLabel(Recorder::Stack)->isVisibleTo(&view));

    // Another combination, recorded: the line goes with the one it was for.
    type(*view.recorder(Recorder::Activation), "v", ModifierFlags::kControl | ModifierFlags::kOption);
    EXPECT_FALSE(view.problemLabel(Recorder::Activation)->isVisibleTo(&view));
    monitor->unregister(superShiftV);
}

} // namespace
} // namespace Tolvan
