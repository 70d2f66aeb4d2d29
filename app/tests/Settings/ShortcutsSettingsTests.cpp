#include "SettingsTestSupport.h"

#include <TolvanApp/Settings/ShortcutsSettingsPane.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanShortcut/ShortcutRecorderButton.h>

#include <QComboBox>
#include <QPushButton>
#include <QLabel>

#include <memory>
#include <string>

namespace Tolvan {
namespace {

using SettingsTesting::SettingsFixture;
using TolvanShortcut::ModifierFlags;
using TolvanShortcut::Shortcut;
using TolvanShortcut::ShortcutRecorderViewModel;
using Recorder = ShortcutsSettingsView::Recorder;

class ShortcutsSettingsTest : public SettingsFixture {
protected:
    ShortcutsSettingsView& open()
    {
        m_pane = std::make_unique<ShortcutsSettingsPane>(environment);
        m_view.reset(static_cast<ShortcutsSettingsView*>(m_pane->makeView()));
        m_view->show();
        return *m_view;
    }

    static QStringList items(const QComboBox& picker)
    {
        QStringList texts;
        for (int i = 0; i < picker.count(); ++i)
            texts.append(picker.itemText(i));
        return texts;
    }

    std::unique_ptr<ShortcutsSettingsPane> m_pane;
    std::unique_ptr<ShortcutsSettingsView> m_view;
};

TEST_F(ShortcutsSettingsTest, FreshDefaultsShowTheLinuxShortcutsAndModifiers)
{
    ShortcutsSettingsView& view = open();
    // The recorders' texts need the X keyboard (see the X11 tests); here
    // what each was given.
    const auto shown = [&](Recorder which) { return view.recorder(which)->viewModel().state.value().current; };
    EXPECT_EQ(shown(Recorder::Activation), Shortcut(Shortcut::Key("v").keyCode, 0x60000));
    EXPECT_EQ(shown(Recorder::Stack), Shortcut(Shortcut::Key("c").keyCode, 0x60000));
    EXPECT_EQ(shown(Recorder::NextPinboard), Shortcut(Shortcut::Key("]").keyCode, ModifierFlags::kCommand));
    EXPECT_EQ(shown(Recorder::PreviousPinboard), Shortcut(Shortcut::Key("[").keyCode, ModifierFlags::kCommand));
    EXPECT_EQ(view.quickZorirPicker()->currentText(), "Ctrl");
    EXPECT_EQ(view.plainTextPicker()->currentText(), "Shift");
    EXPECT_EQ(items(*view.quickZorirPicker()), (QStringList { "Ctrl", "Super", "Alt" }));
    EXPECT_EQ(items(*view.plainTextPicker()), (QStringList { "Ctrl", "Shift", "Super", "Alt" }));
    EXPECT_FALSE(view.quickZorirPicker()->hasFrame());
    EXPECT_FALSE(defaultsFileExists());
}

TEST_F(ShortcutsSettingsTest, AStoredFlagThatIsNotOfferedSelectsNothing)
{
    Settings::write(*m_defaults, Settings::quickZorirModifierFlags(), ModifierFlags { ModifierFlags::kShift });
    EXPECT_EQ(open().quickZorirPicker()->currentIndex(), -1);
}

TEST_F(ShortcutsSettingsTest, EachChangeIsStoredAtOnce)
{
    ShortcutsSettingsView& view = open();
    view.plainTextPicker()->setCurrentIndex(2);
    emit view.plainTextPicker()->activated(2);
    EXPECT_EQ(Settings::read(*reopenDefaults(), Settings::plainTextModeModifierFlags()),
        ModifierFlags { ModifierFlags::kControl });
    // Both pickers may hold the same flag.
    emit view.quickZorirPicker()->activated(1);
    EXPECT_EQ(Settings::read(*reopenDefaults(), Settings::quickZorirModifierFlags()),
        ModifierFlags { ModifierFlags::kControl });

    const Shortcut next(Shortcut::Key("n").keyCode, ModifierFlags::kCommand);
    m_pane->viewModel().setNextPinboardShortcut(next);
    EXPECT_EQ(Settings::read(*reopenDefaults(), Settings::showNextPinboard()), next);
    const Shortcut activation(Shortcut::Key("v").keyCode, ModifierFlags::kControl | ModifierFlags::kOption);
    EXPECT_EQ(m_pane->viewModel().setActivationShortcut(activation), std::nullopt);
    EXPECT_EQ(Settings::read(*reopenDefaults(), Settings::activationShortcut()), activation);
}

// "None" on screen is none in the settings: a cleared shortcut must not go
// on firing, nor come back as the default after a restart.
TEST_F(ShortcutsSettingsTest, ARemovedShortcutIsStoredAsNone)
{
    ShortcutsSettingsView& view = open();
    for (const Recorder which : { Recorder::Activation, Recorder::Stack, Recorder::NextPinboard, Recorder::PreviousPinboard })
        view.recorder(which)->removeButton()->click();
    const auto defaults = reopenDefaults();
    EXPECT_EQ(Settings::read(*defaults, Settings::activationShortcut()), std::nullopt);
    EXPECT_EQ(Settings::read(*defaults, Settings::stackShortcut()), std::nullopt);
    EXPECT_EQ(Settings::read(*defaults, Settings::showNextPinboard()), std::nullopt);
    EXPECT_EQ(Settings::read(*defaults, Settings::showPreviousPinboard()), std::nullopt);

    // Escape while recording gives up and keeps what is stored.
    const Shortcut next(Shortcut::Key("n").keyCode, ModifierFlags::kCommand);
    m_pane->viewModel().setNextPinboardShortcut(next);
    m_view.reset();
    ShortcutsSettingsView& again = open();
    EXPECT_EQ(again.recorder(Recorder::Activation)->viewModel().state.value().current, std::nullopt);
    ShortcutRecorderViewModel& recorder = again.recorder(Recorder::NextPinboard)->viewModel();
    recorder.toggleRecording();
    Platform::Event escape;
    escape.type = Platform::EventType::KeyDown;
    escape.keyCode = Shortcut::Key::kEscape.keyCode;
    recorder.handleEvent(escape);
    EXPECT_EQ(Settings::read(*reopenDefaults(), Settings::showNextPinboard()), next);
}

TEST_F(ShortcutsSettingsTest, AGlobalShortcutTheDesktopRefusedIsShownAsNotWorking)
{
    const Shortcut superShiftV(Shortcut::Key("v").keyCode, 0x60000);
    const Shortcut superShiftC(Shortcut::Key("c").keyCode, 0x60000);
    globalShortcuts->setRefusal(superShiftV, SettingsTesting::FakeGlobalShortcutMonitor::taken());
    ShortcutsSettingsView& view = open();
    const auto shown = [&](Recorder which) -> std::optional<QString> {
        QLabel* label = view.problemLabel(which);
        if (!label->isVisibleTo(&view))
            return std::nullopt;
        return label->text();
    };
    EXPECT_EQ(shown(Recorder::Activation), "Not working: another program already uses this shortcut.");
    EXPECT_EQ(shown(Recorder::Stack), std::nullopt);
    EXPECT_EQ(view.problemLabel(Recorder::NextPinboard), nullptr);

    // While the pane is open: the other program lets go, and the desktop
    // turns down the stack's shortcut for another reason.
    globalShortcuts->setRefusal(superShiftV, std::nullopt);
    globalShortcuts->setRefusal(superShiftC, Platform::Error { Platform::HotKeyErrorCode::Refused, "BadValue" });
    EXPECT_EQ(shown(Recorder::Activation), std::nullopt);
    EXPECT_EQ(shown(Recorder::Stack), "Not working: your desktop did not accept this shortcut.");

    // A refusal of another combination says nothing of the shortcut set;
    // once that combination is set, it does.
    const Shortcut superAltV(Shortcut::Key("v").keyCode, ModifierFlags::kControl | ModifierFlags::kOption);
    globalShortcuts->setRefusal(superAltV, SettingsTesting::FakeGlobalShortcutMonitor::taken());
    EXPECT_EQ(shown(Recorder::Activation), std::nullopt);
    EXPECT_EQ(m_pane->viewModel().setActivationShortcut(superAltV), std::nullopt);
    EXPECT_EQ(shown(Recorder::Activation), "Not working: another program already uses this shortcut.");
}

TEST_F(ShortcutsSettingsTest, WhereTheDesktopBindsThemThePaneShowsItsKeysAndWhatItLeftUnbound)
{
    const Shortcut superShiftV(Shortcut::Key("v").keyCode, 0x60000);
    const Shortcut superShiftC(Shortcut::Key("c").keyCode, 0x60000);
    globalShortcuts->isDesktop = true;
    globalShortcuts->hasDesktopDialog = true;
    globalShortcuts->setDesktopTrigger(superShiftV, QStringLiteral("Ctrl+Alt+V"));
    ShortcutsSettingsView& view = open();
    const auto shown = [&](QLabel* label) -> std::optional<QString> {
        if (!label->isVisibleTo(&view))
            return std::nullopt;
        return label->text();
    };
    EXPECT_EQ(shown(view.bindingLabel(Recorder::Activation)), "Your desktop runs it with Ctrl+Alt+V.");
    EXPECT_EQ(shown(view.bindingLabel(Recorder::Stack)), std::nullopt);

    // The desktop's answer for the stack: no keys at all.
    globalShortcuts->setRefusal(superShiftC,
        Platform::Error { Platform::HotKeyErrorCode::DesktopUnbound, "bound no keys" });
    EXPECT_EQ(shown(view.problemLabel(Recorder::Stack)), "Not working: your desktop did not bind this shortcut.");
    // The user changes the keys in the desktop's own dialog.
    ASSERT_NE(view.configureInDesktopButton(), nullptr);
    view.configureInDesktopButton()->click();
    EXPECT_EQ(globalShortcuts->desktopDialogs, 1);
    globalShortcuts->setDesktopTrigger(superShiftV, QStringLiteral("Super+V"));
    EXPECT_EQ(shown(view.bindingLabel(Recorder::Activation)), "Your desktop runs it with Super+V.");
    EXPECT_EQ(view.desktopGuideLabel(), nullptr) << "the portal binds them: nothing to bind by hand";
}

TEST_F(ShortcutsSettingsTest, AnX11SessionNeitherShowsDesktopKeysNorAGuide)
{
    ShortcutsSettingsView& view = open();
    EXPECT_FALSE(view.bindingLabel(Recorder::Activation)->isVisibleTo(&view));
    EXPECT_EQ(view.configureInDesktopButton(), nullptr);
    EXPECT_EQ(view.desktopGuideLabel(), nullptr);
}

struct GuideCase {
    const char* name;
    const char* currentDesktop;
    const char* textStart;
    const char* commands;
};
const GuideCase kGuideCases[] = {
    // The unit tests' keyboard names no key: a line sway could not read
    // gives way to the default chord.
    { "sway_lines_take_the_default_chord_for_an_unnamed_key", "sway", "Sway offers no shortcut portal.",
        "bindsym Mod4+Shift+v exec tolvan\nbindsym Mod4+Shift+c exec tolvan stack" },
    { "gnome_custom_shortcuts", "ubuntu:GNOME", "Your desktop offers no shortcut portal. In Settings, open Keyboard",
        "tolvan\ntolvan stack" },
    { "other_desktop", "LXQt", "Your desktop offers no shortcut portal. Bind keys", "tolvan\ntolvan stack" },
};

class DesktopGuideTest : public SettingsFixture, public testing::WithParamInterface<GuideCase> { };

TEST_P(DesktopGuideTest, SaysWhatToBindOnThatDesktop)
{
    const Shortcut superAltV(Shortcut::Key("v").keyCode, ModifierFlags::kControl | ModifierFlags::kOption);
    const Shortcut superShiftC(Shortcut::Key("c").keyCode, 0x60000);
    const auto guide = ShortcutsSettingsViewModel::desktopBindingGuide(
        QString::fromLatin1(GetParam().currentDesktop), superAltV, superShiftC);
    EXPECT_TRUE(guide.text.startsWith(QString::fromUtf8(GetParam().textStart))) << guide.text.toStdString();
    EXPECT_EQ(guide.commands, QString::fromUtf8(GetParam().commands)) << guide.commands.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopGuideTest, testing::ValuesIn(kGuideCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace Tolvan
