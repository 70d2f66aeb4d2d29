#pragma once

#include <TolvanApp/Settings/ExcludableApplication.h>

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

// The picture of an application for the lists (24 points): the store's
// image of it, else its desktop entry's icon, else the theme's generic
// program, else the artwork the cards show for an unknown application, so
// no row goes without one. Main thread only.
QIcon applicationListIcon(const ExcludableApplication& application);

// Text folded for matching: case and accents ignored ("Écran" matches "ecr").
QString foldedForSearch(const QString& text);

// The "add an application" dialog of the Rules pane: a search field over a
// multi-selection list of the applications the desktop lists (icon and
// Name) and of those the history recorded that the desktop does not list
// (by the name and picture the store keeps: a window class), each with its
// id as tool tip, with Choose and Cancel. The desktop's list is read on the
// scan queue and filled on a main turn; a reply after the dialog is gone is
// dropped.
//
// Main thread only. Window-modal on its parent; deletes itself when closed.
// `onChoose` gets the chosen applications only when Choose ends it.
class ApplicationPicker final : public QDialog {
public:
    using OnChoose = std::function<void(const std::vector<ExcludableApplication>&)>;

    ApplicationPicker(std::shared_ptr<Platform::ApplicationResolver> resolver,
        std::vector<ExcludableApplication> recorded, Platform::DispatchQueue& scanQueue,
        Platform::DispatchQueue& mainQueue, OnChoose onChoose, QWidget* parent);

    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    QPushButton* chooseButton() const { return m_choose; }
    bool isLoaded() const { return m_isLoaded; }

    // Shows only the rows whose Name matches the search text.
    void applyFilter();

private:
    void fill(const std::vector<Platform::InstalledApplication>& installed);
    void choose();

    QLineEdit* m_search;
    QListWidget* m_list;
    QPushButton* m_choose;
    OnChoose m_onChoose;
    std::vector<ExcludableApplication> m_recorded;
    std::vector<ExcludableApplication> m_applications;
    bool m_isLoaded { false };
};

} // namespace Tolvan
