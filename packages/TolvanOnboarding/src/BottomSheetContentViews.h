#pragma once

#include <Platform/Scheduler.h>

#include <QImage>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QStackedWidget;

namespace TolvanUI {
class SwitchToggle;
}

// The bottom sheet's own rows. Each is an ordinary child widget owned by its
// parent; main thread only.
namespace TolvanOnboarding::BottomSheetParts {

// Plain text that wraps at the width it is given. Its least height is one
// line: a wrapped label would otherwise claim the height of its narrowest
// wrapping, which layouts keep as a floor and so leave gaps under it; its
// height comes from heightForWidth.
class WrappingLabel final : public QLabel {
    Q_OBJECT
public:
    WrappingLabel(const QString& text, const QFont& font, Qt::Alignment alignment, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
};

// Empty space `padding` points tall.
class PaddingView final : public QWidget {
    Q_OBJECT
public:
    explicit PaddingView(int padding, QWidget* parent = nullptr);
    int padding() const { return m_padding; }

private:
    int m_padding;
};

// A `steps` subtitle: one step as a plain paragraph, any other number as
// rows numbered by circled numerals.
class StepsContentView final : public QWidget {
    Q_OBJECT
public:
    explicit StepsContentView(const QStringList& steps, QWidget* parent = nullptr);
};

// The large green check mark.
class SuccessContentView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPointSize = 72;
    explicit SuccessContentView(QWidget* parent = nullptr);
};

// A rounded card holding a labelled switch. The switch's state is the
// card's own from the moment it is made; each flip is reported to `onChange`.
class ToggleContentView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 14;

    ToggleContentView(const QString& title, bool isOn, std::function<void(bool)> onChange, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setOnChange(std::function<void(bool)> onChange) { m_onChange = std::move(onChange); }
    bool isOn() const;
    TolvanUI::SwitchToggle* toggle() const { return m_toggle; }
    // The rounded card inside the outer padding.
    QWidget* card() const { return m_card; }

private:
    QWidget* m_card;
    QLabel* m_label;
    TolvanUI::SwitchToggle* m_toggle;
    std::function<void(bool)> m_onChange;
};

// Pictures on stacked pages under page buttons "1"…"n". Each appearance
// starts from page 0 and advances every 2.5 s on the scheduler with the
// kit's default animation, stopping on the last page. A press on the pages
// or the buttons that moves 10 points or more stops the advance until the
// next appearance; a page button's click only chooses the page.
class GalleryContentView final : public QWidget {
    Q_OBJECT
public:
    static constexpr Platform::Duration kInterval { 2.5 };
    static constexpr int kDragDistance = 10;

    GalleryContentView(QUuid id, QList<QImage> images, Platform::Scheduler& scheduler, QWidget* parent = nullptr);
    ~GalleryContentView() override;

    QUuid id() const { return m_id; }
    int selection() const { return m_selection; }
    bool isAdvancing() const { return m_timer != nullptr; }
    int pageCount() const;
    QAbstractButton* pageButton(int index) const;
    QWidget* pages() const;

    // New pictures for the same gallery: the chosen page and the advance go on.
    void setImages(QList<QImage> images);

    void startTimer();
    void stopTimer();
    void showNextImage();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void select(int index, bool animated);
    void watchDrags(QWidget& widget);

    QUuid m_id;
    Platform::Scheduler& m_scheduler;
    QStackedWidget* m_pages;
    QButtonGroup* m_buttons;
    QHBoxLayout* m_buttonRow { nullptr };
    std::unique_ptr<Platform::TimerHandle> m_timer;
    int m_selection { 0 };
    QPoint m_pressPosition;
    bool m_pressed { false };
};

} // namespace TolvanOnboarding::BottomSheetParts
