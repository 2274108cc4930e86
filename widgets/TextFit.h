#pragma once

#include <QSize>

class QWidget;

// Places that follow their texts. The window's controls stand at fixed
// pixel places drawn for Arial's metrics. Where a text needs more room than
// its place gives (a face with other metrics, a larger font, a style whose
// check box is wider, a screen's scale factor rounding glyphs wider), the
// control grows to what its text needs: wider, and taller about its middle
// so that its text keeps its line. Whatever stood to its right, or below it,
// moves along and keeps its distance; a box grows to hold what it holds,
// and so does the client area, which the window then takes as its size.
// Controls that stood at one place (panels shown one at a time) keep one
// size, the largest; a control that reached its box's right or bottom edge
// keeps reaching it. Nothing grows or moves where the texts fit.
//
// The containers walked are plain widgets and group boxes placed by hand;
// what another widget lays out itself (a layout, a status bar, a list) is
// left to it.
void fitToText(QWidget* root);

// What a control's text needs: a label's, check box's or radio button's
// size hint, a push button's or field's text with its margins and frame.
// An empty size for a control without text of its own.
QSize textRoom(const QWidget* w);
