/*
 * Lets the user pick one or more applications from a searchable list. The constructor shows an
 * empty list and has the resolver look for installed applications on the scan queue; the answer
 * comes back over the main queue to fill, which merges it with the recorded applications, sorts
 * them and makes the rows. Each row stores an index into m_applications, so the search only hides
 * rows and choose can map a selection back to its entries. The callback receives those entries
 * after the dialog has been accepted.
 */
#include <TolvanApp/Settings/ApplicationPicker.h>

#include <TolvanApp/Cards/CardIcons.h>

#include <Platform/DesktopApplicationIcon.h>
#include <Platform/DispatchQueue.h>
#include <Platform/MainThreadCheck.h>

#include <TolvanLocalization/Localized.h>

#include <QCollator>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace Tolvan {

namespace {

constexpr int kIconSide = 24;
constexpr int kRoleIndex = Qt::UserRole + 1;

} // namespace

// Follows the user's locale, with English standing in for the C locale, whose plain ordering knows
// no language rules. Numeric mode puts "App 9" before "App 10".
QCollator applicationNameCollator()
{
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Tries the entry's own picture, then the desktop's icon, then the one for unknown applications,
// and returns an empty icon if all three are null. Pictures are fitted into 48 by 48, twice the
// size shown, to stay sharp on dense screens; one of 96 by 48 becomes 48 by 24.
QIcon applicationListIcon(const ExcludableApplication& application)
{
    QImage picture = application.icon;
    if (picture.isNull())
        picture = Platform::desktopApplicationIcon(application.iconName, kIconSide * 2);
    if (picture.isNull())
        picture = CardIcons::unknownAppIcon();
    if (picture.isNull())
        return {};
    return QIcon(QPixmap::fromImage(
        picture.scaled(kIconSide * 2, kIconSide * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Makes accents and case irrelevant to the search: decomposition splits an accented letter into
// the letter and a mark, the loop drops the mark, and case folding does the rest, so "Café"
// becomes "cafe". Needle and name must both pass through here to match.
QString foldedForSearch(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_SpacingCombining
            && c.category() != QChar::Mark_Enclosing)
            folded.append(c);
    }
    return folded.toCaseFolded();
}

ApplicationPicker::ApplicationPicker(std::shared_ptr<Platform::ApplicationResolver> resolver,
    std::vector<ExcludableApplication> recorded, Platform::DispatchQueue& scanQueue, Platform::DispatchQueue& mainQueue,
    OnChoose onChoose, QWidget* parent)
    : QDialog(parent)
    , m_search(new QLineEdit(this))
    , m_list(new QListWidget(this))
    , m_choose(nullptr)
    , m_onChoose(std::move(onChoose))
    , m_recorded(std::move(recorded))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(Localized::Settings::Rules::ApplicationsHistory::title());
    resize(420, 460);

    m_search->setClearButtonEnabled(true);
    m_search->setPlaceholderText(Localized::General::search());
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setIconSize(QSize(kIconSide, kIconSide));
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(2);

    auto* buttons = new QDialogButtonBox(this);
    m_choose = buttons->addButton(Localized::General::Action::choose(), QDialogButtonBox::AcceptRole);
    buttons->addButton(Localized::General::Action::cancel(), QDialogButtonBox::RejectRole);
    m_choose->setEnabled(false);
    m_choose->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);

    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this,
        [this] { m_choose->setEnabled(!m_list->selectedItems().isEmpty()); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { choose(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { choose(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The dialog deletes itself on closing, perhaps while the scan still runs. The guard is
    // therefore tested in the main queue's task, right before fill is called.
    QPointer<ApplicationPicker> guard(this);
    // The task owns its share of the resolver, but holds mainQueue by reference, so that queue
    // must outlive the scan.
    scanQueue.async([resolver = std::move(resolver), &mainQueue, guard] {
        std::vector<Platform::InstalledApplication> applications = resolver->installedApplications();
        mainQueue.async([guard, applications = std::move(applications)] {
            if (guard)
                guard->fill(applications);
        });
    });
}

// Installed entries go in first and win over recorded ones with the same identifier. Installed a
// and b with recorded b, c and c give a, b and c.
void ApplicationPicker::fill(const std::vector<Platform::InstalledApplication>& installed)
{
    m_applications.clear();
    QSet<QString> listed;
    for (const Platform::InstalledApplication& application : installed) {
        m_applications.push_back({ application.bundleIdentifier, application.name, application.iconName, {} });
        listed.insert(application.bundleIdentifier);
    }
    // What the history saw of an application the desktop lists is already
    // there, under its desktop entry.
    for (const ExcludableApplication& application : m_recorded) {
        if (!listed.contains(application.bundleIdentifier)) {
            m_applications.push_back(application);
            listed.insert(application.bundleIdentifier);
        }
    }
    const QCollator collator = applicationNameCollator();
    // A stable sort keeps an installed application ahead of a recorded one when their names
    // compare equal.
    std::stable_sort(m_applications.begin(), m_applications.end(),
        [&](const auto& a, const auto& b) { return collator.compare(a.displayName, b.displayName) < 0; });
    for (std::size_t i = 0; i < m_applications.size(); ++i) {
        auto* item = new QListWidgetItem(m_list);
        item->setText(m_applications[i].displayName);
        item->setToolTip(m_applications[i].bundleIdentifier);
        item->setIcon(applicationListIcon(m_applications[i]));
        item->setSizeHint(QSize(0, kIconSide + 8));
        // The index is valid only while m_applications keeps its order, so nothing may sort or
        // shorten it once the rows exist.
        item->setData(kRoleIndex, static_cast<qulonglong>(i));
    }
    m_isLoaded = true;
    // The user may have typed while the scan ran, so the new rows are filtered at once.
    applyFilter();
}

// Matches the typed text anywhere in the name, not in the identifier; blank text shows every row.
// Selections are left as they are.
void ApplicationPicker::applyFilter()
{
    const QString needle = foldedForSearch(m_search->text().trimmed());
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        item->setHidden(!needle.isEmpty() && !foldedForSearch(item->text()).contains(needle));
    }
}

void ApplicationPicker::choose()
{
    std::vector<ExcludableApplication> chosen;
    for (QListWidgetItem* item : m_list->selectedItems()) {
        // A row can be selected first and then hidden by the search; only the visible ones count.
        if (!item->isHidden())
            chosen.push_back(m_applications[item->data(kRoleIndex).toULongLong()]);
    }
    if (chosen.empty())
        return;
    // Accepting closes the dialog, which then deletes itself, so the callback is copied to a local
    // beforehand and does not depend on the member.
    OnChoose onChoose = m_onChoose;
    accept();
    onChoose(chosen);
}

} // namespace Tolvan
