#pragma once

class QWidget;

namespace TolvanUI::Gallery {

// Each returns a new widget showing one part of the kit; the caller owns it.
QWidget* paletteSection();
QWidget* symbolsSection();
QWidget* fontsSection();
QWidget* buttonsSection();
QWidget* templatesSection();
QWidget* imagesSection();

} // namespace TolvanUI::Gallery
