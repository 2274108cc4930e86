#pragma once

#include <QColor>
#include <QPalette>

// A dark palette of the kind dark desktop themes give Qt programs: light
// texts on dark grey windows and darker fields, greyed texts when disabled.
// The window renderer and the tests use it to look at the window as a user
// with a dark theme sees it.
inline QPalette darkPalette()
{
    const QColor window(53, 53, 53);
    const QColor field(35, 35, 35);
    const QColor text(230, 230, 230);
    const QColor disabledText(120, 120, 120);

    QPalette p(window);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::Base, disabled ? window : field);
        p.setColor(group, QPalette::AlternateBase, QColor(66, 66, 66));
        p.setColor(group, QPalette::ToolTipBase, QColor(25, 25, 25));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, disabledText);
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            p.setColor(group, role, disabled ? disabledText : text);
        p.setColor(group, QPalette::BrightText, QColor(255, 80, 80));
        p.setColor(group, QPalette::Light, QColor(90, 90, 90));
        p.setColor(group, QPalette::Midlight, QColor(70, 70, 70));
        p.setColor(group, QPalette::Mid, QColor(40, 40, 40));
        p.setColor(group, QPalette::Dark, QColor(30, 30, 30));
        p.setColor(group, QPalette::Shadow, QColor(10, 10, 10));
        p.setColor(group, QPalette::Highlight, disabled ? QColor(80, 80, 80) : QColor(42, 130, 218));
        p.setColor(group, QPalette::HighlightedText, disabled ? disabledText : QColor(Qt::white));
        p.setColor(group, QPalette::Link, QColor(90, 160, 240));
        p.setColor(group, QPalette::LinkVisited, QColor(160, 120, 240));
    }
    return p;
}
