#pragma once

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

// Turns the desktop light or dark by setting the application palette, as a
// desktop's theme change does, and puts the original palette back after.
class DesktopPaletteTest : public testing::Test {
protected:
    void TearDown() override { QApplication::setPalette(m_original); }

    static void turnDesktop(bool dark)
    {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, dark ? QColor(40, 40, 40) : QColor(239, 239, 239));
        palette.setColor(QPalette::WindowText, dark ? QColor(250, 250, 250) : QColor(10, 10, 10));
        QApplication::setPalette(palette);
    }

private:
    QPalette m_original = QApplication::palette();
};
