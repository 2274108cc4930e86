#pragma once

class QString;

// What assistive technology (a screen reader) learns of the widgets that
// draw themselves: the up-down is a spin box with its position as its
// value, which it also takes; the gauge is a progress bar with its
// progress. Installed once, by the first such widget made.
void installAccessibleWidgets();

// A text without its mnemonic marks: "Zr&uš vše" gives "Zruš vše", "&&"
// gives "&".
QString withoutMnemonic(const QString& text);
