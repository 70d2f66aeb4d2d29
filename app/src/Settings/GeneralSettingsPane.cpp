/*
 * Shows the general settings in three boxes: application switches, the destination of items, and
 * the history capacity with its erase button. GeneralSettingsPane owns the view model and
 * announces the sidebar entry; GeneralSettingsView is handed that model by reference and takes no
 * share in its ownership. A control's signal calls a setter on the model, and the published value
 * comes back through a sink that sets the control with its signals blocked, which ends the loop.
 * The destination and the history scale depend on two values each, so both sinks call one refresh
 * method that reads the current state.
 */
#include <TolvanApp/Settings/GeneralSettingsPane.h>

#include <TolvanApp/Settings/SettingsBlocks.h>

#include <TolvanCore/HistoryCapacitySlider.h>
#include <TolvanCore/PasteboardHistoryCapacity.h>
#include <TolvanLocalization/Localized.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/ScreenPieces.h>
#include <TolvanUI/SwitchToggle.h>
#include <TolvanUI/SymbolView.h>

#include <Platform/Appearance.h>
#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/Publishers.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace Tolvan {


namespace {

constexpr int kIllustrationHeight = 64;

// Of these values only the last depends on the model's state, so it alone decides whether a
// rebuilt entry differs from the one before.
SidebarItem makeSidebarItem(const GeneralSettingsViewModel& model)
{
    return { SettingsPaneID::General, QStringLiteral("gearshape"), Localized::Settings::General::title(),
        model.needsAccessibilityAccess() };
}

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Texts are shown literally, so a character such as "<" is never taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, TolvanUI::Palette::secondaryLabel().resolved(label));
    label->setPalette(palette);
    return label;
}

// The picture, scaled to 64 high, with corners rounded at 6; its dark form
// ("<name>-dark") in a dark appearance.
QPixmap illustrationPixmap(const QString& name, qreal devicePixelRatio, bool dark)
{
    QImage source(QStringLiteral(":/Settings/%1%2.png").arg(name, dark ? QStringLiteral("-dark") : QString()));
    // A picture without a dark form falls back to its ordinary one; if that is missing too, the
    // result is a null pixmap.
    if (source.isNull())
        source = QImage(QStringLiteral(":/Settings/%1.png").arg(name));
    if (source.isNull())
        return {};
    // All drawing here counts device pixels: at a ratio of 2 the picture is 128 high with corners
    // of 12. The ratio is set at the end, so that it shows as 64 and 6.
    const int height = qRound(kIllustrationHeight * devicePixelRatio);
    const QImage scaled = source.scaledToHeight(height, Qt::SmoothTransformation);
    QPixmap result(scaled.size());
    // A new pixmap has undefined content, which would show in the corners that the clip leaves
    // undrawn.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(result.rect()), 6 * devicePixelRatio, 6 * devicePixelRatio);
    painter.setClipPath(clip);
    painter.drawImage(0, 0, scaled);
    painter.end();
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

// The picture beside the destination choice, drawn anew when the appearance
// it shows in turns light or dark.
class IllustrationLabel final : public QLabel {
public:
    // Keeps the name, so that a later change of appearance can load the matching form of the same
    // picture.
    void showPicture(const QString& name)
    {
        m_name = name;
        refresh();
    }

protected:
    bool event(QEvent* event) override
    {
        if (Platform::isAppearanceChange(*event))
            refresh();
        return QLabel::event(event);
    }

private:
    void refresh()
    {
        // An appearance change can arrive before the first showPicture, when there is no name to
        // load.
        if (!m_name.isEmpty())
            setPixmap(illustrationPixmap(m_name, devicePixelRatioF(), Platform::Appearance::of(this).isDark()));
    }

    QString m_name;
};

// "⚠ Enable accessibility access ›" on a faint rounded fill.
class AccessRequestButton final : public QPushButton {
public:
    explicit AccessRequestButton(QWidget* parent)
        : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        const QString text = Localized::Settings::General::ZorirItems::accessibilityAccessRequest();
        // The words live in a child label and the button's own text is empty, so the name has to
        // be given explicitly.
        setAccessibleName(text);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->setSpacing(4);
        auto* warning = new TolvanUI::SymbolView(
            QStringLiteral("exclamationmark.circle.fill"), 13, Platform::Color(QColor(255, 59, 48)), this);
        auto* label = new QLabel(text, this);
        auto* chevron = new TolvanUI::SymbolView(QStringLiteral("chevron.right"), 11, TolvanUI::Palette::tertiaryContent(), this);
        for (QWidget* child : { static_cast<QWidget*>(warning), static_cast<QWidget*>(label), static_cast<QWidget*>(chevron) }) {
            // The children let the mouse through, so a press on the symbol or the words reaches
            // the button beneath them.
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(child);
        }
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

    // The default hint would measure the button's own empty text; the layout knows the size of the
    // children.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // Paints only the background, a little darker while pressed. The symbols and the label are
    // child widgets and draw themselves on top.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 5, 5);
        QColor fill = TolvanUI::Palette::faintContent().resolved(this);
        if (isDown())
            fill = fill.darker(110);
        painter.fillPath(path, fill);
    }
};

// Stacks the children in a new widget without margins. Adding them to the layout makes that widget
// their parent, so callers can pass widgets that have none yet.
QWidget* column(QWidget* parent, int spacing, std::initializer_list<QWidget*> children)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children)
        layout->addWidget(child);
    return widget;
}

} // namespace

// The model is built from the member, since the parameter has already been moved from; this needs
// m_environment to be initialised before m_viewModel.
GeneralSettingsPane::GeneralSettingsPane(SettingsEnvironment environment)
    : m_environment(std::move(environment))
    , m_viewModel(std::make_shared<GeneralSettingsViewModel>(m_environment))
{
}

SidebarItem GeneralSettingsPane::sidebarItem() const { return makeSidebarItem(*m_viewModel); }

// Announces a new sidebar entry when a change in either value alters it. If the need for access
// goes from false to true and a further change leaves it true, subscribers get one entry: the
// first is dropped and the last is a duplicate. The current entry is available from sidebarItem.
// The environment's mainQueue must be set, as it is dereferenced here.
Platform::Publisher<SidebarItem> GeneralSettingsPane::sidebarItemPublisher() const
{
    // The chain holds the model weakly, so a lasting subscription does not keep it alive. The
    // filter has to stand before the map, which uses the locked pointer without testing it.
    const std::weak_ptr<GeneralSettingsViewModel> model = m_viewModel;
    // The values themselves are not used further down, where the model is read afresh; mapping
    // them to 0 leaves a mere signal that something changed.
    const auto toVoid = [](const bool&) { return 0; };
    // Published values are stored before they are announced here, but the
    // item reads both values: the later turn lets a pair of changes made in
    // one turn settle first.
    return Platform::merge(m_viewModel->isAccessibilityAccessEnabled().publisher().map(toVoid),
        m_viewModel->isDirectZorirEnabled().publisher().map(toVoid))
        .receiveOn(*m_environment.mainQueue)
        .filter([model](const int&) { return !model.expired(); })
        .map([model](const int&) { return makeSidebarItem(*model.lock()); })
        .removeDuplicates()
        .dropFirst();
}

QWidget* GeneralSettingsPane::makeView() { return new GeneralSettingsView(*m_viewModel, m_environment); }

// An environment can bring its own starting capacity; otherwise the current one is taken. It is
// set before the boxes are made because makeHistoryBox passes it on to the slider.
GeneralSettingsView::GeneralSettingsView(
    GeneralSettingsViewModel& viewModel, const SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_historyCapacityItem(environment.currentHistoryCapacity ? environment.currentHistoryCapacity()
                                                               : TolvanCore::HistoryCapacityItem::current())
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(makeApplicationBox());
    layout->addWidget(makeZorirBox());
    layout->addWidget(makeHistoryBox(environment));
}

// Ends the subscriptions first, while the members and child widgets that their sinks use still
// exist.
GeneralSettingsView::~GeneralSettingsView() { m_cancellables.clear(); }

QWidget* GeneralSettingsView::makeApplicationBox()
{
    auto* box = new GroupBoxView(nullptr, this);
    // Ties a switch to a model value in both directions. The user's toggle calls the setter; a
    // change from the model sets the switch under a blocker, because setChecked would otherwise
    // emit toggled and call the setter again. If the value turns true elsewhere, the switch goes
    // on and no setter runs.
    const auto bind = [this](TolvanUI::SwitchToggle* toggle, const Platform::Published<bool>& value,
                          void (GeneralSettingsViewModel::*setter)(bool)) {
        connect(toggle, &QAbstractButton::toggled, this, [this, setter](bool on) { (m_viewModel.*setter)(on); });
        m_cancellables.insert(value.publisher().sink([toggle](const bool& on) {
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(on);
        }));
    };
    m_openAtLogin = new TolvanUI::SwitchToggle;
    bind(m_openAtLogin, m_viewModel.isOpenAtLoginEnabled(), &GeneralSettingsViewModel::setOpenAtLoginEnabled);
    m_sync = new TolvanUI::SwitchToggle;
    bind(m_sync, m_viewModel.isSyncEnabled(), &GeneralSettingsViewModel::setSyncEnabled);
    m_statusIcon = new TolvanUI::SwitchToggle;
    bind(m_statusIcon, m_viewModel.isStatusIconEnabled(), &GeneralSettingsViewModel::setStatusIconEnabled);
    m_soundEffects = new TolvanUI::SwitchToggle;
    bind(m_soundEffects, m_viewModel.isSoundEffectsEnabled(), &GeneralSettingsViewModel::setSoundEffectsEnabled);

    // The status line and the switch, side by side, named by the row.
    auto* sync = new QWidget;
    auto* syncLayout = new QHBoxLayout(sync);
    syncLayout->setContentsMargins(0, 0, 0, 0);
    syncLayout->setSpacing(8);
    m_syncStatus = secondaryLabel(QString(), TolvanUI::Fonts::callout(), sync);
    // Undoes the wrapping that secondaryLabel turns on, so the status stays on one line beside the
    // switch.
    m_syncStatus->setWordWrap(false);
    syncLayout->addWidget(m_syncStatus);
    syncLayout->addWidget(m_sync);
    // The row is given the wrapping widget rather than the switch, so the switch gets its name
    // here.
    m_sync->setAccessibleName(Localized::Settings::General::Application::icloudSync());
    m_cancellables.insert(m_viewModel.syncStatus().publisher().sink([this](const std::optional<QString>& status) {
        m_syncStatus->setText(status.value_or(QString()));
        // Without a status the label is hidden, so it takes no room beside the switch.
        m_syncStatus->setVisible(status.has_value());
    }));

    box->addRows({
        new SettingsRowView(Localized::Settings::General::Application::openAtLogin(), std::nullopt, m_openAtLogin),
        new SettingsRowView(Localized::Settings::General::Application::icloudSync(), std::nullopt, sync),
        new SettingsRowView(Localized::Settings::General::Application::menuBarIcon(), std::nullopt, m_statusIcon),
        new SettingsRowView(Localized::Settings::General::Application::soundEffects(), std::nullopt, m_soundEffects),
    });
    return box;
}

QWidget* GeneralSettingsView::makeZorirBox()
{
    auto* box = new GroupBoxView(GroupBoxView::title(Localized::Settings::General::ZorirItems::title()), this);

    m_activeApp = new QRadioButton(Localized::Settings::General::ZorirItems::ActiveApp::title());
    m_clipboard = new QRadioButton(Localized::Settings::General::ZorirItems::Clipboard::title());
    // The two buttons end up in different parent widgets, where Qt's automatic exclusivity among
    // siblings does not reach. The group is what makes checking one uncheck the other.
    auto* group = new QButtonGroup(box);
    group->addButton(m_activeApp);
    group->addButton(m_clipboard);
    // A choice emits toggled on both buttons, off for one and on for the other. Acting only on the
    // latter calls the setter once, with the new value.
    connect(m_activeApp, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            m_viewModel.setDirectZorirEnabled(true);
    });
    connect(m_clipboard, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            m_viewModel.setDirectZorirEnabled(false);
    });

    auto* accessRequest = new AccessRequestButton(nullptr);
    m_accessRequest = accessRequest;
    connect(accessRequest, &QAbstractButton::clicked, this, [this] { m_viewModel.requestAccessibilityAccess(); });
    // This holder carries the indent and is what refreshZorirDestination shows or hides through
    // parentWidget. The button must therefore remain its direct child, or another widget would be
    // hidden in its place.
    auto* accessHolder = new QWidget;
    auto* accessLayout = new QHBoxLayout(accessHolder);
    accessLayout->setContentsMargins(22, 6, 0, 0);
    accessLayout->addWidget(accessRequest);
    accessLayout->addStretch();

    const auto indented = [](QLabel* label) {
        label->setContentsMargins(22, 0, 0, 0);
        return label;
    };
    auto* options = column(nullptr, 2,
        { m_activeApp,
            indented(secondaryLabel(Localized::Settings::General::ZorirItems::ActiveApp::info(),
                TolvanUI::Fonts::subheadline(), nullptr)),
            accessHolder });
    auto* clipboardOption = column(nullptr, 2,
        { m_clipboard,
            indented(secondaryLabel(Localized::Settings::General::ZorirItems::Clipboard::info(),
                TolvanUI::Fonts::subheadline(), nullptr)) });
    clipboardOption->setContentsMargins(0, 8, 0, 0);
    auto* picker = column(nullptr, 0, { options, clipboardOption });

    m_illustration = new IllustrationLabel;
    m_illustration->setAlignment(Qt::AlignTop | Qt::AlignRight);
    auto* destination = new QWidget;
    auto* destinationLayout = new QHBoxLayout(destination);
    destinationLayout->setContentsMargins(0, 0, 0, 0);
    destinationLayout->addWidget(picker, 1, Qt::AlignTop);
    destinationLayout->addSpacing(12);
    destinationLayout->addWidget(m_illustration, 0, Qt::AlignTop);

    auto* plainText = new QCheckBox(Localized::Settings::General::ZorirItems::plainText());
    m_plainText = plainText;
    connect(plainText, &QAbstractButton::toggled, this, [this](bool on) { m_viewModel.setZorirAsPlainTextEnabled(on); });
    // The same two-way tie as bind makes in makeApplicationBox, written out because that lambda
    // takes a SwitchToggle.
    m_cancellables.insert(m_viewModel.isZorirAsPlainTextEnabled().publisher().sink([plainText](const bool& on) {
        const QSignalBlocker blocker(plainText);
        plainText->setChecked(on);
    }));

    box->addWidget(column(nullptr, 12, { destination, new TolvanUI::Separator(1) }));
    box->addWidget(plainText);

    // These subscriptions come after the widgets, since refreshZorirDestination uses both radio
    // buttons, the access request and the illustration, and a sink may run as soon as it is
    // attached.
    m_cancellables.insert(m_viewModel.isDirectZorirEnabled().publisher().sink([this](const bool&) { refreshZorirDestination(); }));
    m_cancellables.insert(
        m_viewModel.isAccessibilityAccessEnabled().publisher().sink([this](const bool&) { refreshZorirDestination(); }));
    return box;
}

// Reads both values from the model instead of taking them from a sink, so it does not matter which
// of the two changed or in what order. With direct set, the active-app button is checked and the
// picture is copy_to_app.
void GeneralSettingsView::refreshZorirDestination()
{
    const bool direct = m_viewModel.isDirectZorirEnabled().value();
    {
        // Checking one button unchecks the other, so both are blocked, or the model's setter would
        // run again. The group's exclusivity does not rely on signals and still works.
        const QSignalBlocker activeBlocker(m_activeApp);
        const QSignalBlocker clipboardBlocker(m_clipboard);
        (direct ? m_activeApp : m_clipboard)->setChecked(true);
    }
    m_accessRequest->parentWidget()->setVisible(m_viewModel.needsAccessibilityAccess());
    m_illustrationName = direct ? QStringLiteral("copy_to_app") : QStringLiteral("copy_to_clipboard");
    // The cast relies on makeZorirBox having created m_illustration as an IllustrationLabel;
    // replacing it with a plain label would break this call.
    static_cast<IllustrationLabel*>(m_illustration)->showPicture(m_illustrationName);
}

QWidget* GeneralSettingsView::makeHistoryBox(const SettingsEnvironment& environment)
{
    auto* box = new GroupBoxView(GroupBoxView::title(Localized::Settings::General::History::title()), this);

    // An environment can supply its own slider. The standard one has its duration label hidden
    // because m_chosenCapacity shows the duration here. Either is handed the view's own item and
    // held state, the two values that refreshHistoryScale follows.
    QWidget* slider = environment.makeHistorySlider
        ? environment.makeHistorySlider(m_historyCapacityItem, m_isHistorySliderSelected, nullptr)
        : new TolvanCore::HistoryCapacitySlider(m_historyCapacityItem, m_isHistorySliderSelected, nullptr,
            TolvanCore::HistoryCapacitySlider::DurationLabel::Hidden);

    // The five stop names under the ticks, or the duration being chosen
    // while the knob is held.
    m_stopLabels = new QWidget;
    auto* stops = new QHBoxLayout(m_stopLabels);
    stops->setContentsMargins(0, 0, 0, 0);
    stops->setSpacing(4);
    const QStringList& names = TolvanCore::PasteboardHistoryCapacity::stopLabels();
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto* label = new QLabel(names[i]);
        label->setFont(TolvanUI::Fonts::callout());
        stops->addWidget(label);
        // Stretches go between the names but not after the last, so the outer two sit at the ends
        // of the row: five names get four stretches.
        if (i + 1 < names.size())
            stops->addStretch();
    }
    m_chosenCapacity = new QLabel;
    m_chosenCapacity->setFont(TolvanUI::Fonts::callout());

    m_unlimitedWarning = new QWidget;
    auto* warning = new QHBoxLayout(m_unlimitedWarning);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(4);
    warning->addWidget(new TolvanUI::SymbolView(
        QStringLiteral("exclamationmark.triangle.fill"), 11, Platform::Color(QColor(255, 204, 0)), m_unlimitedWarning));
    warning->addWidget(secondaryLabel(
        Localized::Onboarding::MacOs::ClipboardHistory::unlimitedTooltip(), TolvanUI::Fonts::callout(), nullptr), 1);

    // Three full stops, as the other "…" buttons of the settings.
    m_erase = new QPushButton(Localized::General::Action::eraseHistory() + QStringLiteral("..."));
    connect(m_erase, &QAbstractButton::clicked, this, &GeneralSettingsView::showEraseAlert);
    auto* eraseRow = new QWidget;
    auto* eraseLayout = new QHBoxLayout(eraseRow);
    eraseLayout->setContentsMargins(0, 0, 0, 0);
    eraseLayout->addStretch();
    eraseLayout->addWidget(m_erase);

    box->addWidget(column(nullptr, 2, { slider, m_stopLabels, m_chosenCapacity }));
    box->addWidget(m_unlimitedWarning);
    box->addWidget(new TolvanUI::Separator(1));
    box->addWidget(eraseRow);

    // Attached last, because refreshHistoryScale needs the stop names, the chosen duration and the
    // warning to exist.
    m_cancellables.insert(m_historyCapacityItem.publisher().sink([this](const auto&) { refreshHistoryScale(); }));
    m_cancellables.insert(m_isHistorySliderSelected.publisher().sink([this](const bool&) { refreshHistoryScale(); }));
    return box;
}

// The stop names and the chosen duration take turns, one hidden whenever the other is shown. The
// warning depends on the item alone, so it can appear while the knob is still held: at the
// unlimited stop the duration and the warning are both visible, and on release the names return
// while the warning stays.
void GeneralSettingsView::refreshHistoryScale()
{
    const bool held = m_isHistorySliderSelected.value();
    const TolvanCore::HistoryCapacityItem item = m_historyCapacityItem.value();
    m_stopLabels->setVisible(!held);
    m_chosenCapacity->setVisible(held);
    m_chosenCapacity->setText(item.localizedStringValue);
    m_unlimitedWarning->setVisible(item.isUnlimited);
}

// Asks before erasing, and only the Erase button leads to eraseHistory. The alert opens without
// blocking, so this method returns at once and the answer arrives later through buttonClicked.
void GeneralSettingsView::showEraseAlert()
{
    // Further clicks do nothing while an alert is up. This relies on m_eraseAlert becoming null
    // once the alert has closed and deleted itself.
    if (m_eraseAlert)
        return;
    // The question is the alert's text; the title bar names the action,
    // short enough that a window manager shows it whole.
    auto* alert = new QMessageBox(QMessageBox::Warning, Localized::General::Action::eraseHistory(),
        Localized::Alert::EraseHistory::title(), QMessageBox::NoButton, window());
    alert->setInformativeText(Localized::Alert::EraseHistory::text());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    QPushButton* erase = alert->addButton(Localized::General::Action::erase(), QMessageBox::DestructiveRole);
    QPushButton* cancel = alert->addButton(Localized::General::Action::cancel(), QMessageBox::RejectRole);
    // Erasing cannot be undone: Return and Escape both keep the history.
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    connect(alert, &QMessageBox::buttonClicked, this, [this, erase](QAbstractButton* clicked) {
        if (clicked == erase)
            m_viewModel.eraseHistory();
    });
    m_eraseAlert = alert;
    alert->open();
}

} // namespace Tolvan
