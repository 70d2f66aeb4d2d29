#include <TolvanAccessibilityAccess/DIRegistrations.h>

#include <TolvanDI/DI.h>

#include <MainLoop.h>
#include <X11TestDisplay.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace TolvanAccessibilityAccess {
namespace {

constexpr quint32 kKeysymV = 0x76;
constexpr quint32 kKeysymC = 0x63;
constexpr quint32 kUsVKeycode = 55; // evdev <AB04>
constexpr quint32 kUsCKeycode = 54; // evdev <AB03>

struct ReceivedKey {
    quint32 keycode { 0 };
    quint32 keysym { 0 };
    Qt::KeyboardModifiers modifiers;
};

// A line edit that notes each key press other than the modifier keys before
// handling it as usual, so a test sees which key pasted.
class RecordingLineEdit final : public QLineEdit {
public:
    std::vector<ReceivedKey> presses;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Control && event->key() != Qt::Key_Shift)
            presses.push_back({ event->nativeScanCode(), event->nativeVirtualKey(), event->modifiers() });
        QLineEdit::keyPressEvent(event);
    }
};

// Shows the window and waits until the line edit has the keyboard focus.
bool bringToFront(QLineEdit& lineEdit)
{
    lineEdit.show();
    lineEdit.setFocus();
    return Platform::waitForKeyboardFocus(*lineEdit.windowHandle())
        && Platform::runMainLoopUntil([&] { return lineEdit.hasFocus(); });
}

// One window for the whole run: closing a focused window between tests
// makes the window manager move the focus about while the next test types.
RecordingLineEdit* g_lineEdit = nullptr;

class SharedWindowEnvironment final : public testing::Environment {
public:
    void SetUp() override
    {
        g_lineEdit = new RecordingLineEdit;
        g_lineEdit->resize(300, 40);
    }
    void TearDown() override
    {
        delete g_lineEdit;
        g_lineEdit = nullptr;
    }
};

[[maybe_unused]] testing::Environment* const kSharedWindowEnvironment
    = testing::AddGlobalTestEnvironment(new SharedWindowEnvironment);

// The service as the application gets it: the registration, with X11 key
// events and main-queue timers. Each test resolves it inside its own mock
// scope, whose end drops the singleton and so unbinds any spare keycode.
class KeystrokeX11Fixture : public testing::Test {
protected:
    void SetUp() override
    {
        m_lineEdit.clear();
        m_lineEdit.presses.clear();
        ASSERT_TRUE(bringToFront(m_lineEdit)) << "the test window gets the focus";
    }

    void TearDown() override { EXPECT_TRUE(Platform::setKeyboardLayout("us")); }

    std::shared_ptr<AccessibilityService> service() { return TolvanDI::DI::resolve(accessibilityService); }

    RecordingLineEdit& m_lineEdit = *g_lineEdit;
};

struct LayoutCase {
    const char* name;
    const char* layout;
    const char* variant;
    // Nothing: no key of the layout types the letter; a spare keycode does.
    std::optional<quint32> vKeycode;
    std::optional<quint32> cKeycode;
};

void PrintTo(const LayoutCase& row, std::ostream* out) { *out << row.name; }

const LayoutCase kLayouts[] = {
    { "us", "us", "", kUsVKeycode, kUsCKeycode },
    { "dvorak", "us", "dvorak", 60, 31 },
    { "russian_only", "ru", "", std::nullopt, std::nullopt },
};

void expectControlKey(const ReceivedKey& key, quint32 keysym, std::optional<quint32> keycode, quint32 layoutKeycode)
{
    EXPECT_EQ(key.modifiers, Qt::ControlModifier);
    EXPECT_EQ(key.keysym, keysym);
    if (keycode) {
        EXPECT_EQ(key.keycode, *keycode);
    } else {
        EXPECT_NE(key.keycode, layoutKeycode) << "the layout's own key there types a Cyrillic letter";
    }
}

class ZorirKeystrokeX11Test : public KeystrokeX11Fixture, public testing::WithParamInterface<LayoutCase> {};

TEST_P(ZorirKeystrokeX11Test, WindowPastesTheClipboardFromControlAndTheKeyThatTypesV)
{
    TolvanDI::DI::withMocks([&] {
        ASSERT_TRUE(Platform::setKeyboardLayout(GetParam().layout, GetParam().variant));
        const QString text = QString::fromUtf16(u"Tolvan zorir: Gr\u00fc\u00dfe, \u043f\u0440\u0438\u0432\u0435\u0442");
        QGuiApplication::clipboard()->setText(text);

        ASSERT_TRUE(service()->postZorirKeystroke());

        EXPECT_TRUE(Platform::runMainLoopUntil([&] { return m_lineEdit.text() == text; }))
            << "the window holds \"" << m_lineEdit.text().toStdString() << "\"";
        ASSERT_EQ(m_lineEdit.presses.size(), 1u);
        expectControlKey(m_lineEdit.presses[0], kKeysymV, GetParam().vKeycode, kUsVKeycode);
    });
}

INSTANTIATE_TEST_SUITE_P(Layouts, ZorirKeystrokeX11Test, testing::ValuesIn(kLayouts),
    [](const auto& row) { return std::string(row.param.name); });

class CopyKeystrokeX11Test : public KeystrokeX11Fixture, public testing::WithParamInterface<LayoutCase> {};

TEST_P(CopyKeystrokeX11Test, WindowCopiesItsSelectionFromControlAndTheKeyThatTypesC)
{
    TolvanDI::DI::withMocks([&] {
        ASSERT_TRUE(Platform::setKeyboardLayout(GetParam().layout, GetParam().variant));
        QGuiApplication::clipboard()->setText("before");
        m_lineEdit.setText("copied by keystroke");
        m_lineEdit.selectAll();

        ASSERT_TRUE(service()->postCopyKeystroke());

        EXPECT_TRUE(Platform::runMainLoopUntil(
            [&] { return QGuiApplication::clipboard()->text() == "copied by keystroke"; }));
        ASSERT_EQ(m_lineEdit.presses.size(), 1u);
        expectControlKey(m_lineEdit.presses[0], kKeysymC, GetParam().cKeycode, kUsCKeycode);
    });
}

INSTANTIATE_TEST_SUITE_P(Layouts, CopyKeystrokeX11Test, testing::ValuesIn(kLayouts),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(KeystrokeX11Fixture, XvfbWithXTestIsTrusted)
{
    TolvanDI::DI::withMocks([&] {
        EXPECT_TRUE(service()->isTrusted());
        EXPECT_TRUE(service()->isPostEventAccessDecided());
    });
}

} // namespace
} // namespace TolvanAccessibilityAccess
