#include <TolvanApp/Settings/ShortcutsSettingsPane.h>

#include <TolvanApp/Settings/SettingsBlocks.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanShortcut/ShortcutRecorderButton.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/SymbolView.h>

#include <Platform/Color.h>
#include <Platform/MainThreadCheck.h>

#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

namespace Tolvan {

namespace {

// Orange, darkened in light so that the sign stands out from the pane at
// 3 : 1 or more.
const Platform::Color& warningTint()
{
    static const Platform::Color tint
        = Platform::Color::dynamic(QColor(0xc4, 0x55, 0x00), Platform::Color::system(Platform::SystemColor::Orange));
    return tint;
}

} // namespace

using TolvanShortcut::ModifierFlags;
using TolvanShortcut::ModifierFormat;
using TolvanShortcut::Shortcut;
using TolvanShortcut::ShortcutRecorderButton;

ShortcutsSettingsPane::ShortcutsSettingsPane(SettingsEnvironment environment)
    : m_sidebarItem { SettingsPaneID::Shortcuts, QStringLiteral("keyboard"), Localized::Settings::Shortcuts::title(),
        false }
    , m_viewModel(std::make_unique<ShortcutsSettingsViewModel>(std::move(environment)))
{
}

QWidget* ShortcutsSettingsPane::makeView() { return new ShortcutsSettingsView(*m_viewModel); }

ShortcutsSettingsView::ShortcutsSettingsView(ShortcutsSettingsViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto* global = new GroupBoxView(nullptr, this);
    global->addRows({
        makeGlobalRow(Recorder::Activation, Localized::Settings::Shortcuts::activateTolvan(),
            m_viewModel.activationProblem(), m_viewModel.activationBinding()),
        makeGlobalRow(Recorder::Stack, Localized::Settings::Shortcuts::activateTolvanStack(), m_viewModel.stackProblem(),
            m_viewModel.stackBinding()),
    });
    if (m_viewModel.canConfigureInDesktop()) {
        m_configure = new QPushButton(Localized::Settings::Shortcuts::changeInDesktop());
        connect(m_configure, &QPushButton::clicked, this, [this] { m_viewModel.configureInDesktop(); });
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addStretch();
        rowLayout->addWidget(m_configure);
        global->addRows({ row });
    }
    auto* pinboards = new GroupBoxView(nullptr, this);
    pinboards->addRows({
        new SettingsRowView(Localized::Settings::Shortcuts::nextPinboard(), std::nullopt, makeRecorder(Recorder::NextPinboard)),
        new SettingsRowView(
            Localized::Settings::Shortcuts::previousPinboard(), std::nullopt, makeRecorder(Recorder::PreviousPinboard)),
    });

    m_quickZorir = makePicker(ShortcutsSettingsViewModel::quickZorirModifierOptions(), m_viewModel.quickZorirModifier(),
        &ShortcutsSettingsViewModel::setQuickZorirModifier);
    m_plainText = makePicker(ShortcutsSettingsViewModel::plainTextModifierOptions(), m_viewModel.plainTextModifier(),
        &ShortcutsSettingsViewModel::setPlainTextModifier);
    m_quickZorir->setAccessibleName(Localized::Settings::Shortcuts::quickZorir());
    auto* quickZorir = new QWidget;
    auto* quickLayout = new QHBoxLayout(quickZorir);
    quickLayout->setContentsMargins(0, 0, 0, 0);
    quickLayout->setSpacing(4);
    quickLayout->addWidget(m_quickZorir);
    quickLayout->addWidget(new QLabel(QStringLiteral("+ 1...9")));
    auto* modifiers = new GroupBoxView(nullptr, this);
    modifiers->addRows({
        new SettingsRowView(Localized::Settings::Shortcuts::quickZorir(), std::nullopt, quickZorir),
        new SettingsRowView(Localized::Settings::Shortcuts::plainText(), std::nullopt, m_plainText),
    });

    layout->addWidget(global);
    if (const auto guide = m_viewModel.desktopBindingGuide())
        layout->addWidget(makeDesktopGuide(*guide));
    layout->addWidget(pinboards);
    layout->addWidget(modifiers);
    layout->addStretch();
}

ShortcutRecorderButton* ShortcutsSettingsView::recorder(Recorder which) const
{
    return m_recorders[static_cast<int>(which)];
}

QLabel* ShortcutsSettingsView::problemLabel(Recorder which) const
{
    const int index = static_cast<int>(which);
    return index < 2 ? m_problemLabels[index] : nullptr;
}

QLabel* ShortcutsSettingsView::bindingLabel(Recorder which) const
{
    const int index = static_cast<int>(which);
    return index < 2 ? m_bindingLabels[index] : nullptr;
}

QWidget* ShortcutsSettingsView::makeDesktopGuide(const ShortcutsSettingsViewModel::DesktopBindingGuide& guide)
{
    auto* box = new GroupBoxView(nullptr, this);
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_guideText = new QLabel(guide.text, block);
    m_guideText->setTextFormat(Qt::PlainText);
    m_guideText->setWordWrap(true);
    m_guideText->setFont(TolvanUI::Fonts::callout());
    column->addWidget(m_guideText);
    auto* line = new QWidget(block);
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    m_guideCommands = new QLabel(guide.commands, line);
    m_guideCommands->setTextFormat(Qt::PlainText);
    m_guideCommands->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_guideCommands->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_copyCommands = new QPushButton(Localized::Settings::Shortcuts::copyCommands(), line);
    connect(m_copyCommands, &QPushButton::clicked, this,
        [commands = guide.commands] { QGuiApplication::clipboard()->setText(commands); });
    lineLayout->addWidget(m_guideCommands, 1);
    lineLayout->addWidget(m_copyCommands, 0, Qt::AlignTop);
    column->addWidget(line);
    box->addRows({ block });
    return box;
}

QWidget* ShortcutsSettingsView::makeGlobalRow(Recorder which, const QString& title,
    const Platform::Published<std::optional<QString>>& problem,
    const Platform::Published<std::optional<QString>>& binding)
{
    const int index = static_cast<int>(which);
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SettingsRowView::kTextSpacing);
    column->addWidget(new SettingsRowView(title, std::nullopt, makeRecorder(which)));

    // The sign carries the warning; the words keep the label colour, so they
    // read as well as the title in either appearance.
    auto* line = new QWidget(block);
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(4);
    const QFont font = TolvanUI::Fonts::callout();
    auto* sign = new TolvanUI::SymbolView(QStringLiteral("exclamationmark.triangle.fill"), QFontInfo(font).pixelSize(),
        warningTint(), line);
    auto* label = new QLabel(line);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    lineLayout->addWidget(sign, 0, Qt::AlignTop);
    lineLayout->addWidget(label, 1);
    column->addWidget(line);
    m_problemLabels[index] = label;

    // The subscription is a member, so it ends before the view's children go.
    m_cancellables.insert(problem.publisher().sink([line, label](const std::optional<QString>& text) {
        label->setText(text.value_or(QString()));
        line->setVisible(text.has_value());
    }));

    // Where the desktop binds the keys, it says which ones it chose.
    auto* bound = new QLabel(block);
    bound->setFont(font);
    bound->setTextFormat(Qt::PlainText);
    bound->setWordWrap(true);
    column->addWidget(bound);
    m_bindingLabels[index] = bound;
    m_cancellables.insert(binding.publisher().sink([bound](const std::optional<QString>& text) {
        bound->setText(text.value_or(QString()));
        bound->setVisible(text.has_value());
    }));
    return block;
}

QWidget* ShortcutsSettingsView::makeRecorder(Recorder which)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    m_holders[static_cast<int>(which)] = holder;
    installRecorder(which);
    return holder;
}

void ShortcutsSettingsView::installRecorder(Recorder which)
{
    const int index = static_cast<int>(which);
    const std::optional<Shortcut> stored = [&] {
        switch (which) {
        case Recorder::Activation:
            return m_viewModel.activationShortcut().value();
        case Recorder::Stack:
            return m_viewModel.stackShortcut().value();
        case Recorder::NextPinboard:
            return m_viewModel.nextPinboardShortcut().value();
        case Recorder::PreviousPinboard:
            break;
        }
        return m_viewModel.previousPinboardShortcut().value();
    }();
    if (m_recorders[index]) {
        m_recorders[index]->hide();
        m_recorders[index]->deleteLater();
    }
    auto* recorder = new ShortcutRecorderButton(
        stored, [this, which](const Shortcut& shortcut) { detected(which, shortcut); }, m_holders[index]);
    recorder->viewModel().setOnClear([this, which] { cleared(which); });
    m_holders[index]->layout()->addWidget(recorder);
    m_recorders[index] = recorder;
}

void ShortcutsSettingsView::cleared(Recorder which)
{
    // None is never taken by anything, so there is nothing to refuse.
    switch (which) {
    case Recorder::Activation:
        (void)m_viewModel.setActivationShortcut(std::nullopt);
        break;
    case Recorder::Stack:
        (void)m_viewModel.setStackShortcut(std::nullopt);
        break;
    case Recorder::NextPinboard:
        m_viewModel.setNextPinboardShortcut(std::nullopt);
        break;
    case Recorder::PreviousPinboard:
        m_viewModel.setPreviousPinboardShortcut(std::nullopt);
        break;
    }
}

void ShortcutsSettingsView::detected(Recorder which, const Shortcut& shortcut)
{
    std::optional<QString> usedBy;
    switch (which) {
    case Recorder::Activation:
        usedBy = m_viewModel.setActivationShortcut(shortcut);
        break;
    case Recorder::Stack:
        usedBy = m_viewModel.setStackShortcut(shortcut);
        break;
    case Recorder::NextPinboard:
        m_viewModel.setNextPinboardShortcut(shortcut);
        break;
    case Recorder::PreviousPinboard:
        m_viewModel.setPreviousPinboardShortcut(shortcut);
        break;
    }
    if (!usedBy)
        return;
    // The recorder still shows the refused chord; it is made again on the
    // stored value once its own callback has returned.
    QTimer::singleShot(0, this, [this, which] { installRecorder(which); });
    auto* alert = new QMessageBox(QMessageBox::Warning, Localized::Settings::Shortcuts::title(),
        Localized::Settings::Shortcuts::alreadyUsed(*usedBy), QMessageBox::Ok, window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    m_alert = alert;
    alert->open();
}

QComboBox* ShortcutsSettingsView::makePicker(const std::vector<ModifierFlags>& options,
    const Platform::Published<ModifierFlags>& value, void (ShortcutsSettingsViewModel::*setter)(ModifierFlags))
{
    auto* picker = new QComboBox;
    picker->setFrame(false);
    for (const ModifierFlags& flags : options)
        picker->addItem(flags.displayString(ModifierFormat::Full), QVariant::fromValue(flags.rawValue));
    // A stored flag that is not offered (set by other means) selects nothing.
    picker->setCurrentIndex(picker->findData(QVariant::fromValue(value.value().rawValue)));
    connect(picker, &QComboBox::activated, this, [this, picker, setter](int index) {
        (m_viewModel.*setter)(ModifierFlags { picker->itemData(index).value<std::uint64_t>() });
    });
    picker->setContentsMargins(0, 2, 0, 2);
    return picker;
}

} // namespace Tolvan
