/*
 * Builds each View > Visual Style look from a Qt style name, a palette made from twelve colours
 * and an optional bar style sheet, and applies a look to the application. LookFor maps a style
 * command to one of the look builders; commands outside the five fixed looks go through
 * Office2007StyleFor, so the Office 2007 variant follows the command or stays as it was.
 * ApplyLookToApplication switches the Qt style only when the name differs, then sets the
 * application and tool-tip palettes; it does not apply the bar sheet.
 */
#include "frame/VisualStyles.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

#include "frame/Commands.h"

namespace {

// Twelve colour strings in the order MakePalette reads them; the looks below fill them by
// position, so reordering the fields changes every look. Mid also serves as placeholder text and
// as the disabled text colour.
struct Colours {
    const char* window;
    const char* windowText;
    const char* base;
    const char* alternateBase;
    const char* text;
    const char* button;
    const char* buttonText;
    const char* highlight;
    const char* highlightedText;
    const char* toolTipBase;
    const char* toolTipText;
    const char* mid;
};

// A name QColor cannot parse yields an invalid colour rather than an error.
QColor C(const char* hex) {
    return QColor(QString::fromLatin1(hex));
}

QPalette MakePalette(const Colours& c) {
    // The two-colour constructor derives the remaining roles, such as Light and Dark, from the
    // button colour; the calls below then override the roles the looks choose.
    QPalette p(C(c.button), C(c.window));
    p.setColor(QPalette::Window, C(c.window));
    p.setColor(QPalette::WindowText, C(c.windowText));
    p.setColor(QPalette::Base, C(c.base));
    p.setColor(QPalette::AlternateBase, C(c.alternateBase));
    p.setColor(QPalette::Text, C(c.text));
    p.setColor(QPalette::Button, C(c.button));
    p.setColor(QPalette::ButtonText, C(c.buttonText));
    p.setColor(QPalette::Highlight, C(c.highlight));
    p.setColor(QPalette::HighlightedText, C(c.highlightedText));
    p.setColor(QPalette::ToolTipBase, C(c.toolTipBase));
    p.setColor(QPalette::ToolTipText, C(c.toolTipText));
    p.setColor(QPalette::PlaceholderText, C(c.mid));
    p.setColor(QPalette::Mid, C(c.mid));
    // BrightText reuses the base colour and Link the highlight colour, so neither needs a field of
    // its own.
    p.setColor(QPalette::BrightText, C(c.base));
    p.setColor(QPalette::Link, C(c.highlight));
    // Disabled entries stay legible but clearly greyed.
    p.setColor(QPalette::Disabled, QPalette::WindowText, C(c.mid));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, C(c.mid));
    p.setColor(QPalette::Disabled, QPalette::Text, C(c.mid));
    return p;
}

// Bars in one colour each: menu bar, tool bars and status bar with a gradient and a rule.
QString BarSheet(const char* top, const char* bottom, const char* rule, const char* text,
                 const char* hover, const char* hoverText) {
    // %1 and %2 are the gradient's top and bottom, %3 the rule and borders, %4 the bar text, %5
    // and %6 the hover or selected background and its text.
    QString sheet = QStringLiteral(
        "QMenuBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
        " color: %4; border-bottom: 1px solid %3; }"
        "QMenuBar::item { background: transparent; padding: 3px 8px; }"
        "QMenuBar::item:selected, QMenuBar::item:pressed { background: %5; color: %6;"
        " border: 1px solid %3; }"
        "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
        " border: 1px solid %3; spacing: 2px; padding: 1px; }"
        "QToolBar QToolButton { color: %4; }"
        "QToolBar QToolButton:hover { background: %5; color: %6; border: 1px solid %3; }"
        "QStatusBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
        " color: %4; border-top: 1px solid %3; }"
        "QStatusBar QLabel { color: %4; }");
    // The six-argument arg() fills %1 to %6 in one pass, so the inserted colour strings are not
    // scanned for placeholders again.
    return sheet.arg(QString::fromLatin1(top), QString::fromLatin1(bottom),
                     QString::fromLatin1(rule), QString::fromLatin1(text),
                     QString::fromLatin1(hover), QString::fromLatin1(hoverText));
}

// An empty bar sheet leaves the menu, tool and status bars to the Windows style and the palette.
VisualLook Windows2000() {
    // The classic grey desktop with navy selections; the bars take no colour of their own.
    return {QStringLiteral("Windows 2000"), QStringLiteral("Windows"),
            MakePalette({"#d4d0c8", "#000000", "#ffffff", "#f1efe9", "#000000", "#d4d0c8",
                         "#000000", "#0a246a", "#ffffff", "#ffffe1", "#000000", "#6f6b64"}),
            QString()};
}

// Office XP keeps Qt's Windows style but, unlike Windows 2000, adds a bar sheet.
VisualLook OfficeXP() {
    return {QStringLiteral("Office XP"), QStringLiteral("Windows"),
            MakePalette({"#f7f6f3", "#000000", "#ffffff", "#f3f2ee", "#000000", "#ece9e1",
                         "#000000", "#b6bdd2", "#000000", "#ffffe1", "#000000", "#6d6a63"}),
            BarSheet("#fbfaf8", "#e8e6df", "#a7a6aa", "#000000", "#c1d2ee", "#000000")};
}

VisualLook WindowsXP() {
    return {QStringLiteral("Windows XP"), QStringLiteral("Fusion"),
            MakePalette({"#ece9d8", "#000000", "#ffffff", "#f5f4ea", "#000000", "#f4f3ee",
                         "#000000", "#316ac5", "#ffffff", "#ffffe1", "#000000", "#716f64"}),
            BarSheet("#fdfdfb", "#e3e0cf", "#aca899", "#000000", "#316ac5", "#ffffff")};
}

VisualLook Office2003() {
    return {QStringLiteral("Office 2003"), QStringLiteral("Fusion"),
            MakePalette({"#c3daf9", "#00156e", "#ffffff", "#eef4fd", "#000000", "#dcebfe",
                         "#00156e", "#ffd58a", "#000000", "#ffffe1", "#000000", "#4d6185"}),
            BarSheet("#e3efff", "#7ba4e0", "#3b619c", "#00156e", "#ffd58a", "#000000")};
}

VisualLook VisualStudio2005() {
    return {QStringLiteral("Visual Studio .NET 2005"), QStringLiteral("Fusion"),
            MakePalette({"#eeede5", "#000000", "#ffffff", "#f6f5f0", "#000000", "#f5f4ef",
                         "#000000", "#c1d2ee", "#000000", "#ffffe1", "#000000", "#6e6d66"}),
            BarSheet("#fafaf8", "#d9d7c9", "#7f9db9", "#000000", "#c1d2ee", "#000000")};
}

VisualLook Office2007(Office2007Style style) {
    // Any value outside the four named ones falls to the default label and gets Blue.
    switch (style) {
        case Office2007Style::Black:
            // Dark bars and window, white lists: black chrome around readable content.
            return {QStringLiteral("Office 2007 Black"), QStringLiteral("Fusion"),
                    MakePalette({"#3d3d3d", "#f2f2f2", "#ffffff", "#eeeeee", "#000000", "#5b5b5b",
                                 "#ffffff", "#ffc94a", "#000000", "#f0f0f0", "#000000", "#9a9a9a"}),
                    BarSheet("#6a6a6a", "#262626", "#0f0f0f", "#ffffff", "#ffc94a", "#000000")};
        case Office2007Style::Silver:
            return {QStringLiteral("Office 2007 Silver"), QStringLiteral("Fusion"),
                    MakePalette({"#dfe3ea", "#1f2633", "#ffffff", "#f1f3f6", "#000000", "#eceef2",
                                 "#1f2633", "#f5c85d", "#000000", "#ffffff", "#1f2633", "#5f6776"}),
                    BarSheet("#f7f8fa", "#b9bfca", "#8d95a4", "#1f2633", "#f5c85d", "#000000")};
        case Office2007Style::Aqua:
            return {QStringLiteral("Office 2007 Aqua"), QStringLiteral("Fusion"),
                    MakePalette({"#c9e2e6", "#0e3b45", "#ffffff", "#eaf5f7", "#000000", "#dceff2",
                                 "#0e3b45", "#11707f", "#ffffff", "#f2fbfc", "#0e3b45", "#3f6d75"}),
                    BarSheet("#eefafc", "#86c3cf", "#4b8f9c", "#0e3b45", "#11707f", "#ffffff")};
        case Office2007Style::Blue:
        default:
            return {QStringLiteral("Office 2007 Blue"), QStringLiteral("Fusion"),
                    MakePalette({"#bfdbff", "#15428b", "#ffffff", "#eaf3ff", "#000000", "#d7e6f9",
                                 "#15428b", "#ffbd4a", "#000000", "#ffffff", "#15428b", "#3b5b8a"}),
                    BarSheet("#e4efff", "#a9ccf5", "#6593cf", "#15428b", "#ffe08a", "#000000")};
    }
}

}  // namespace

// Only the four Office 2007 commands change the sub-style; the Windows XP command, for example,
// returns `current` as given.
Office2007Style Office2007StyleFor(int styleId, Office2007Style current) {
    switch (styleId) {
        case cmd::ID_VIEW_APPLOOK_OFF_2007_BLUE:
            return Office2007Style::Blue;
        case cmd::ID_VIEW_APPLOOK_OFF_2007_BLACK:
            return Office2007Style::Black;
        case cmd::ID_VIEW_APPLOOK_OFF_2007_SILVER:
            return Office2007Style::Silver;
        case cmd::ID_VIEW_APPLOOK_OFF_2007_AQUA:
            return Office2007Style::Aqua;
        default:
            return current;
    }
}

VisualLook LookFor(int styleId, Office2007Style office2007) {
    // Every identifier not matched here, known or not, yields an Office 2007 look, never an error.
    switch (styleId) {
        case cmd::ID_VIEW_APPLOOK_WIN_2000:
            return Windows2000();
        case cmd::ID_VIEW_APPLOOK_OFF_XP:
            return OfficeXP();
        case cmd::ID_VIEW_APPLOOK_WIN_XP:
            return WindowsXP();
        case cmd::ID_VIEW_APPLOOK_OFF_2003:
            return Office2003();
        case cmd::ID_VIEW_APPLOOK_VS_2005:
            return VisualStudio2005();
        default:
            return Office2007(Office2007StyleFor(styleId, office2007));
    }
}

void ApplyLookToApplication(const VisualLook& look) {
    // Comparing names without case avoids creating a new style object when the active one already
    // matches, for example "windows" against "Windows".
    if (QApplication::style()->name().compare(look.qtStyle, Qt::CaseInsensitive) != 0) {
        // When the style cannot be created, the current style stays and the palettes below are
        // still applied.
        if (QStyle* style = QStyleFactory::create(look.qtStyle)) {
            QApplication::setStyle(style);
        }
    }
    // QToolTip keeps a palette of its own, so it is set as well.
    QApplication::setPalette(look.palette);
    QToolTip::setPalette(look.palette);
}
