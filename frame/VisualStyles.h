#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

// The nine looks of View > Visual Style, built from Qt's own styles, a palette each and a
// style sheet for the frame's bars. The Office 2007 manager has four sub-styles.
enum class Office2007Style { Blue = 0, Black = 1, Aqua = 2, Silver = 3 };

struct VisualLook {
    QString name;     // for tests and logs
    QString qtStyle;  // "Windows" or "Fusion"
    QPalette palette;
    QString barSheet;  // applied to the main frame: menu bar, tool bars, status bar
};

// The look a style command selects. For an identifier outside 210..218 the Office 2007
// manager keeps the sub-style it had (`office2007`), as its own state.
VisualLook LookFor(int styleId, Office2007Style office2007);
// The Office 2007 sub-style a style command sets; unchanged for other identifiers.
Office2007Style Office2007StyleFor(int styleId, Office2007Style current);

// Applies a look to the whole application: style, palette and tool-tip palette.
void ApplyLookToApplication(const VisualLook& look);
