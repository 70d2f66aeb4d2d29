#pragma once

#include <Platform/ApplicationResolver.h>

#include <QCollator>
#include <QDialog>
#include <QIcon>

#include <functional>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace Platform {
class DispatchQueue;
}

namespace Tolvan {

// Orders application names as the user's language does (numbers by value,
// case ignored); the neutral "C" locale orders as English.
QCollator applicationNameCollator();

// The picture of an application for the lists (24 points): its desktop
// file's icon, the theme's generic program, else a drawn question-mark
// square, so no row goes without one. Main thread only.
QIcon applicationListIcon(const QString& iconName, const QColor& tint);

// Text folded for matching: case and accents ignored ("Écran" matches "ecr").
QString foldedForSearch(const QString& text);

// The "add an application" dialog of the Rules pane: a search field over a
// multi-selection list of the applications the desktop lists (icon and
// Name), with Choose and Cancel. The list is read on the scan queue and
// filled on a main turn; a reply after the dialog is gone is dropped.
//
// Main thread only. Window-modal on its parent; deletes itself when closed.
// `onChoose` gets the chosen applications only when Choose ends it.
class ApplicationPicker final : public QDialog {
public:
    using OnChoose = std::function<void(const std::vector<Platform::InstalledApplication>&)>;

    ApplicationPicker(std::shared_ptr<Platform::ApplicationResolver> resolver, Platform::DispatchQueue& scanQueue,
        Platform::DispatchQueue& mainQueue, OnChoose onChoose, QWidget* parent);

    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    QPushButton* chooseButton() const { return m_choose; }
    bool isLoaded() const { return m_isLoaded; }

    // Shows only the rows whose Name matches the search text.
    void applyFilter();

private:
    void fill(const std::vector<Platform::InstalledApplication>& applications);
    void choose();

    QLineEdit* m_search;
    QListWidget* m_list;
    QPushButton* m_choose;
    OnChoose m_onChoose;
    std::vector<Platform::InstalledApplication> m_applications;
    bool m_isLoaded { false };
};

} // namespace Tolvan
