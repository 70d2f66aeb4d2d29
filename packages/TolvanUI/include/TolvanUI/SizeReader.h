#pragma once

#include <QObject>
#include <QSize>

#include <functional>

class QWidget;

namespace TolvanUI {

// Reads a view's size as it changes: `action` runs with the new size each
// time the view's size differs from the last one reported (an empty size at
// first), never twice for one size.
//
// Main thread only. A child of the view, so it goes with it; deleting it
// stops the reading.
class SizeReader final : public QObject {
    Q_OBJECT
public:
    SizeReader(QWidget& view, std::function<void(QSize)> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(QSize size);

    std::function<void(QSize)> m_action;
    QSize m_last { 0, 0 };
};

SizeReader* readSize(QWidget& view, std::function<void(QSize)> action);

} // namespace TolvanUI
