// The main frame: menus, commands, prompts, styles, status bar, tool bars and customisation.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <set>

#include "frame/Commands.h"
#include "frame/CustomizeDialog.h"
#include "tests/app/FrameFixture.h"

namespace {

// "path > text = id" for every item, depth first, as the user sees the menu bar.
void Walk(const QList<QAction*>& actions, const QString& path, QStringList& out) {
    // Walk goes through the menu bar depth first. A separator is written as "---" under the
    // current path, and a submenu starts a new level with its text and " > " added to the path. An
    // item is recorded only when it carries data, its command identifier. For example, the File
    // menu's first item with data 57600 becomes "&File > &New\tStrg+N = 57600".
    for (QAction* action : actions) {
        if (action->isSeparator()) {
            out << path + QStringLiteral("---");
        } else if (action->menu()) {
            // The path grows one level per submenu, so items in "&Visual Style > Office 200&7" get
            // both menu texts in front of their own.
            QString sub = path + action->text() + QStringLiteral(" > ");
            Walk(action->menu()->actions(), sub, out);
        } else if (action->data().isValid()) {
            out << path + action->text() + QStringLiteral(" = ") + action->data().toString();
        }
    }
}

// Lines turns a list of literals into a QStringList that EXPECT_EQ can compare. Decoding as UTF-8
// keeps non-ASCII texts intact.
QStringList Lines(std::initializer_list<const char*> lines) {
    QStringList out;
    for (const char* line : lines) {
        out << QString::fromUtf8(line);
    }
    return out;
}

// ButtonsOf skips separators and any action without data, so index 0 is always the first command
// button and not the first widget on the bar.
QList<QAction*> ButtonsOf(QToolBar* bar) {
    QList<QAction*> buttons;
    for (QAction* action : bar->actions()) {
        if (!action->isSeparator() && action->data().isValid()) {
            buttons << action;
        }
    }
    return buttons;
}

// AdjustEntry looks for the "Adjust..." entry in the bar's customise button menu. It returns null
// when the bar has no such button, the button has no menu, or no entry has that text, so tests can
// assert that the entry exists.
QAction* AdjustEntry(QToolBar* bar) {
    QToolButton* button = CMainFrame::customizeButton(bar);
    if (!button || !button->menu()) {
        return nullptr;
    }
    for (QAction* action : button->menu()->actions()) {
        if (action->text() == QStringLiteral("Adjust...")) {
            return action;
        }
    }
    return nullptr;
}

// CheckedStyles collects every look command in kFirstLook..kLastLook that is checked. An exact
// one-element set proves that the marks are exclusive, and an empty set proves that nothing is
// marked.
std::set<int> CheckedStyles(CMainFrame& frame) {
    std::set<int> checked;
    for (int id = cmd::kFirstLook; id <= cmd::kLastLook; ++id) {
        if (frame.commandAction(id)->isChecked()) {
            checked.insert(id);
        }
    }
    return checked;
}

// This is the relative luminance of the WCAG standard. Each sRGB channel is linearised and then
// weighted. White (255,255,255) gives 1.0 and black gives 0.0.
double Luminance(const QColor& c) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The WCAG contrast ratio is (lighter + 0.05) / (darker + 0.05), so the order of the arguments
// does not matter. White against black gives 1.05 / 0.05 = 21, and equal colours give 1.
double Contrast(const QColor& a, const QColor& b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// The whole menu bar is compared as one ordered list, so adding, removing or reordering any item,
// separator or accelerator text fails this test.
TEST_F(FrameTest, MenuBarHoldsEveryItemWithItsTextAndIdentifier) {
    CMainFrame& frame = MakeFrame();
    QStringList seen;
    // The walk starts at the top level with an empty path.
    Walk(frame.menuBar()->actions(), QString(), seen);
    QStringList expected = Lines({
        "&File > &New\tStrg+N = 57600",
        "&File > O&pen...\tStrg+O = 57601",
        "&File > &Save \tStrg+S = 57603",
        "&File > Save &as... = 57604",
        "&File > ---",
        "&File > &Send... = 57612",
        "&File > ---",
        "&File > &Exit = 57665",
        "&Edit > &Restore\tStrg+Z = 57643",
        "&Edit > ---",
        "&Edit > &Cut\tStrg+X = 57635",
        "&Edit > &Copy\tStrg+C = 57634",
        "&Edit > &Insert\tStrg+V = 57637",
        "&View > &Symbols and docking windows > <Statusline> = 59392",
        "&View > Status&line = 59393",
        "&View > &Visual Style > Windows &2000 = 210",
        "&View > &Visual Style > Office &XP = 211",
        "&View > &Visual Style > &Windows XP = 212",
        "&View > &Visual Style > Office 200&3 = 213",
        "&View > &Visual Style > Visual Studio .NET 200&5 = 214",
        "&View > &Visual Style > Office 200&7 > Style '&Blue' = 215",
        "&View > &Visual Style > Office 200&7 > Style 'B&lack' = 216",
        "&View > &Visual Style > Office 200&7 > Style '&Silver' = 217",
        "&View > &Visual Style > Office 200&7 > Style '&Aqua' = 218",
        "&Help > &About RVX... = 57664",
    });
    EXPECT_EQ(seen, expected);
}

TEST_F(FrameTest, BarListTakesThePlaceHolderAndTheContextMenuOffersAdjust) {
    CMainFrame& frame = MakeFrame();
    ASSERT_EQ(frame.CreateUserToolBar(QStringLiteral("Mine")), ToolBarResult::Ok);
    // Index 2 of the menu bar is View, after File and Edit, and its first entry is the "Symbols
    // and docking windows" submenu.
    QMenu* view = frame.menuBar()->actions().at(2)->menu();
    QMenu* bars = view->actions().at(0)->menu();
    ASSERT_NE(bars, nullptr);
    // Emitting aboutToShow lets the menu rebuild its entries as it would before opening. Only
    // visible entries are counted, and the expected list does not contain the placeholder text.
    Q_EMIT bars->aboutToShow();
    QStringList shown;
    for (QAction* action : bars->actions()) {
        if (action->isVisible()) {
            shown << action->text();
        }
    }
    EXPECT_EQ(shown, Lines({"Standard", "Mine", "Statusleiste"}));

    // Unticking a bar in the list hides it.
    bars->actions().at(2)->trigger();
    EXPECT_TRUE(frame.toolBar(cmd::kFirstUserToolBar)->isHidden());

    // createPopupMenu hands a new menu to the caller, and the unique_ptr deletes it at the end of
    // the test.
    std::unique_ptr<QMenu> context(frame.createPopupMenu());
    QStringList contextTexts;
    for (QAction* action : context->actions()) {
        if (!action->isSeparator()) {
            contextTexts << action->text();
        }
    }
    EXPECT_EQ(contextTexts, Lines({"Standard", "Mine", "Statusleiste", "Adjust..."}));
    // The last entry, "Adjust...", must be usable from the context menu.
    EXPECT_TRUE(context->actions().last()->isEnabled());
}

// Each command is checked in turn: it must exist, and it must be enabled exactly when the frame
// itself handles it.
TEST_F(FrameTest, OnlyHandledCommandsAreEnabled) {
    CMainFrame& frame = MakeFrame();
    struct Case {
        int id;
        bool enabled;
    };
    // Before the application adds its handlers: the frame's own commands only.
    const Case cases[] = {
        {57600, false}, {57601, false}, {57603, false}, {57604, false}, {57607, false},
        {57612, false}, {57634, false}, {57635, false}, {57637, false}, {57643, false},
        {57664, false}, {57665, false}, {59392, true},  {59393, true},  {57680, true},
        {57681, true},  {126, true},    {210, true},    {214, true},    {218, true},
    };
    // ASSERT stops at a missing action before the next line would dereference null. Streaming c.id
    // names the failing command.
    for (const Case& c : cases) {
        ASSERT_NE(frame.commandAction(c.id), nullptr) << c.id;
        EXPECT_EQ(frame.commandAction(c.id)->isEnabled(), c.enabled) << c.id;
    }

    int about = 0;
    // Registering a handler enables the command's action at once, without any other call.
    frame.SetCommandHandler(cmd::ID_APP_ABOUT, [&] { ++about; });
    EXPECT_TRUE(frame.commandAction(cmd::ID_APP_ABOUT)->isEnabled());
    // The tool-bar buttons follow their commands.
    for (QAction* button : ButtonsOf(frame.toolBar(cmd::AFX_IDW_TOOLBAR))) {
        EXPECT_EQ(button->isEnabled(), button->data().toInt() == cmd::ID_APP_ABOUT)
            << button->data().toInt();
    }
    // OnCommand returns true only when a handler ran. File New has none, so it returns false, and
    // the counter shows that About ran exactly once.
    EXPECT_TRUE(frame.OnCommand(cmd::ID_APP_ABOUT));
    EXPECT_FALSE(frame.OnCommand(cmd::ID_FILE_NEW));
    EXPECT_EQ(about, 1);
}

TEST_F(FrameTest, AcceleratorsReachTheirCommands) {
    CMainFrame& frame = MakeFrame();
    const std::pair<const char*, int> cases[] = {
        {"Ctrl+N", 57600},    {"Ctrl+O", 57601},   {"Ctrl+S", 57603},    {"Ctrl+Z", 57643},
        {"Ctrl+X", 57635},    {"Ctrl+C", 57634},   {"Ctrl+V", 57637},    {"Alt+Backspace", 57643},
        {"Shift+Del", 57635}, {"Ctrl+Ins", 57634}, {"Shift+Ins", 57637}, {"F6", 57680},
        {"Shift+F6", 57681},
    };
    // Each key text is parsed into a QKeySequence and looked up in the action's shortcut list.
    // Some commands carry two: 57643 answers to both Ctrl+Z and Alt+Backspace.
    for (const auto& [keys, id] : cases) {
        QKeySequence sequence(QString::fromLatin1(keys));
        EXPECT_TRUE(frame.commandAction(id)->shortcuts().contains(sequence)) << keys;
    }
}

TEST_F(FrameTest, CommandsShowTheirPromptsInTheStatusBarAndAsToolTips) {
    CMainFrame& frame = MakeFrame();
    // Each case gives a command, its status-bar prompt and its tool tip. The texts are compared
    // exactly as written.
    const std::tuple<int, const char*, const char*> cases[] = {
        {57600, "Creates a new document.", "New"},
        {57601, "Opens a new document.", "Open"},
        {57603, "Saves the active document.", "Save"},
        {57604, "Saves the active document with a new name.", "Save as"},
        {57612, "Sends the active document via e-mail.", "Send message"},
        {57634, "Copies the selection to the clipboard.", "Copy"},
        {57635, "Cuts the selection to the clipboard.", "Cut"},
        {57637, "Inserts the content to the clipboard.", "Insert"},
        {57643, "Undo the last action.", "Undo"},
        {57664, "Shows program, version and copyright informations.", "Info"},
        {57665, "Exits the proram and ask for saving the documents.", "Exit"},
        {57680, "Changes to the next window item.", "next item"},
        {57681, "Changes to the previous window item.", "previous item"},
        {59393, "Shows or hides the status bar.", "Status bar on off"},
    };
    // The message pane shows "Ready" before any prompt has been shown.
    EXPECT_EQ(frame.messagePane()->text(), QStringLiteral("Ready"));
    for (const auto& [id, status, tip] : cases) {
        QAction* action = frame.commandAction(id);
        EXPECT_EQ(action->toolTip(), QString::fromLatin1(tip)) << id;
        // showStatusText sends the action's status tip to the frame, which must show it as the
        // status bar's current message.
        action->showStatusText(&frame);
        EXPECT_EQ(frame.statusBar()->currentMessage(), QString::fromLatin1(status)) << id;
    }
    // Leaving the item brings "Ready" back.
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(&frame, &leave);
    EXPECT_TRUE(frame.statusBar()->currentMessage().isEmpty());
    EXPECT_FALSE(frame.messagePane()->isHidden());

    // A tool-bar button carries the same texts.
    QAction* copy = ButtonsOf(frame.toolBar(cmd::AFX_IDW_TOOLBAR)).at(4);
    EXPECT_EQ(copy->data().toInt(), cmd::ID_EDIT_COPY);
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copy"));
    EXPECT_EQ(copy->statusTip(), QStringLiteral("Copies the selection to the clipboard."));
}

// This test records the bar's order, with "|" for separators, and checks that each command button
// has an icon whose first size is 16x16.
TEST_F(FrameTest, StandardToolBarHoldsItsButtonsWithSixteenPixelImages) {
    CMainFrame& frame = MakeFrame();
    QToolBar* bar = frame.toolBar(cmd::AFX_IDW_TOOLBAR);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Standard"));
    QStringList layout;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) {
            layout << QStringLiteral("|");
        } else if (action->data().isValid()) {
            layout << action->data().toString();
            EXPECT_FALSE(action->icon().isNull()) << action->data().toInt();
            // value(0) yields an empty QSize when the icon lists no sizes, so such an icon fails
            // the test instead of crashing it.
            EXPECT_EQ(action->icon().availableSizes().value(0), QSize(16, 16));
        }
    }
    // 57607 sits on the bar between the second separator and About, although the menu bar has no
    // item for it.
    EXPECT_EQ(layout, Lines({"57600", "57601", "57603", "|", "57635", "57634", "57637", "|",
                             "57607", "57664"}));
    // The Standard bar also offers "Adjust...", tied to ID_VIEW_CUSTOMIZE.
    ASSERT_NE(AdjustEntry(bar), nullptr);
    EXPECT_EQ(AdjustEntry(bar)->data().toInt(), cmd::ID_VIEW_CUSTOMIZE);
}

// m_locks is shared by pointer with FakeKeyLocks. Assigning it changes what the frame reads at the
// next RefreshKeyLocks. While it is unset, the frame knows nothing and leaves every pane blank.
TEST_F(FrameTest, LockKeyPanesShowWhatThePlatformReports) {
    CMainFrame& frame = MakeFrame();
    auto texts = [&] {
        return QStringList{frame.keyPane(cmd::ID_INDICATOR_CAPS)->text(),
                           frame.keyPane(cmd::ID_INDICATOR_NUM)->text(),
                           frame.keyPane(cmd::ID_INDICATOR_SCRL)->text()};
    };
    EXPECT_EQ(texts(), Lines({"", "", ""}));  // unknown: blank
    // The expected texts show the field order as caps, num, scroll: {true,false,true} shows CAP
    // and SCRL.
    m_locks = KeyLocks{true, false, true};
    frame.RefreshKeyLocks();
    EXPECT_EQ(texts(), Lines({"CAP", "", "SCRL"}));
    m_locks = KeyLocks{false, true, false};
    frame.RefreshKeyLocks();
    EXPECT_EQ(texts(), Lines({"", "NUM", ""}));
}

// Triggering the checked item hides the bar and clears the mark. Restart then proves that both
// come back from the saved workspace.
TEST_F(FrameTest, StatusLineCommandTogglesTheStatusBarAndItsMark) {
    CMainFrame& frame = MakeFrame();
    QAction* item = frame.commandAction(cmd::ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(frame.statusBar()->isHidden());
    EXPECT_FALSE(item->isChecked());
    // The choice belongs to the workspace and comes back.
    CMainFrame& again = Restart();
    EXPECT_TRUE(again.statusBar()->isHidden());
    EXPECT_FALSE(again.commandAction(cmd::ID_VIEW_STATUS_BAR)->isChecked());
}

// Each look is triggered in turn. It must be stored both in the application state and in the
// profile, be the only checked item, and set the Qt style and window colour that LookFor gives for
// it. Style names are compared in lower case.
TEST_F(FrameTest, StyleCommandsStoreTheChoiceAndMarkTheirItem) {
    CMainFrame& frame = MakeFrame();
    for (int id = cmd::kFirstLook; id <= cmd::kLastLook; ++id) {
        frame.commandAction(id)->trigger();
        EXPECT_EQ(m_app.m_visualStyle, id);
        EXPECT_EQ(Stored(kApplicationLookKey).toInt(), id);
        EXPECT_EQ(CheckedStyles(frame), std::set<int>{id});
        VisualLook look = LookFor(id, Office2007Style::Blue);
        EXPECT_EQ(QApplication::style()->name().toLower(), look.qtStyle.toLower()) << id;
        EXPECT_EQ(QApplication::palette().color(QPalette::Window),
                  look.palette.color(QPalette::Window))
            << id;
    }
    // Choosing the item that is already marked keeps it marked.
    frame.commandAction(cmd::kLastLook)->trigger();
    EXPECT_EQ(CheckedStyles(frame), std::set<int>{cmd::kLastLook});
}

// With nothing in the profile, the frame starts in 216, Office 2007 Black, and writes it to the
// profile before MakeFrame returns.
TEST_F(FrameTest, FirstStartShowsBlackAndWritesItWhileTheFrameIsCreated) {
    EXPECT_FALSE(Stored(kApplicationLookKey).isValid());
    CMainFrame& frame = MakeFrame();
    EXPECT_EQ(m_app.m_visualStyle, 216);
    EXPECT_EQ(Stored(kApplicationLookKey).toInt(), 216);
    EXPECT_EQ(CheckedStyles(frame), std::set<int>{216});
}

// 213 is Office 2003. After a restart, the state, the mark and the palette all follow the stored
// value.
TEST_F(FrameTest, NextStartComesUpInTheStoredStyle) {
    MakeFrame().commandAction(cmd::ID_VIEW_APPLOOK_OFF_2003)->trigger();
    CMainFrame& again = Restart();
    EXPECT_EQ(m_app.m_visualStyle, 213);
    EXPECT_EQ(CheckedStyles(again), std::set<int>{213});
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              LookFor(213, Office2007Style::Blue).palette.color(QPalette::Window));
}

// An unknown stored value stays in both the state and the profile. The palette is that of Office
// 2007 Blue, and no look item is marked, even after the View menu's aboutToShow refreshes the
// marks.
TEST_F(FrameTest, UnknownStoredStyleSelectsTheOffice2007ManagerMarksNothingAndIsKept) {
    Store(kApplicationLookKey, 999);
    CMainFrame& frame = MakeFrame();
    EXPECT_EQ(m_app.m_visualStyle, 999);
    EXPECT_TRUE(CheckedStyles(frame).empty());
    EXPECT_EQ(Stored(kApplicationLookKey).toInt(), 999);
    // The Office 2007 manager with the sub-style it starts with.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              LookFor(cmd::ID_VIEW_APPLOOK_OFF_2007_BLUE, Office2007Style::Blue)
                  .palette.color(QPalette::Window));
    Q_EMIT frame.menuBar()->actions().at(2)->menu()->aboutToShow();
    EXPECT_TRUE(CheckedStyles(frame).empty());
}

// A view with common widgets is shown in every look. Each look must give the listed palette pairs
// a contrast of at least 4.5, and every look must render differently.
TEST_F(FrameTest, NineLooksAreDistinctAndReadable) {
    CMainFrame& frame = MakeFrame();
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->addWidget(new QCheckBox(QStringLiteral("Check Whitelist"), view));
    layout->addWidget(new QPushButton(QStringLiteral("Kill Process"), view));
    auto* list = new QListWidget(view);
    list->addItems({QStringLiteral("bash"), QStringLiteral("rvx")});
    list->setCurrentRow(1);
    layout->addWidget(list);
    frame.SetView(view);
    // A fixed frame size keeps all screenshots the same size, so the differences compared below
    // come from the looks.
    frame.resize(640, 420);

    std::vector<QImage> shots;
    for (int id = cmd::kFirstLook; id <= cmd::kLastLook; ++id) {
        // The look is applied directly through OnVisualStyle rather than through the menu item.
        frame.OnVisualStyle(id);
        shots.push_back(frame.grab().toImage());
        QPalette p = QApplication::palette();
        const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
            {QPalette::Window, QPalette::WindowText},
            {QPalette::Base, QPalette::Text},
            {QPalette::Button, QPalette::ButtonText},
            {QPalette::Highlight, QPalette::HighlightedText},
            {QPalette::ToolTipBase, QPalette::ToolTipText},
        };
        for (const auto& [back, fore] : pairs) {
            EXPECT_GE(Contrast(p.color(back), p.color(fore)), 4.5)
                << "style " << id << " roles " << back << "/" << fore;
        }
    }
    // Every pair of the nine shots is compared once, which makes 36 comparisons. The message adds
    // 210 to the index so that it names the look's identifier.
    for (size_t a = 0; a < shots.size(); ++a) {
        for (size_t b = a + 1; b < shots.size(); ++b) {
            EXPECT_NE(shots[a], shots[b]) << "styles " << 210 + a << " and " << 210 + b;
        }
    }
}

// This test creates a user bar, checks that it is shown and has a working Adjust entry, then
// changes it and the Standard bar, and checks that all of it survives a restart.
TEST_F(FrameTest, UserToolBarsCarryAdjustAndComeBackWithTheirButtons) {
    CMainFrame& frame = MakeFrame();
    int id = 0;
    ASSERT_EQ(frame.CreateUserToolBar(QStringLiteral("Mine"), &id), ToolBarResult::Ok);
    EXPECT_EQ(id, cmd::kFirstUserToolBar);
    QToolBar* bar = frame.toolBar(id);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isHidden());
    QAction* adjust = AdjustEntry(bar);
    ASSERT_NE(adjust, nullptr);
    EXPECT_TRUE(adjust->isEnabled());
    EXPECT_EQ(adjust->data().toInt(), cmd::ID_VIEW_CUSTOMIZE);
    // ChangeToolBars applies the lambda to the tool-bar set and returns its result. kStandardImage
    // and kTextOnly choose how each button shows itself.
    ASSERT_EQ(frame.ChangeToolBars([&](ToolBarSet& set) {
        return set.addButton(id, {cmd::ID_FILE_SAVE_AS, kStandardImage});
    }),
              ToolBarResult::Ok);
    ASSERT_EQ(frame.ChangeToolBars([&](ToolBarSet& set) {
        return set.addButton(id, {cmd::ID_APP_ABOUT, kTextOnly});
    }),
              ToolBarResult::Ok);
    // The Standard bar loses a button; that too is kept.
    ASSERT_EQ(frame.ChangeToolBars(
                  [](ToolBarSet& set) { return set.removeButton(cmd::AFX_IDW_TOOLBAR, 0); }),
              ToolBarResult::Ok);

    // The new frame rebuilds every bar from the workspace saved when the old frame closed.
    CMainFrame& again = Restart();
    QToolBar* restored = again.toolBar(id);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->windowTitle(), QStringLiteral("Mine"));
    QList<QAction*> buttons = ButtonsOf(restored);
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->data().toInt(), cmd::ID_FILE_SAVE_AS);
    EXPECT_EQ(buttons[1]->data().toInt(), cmd::ID_APP_ABOUT);
    // A button added with kTextOnly comes back without an icon.
    EXPECT_TRUE(buttons[1]->icon().isNull());  // text only
    ASSERT_NE(AdjustEntry(restored), nullptr);
    EXPECT_EQ(ButtonsOf(again.toolBar(cmd::AFX_IDW_TOOLBAR)).at(0)->data().toInt(),
              cmd::ID_FILE_OPEN);
}

// User bars get consecutive identifiers from kFirstUserToolBar. An unnamed bar is called
// "Benutzerdefiniert N", with N = i + 1. The eleventh bar is refused with LimitReached, and the
// count stays at 10.
TEST_F(FrameTest, AtMostTenUserToolBarsWithTheirOwnIdentifiers) {
    CMainFrame& frame = MakeFrame();
    for (int i = 0; i < 10; ++i) {
        int id = 0;
        ASSERT_EQ(frame.CreateUserToolBar(QString(), &id), ToolBarResult::Ok);
        EXPECT_EQ(id, cmd::kFirstUserToolBar + i);
        EXPECT_EQ(frame.toolBar(id)->windowTitle(),
                  QStringLiteral("Benutzerdefiniert %1").arg(i + 1));
    }
    EXPECT_EQ(frame.CreateUserToolBar(QStringLiteral("Eleven")), ToolBarResult::LimitReached);
    EXPECT_EQ(frame.toolBarSet().userBarCount(), 10);

    // A deleted bar frees its identifier; the Standard bar can't be deleted.
    EXPECT_EQ(frame.ChangeToolBars([](ToolBarSet& s) { return s.remove(59435); }),
              ToolBarResult::Ok);
    EXPECT_EQ(frame.toolBar(59435), nullptr);
    // Removing the Standard bar is refused with NotUserBar instead of removing it.
    EXPECT_EQ(frame.ChangeToolBars([](ToolBarSet& s) { return s.remove(cmd::AFX_IDW_TOOLBAR); }),
              ToolBarResult::NotUserBar);
    int id = 0;
    EXPECT_EQ(frame.CreateUserToolBar(QStringLiteral("Again"), &id), ToolBarResult::Ok);
    EXPECT_EQ(id, 59435);
}

// ID_VIEW_CUSTOMIZE opens a modeless dialog with German texts. Without a user image file, only the
// 2 standard image choices are offered.
TEST_F(FrameTest, AdjustOpensTheGermanCustomisationDialogWithoutWaiting) {
    CMainFrame& frame = MakeFrame();
    frame.show();
    ASSERT_TRUE(frame.OnCommand(cmd::ID_VIEW_CUSTOMIZE));
    CustomizeDialog* dialog = frame.customizeDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Anpassen"));
    EXPECT_EQ(dialog->tabs()->tabText(0), QStringLiteral("&Befehle"));
    EXPECT_EQ(dialog->tabs()->tabText(1), QStringLiteral("&Symbolleisten"));
    // No ./UserImages.bmp: only the standard choices.
    EXPECT_EQ(dialog->imageChoice()->count(), 2);

    // Create a bar, put commands on it, move, remove, rename, reset, delete.
    dialog->nameEdit()->setText(QStringLiteral("Werkzeuge"));
    // The button with the object name "new" creates a bar named after the name field. The new bar
    // is selected, visible, and ticked in the bar list.
    dialog->findChild<QPushButton*>(QStringLiteral("new"))->click();
    EXPECT_EQ(dialog->selectedBar(), cmd::kFirstUserToolBar);
    EXPECT_TRUE(frame.toolBar(cmd::kFirstUserToolBar)->isVisible());
    EXPECT_EQ(dialog->barList()->currentItem()->checkState(), Qt::Checked);
    // A command is added once through the "add" button and once through addCommand, so both paths
    // are covered.
    dialog->selectCommand(cmd::ID_FILE_SAVE);
    dialog->findChild<QPushButton*>(QStringLiteral("add"))->click();
    dialog->selectCommand(cmd::ID_VIEW_APPLOOK_OFF_2003);
    EXPECT_EQ(dialog->addCommand(), ToolBarResult::Ok);
    QToolBar* bar = frame.toolBar(cmd::kFirstUserToolBar);
    ASSERT_EQ(ButtonsOf(bar).size(), 2);
    EXPECT_EQ(dialog->buttonList()->count(), 2);
    // With row 1 (Office 2003) selected, moving it by -1 makes it the bar's first button.
    dialog->buttonList()->setCurrentRow(1);
    EXPECT_EQ(dialog->moveButton(-1), ToolBarResult::Ok);
    EXPECT_EQ(ButtonsOf(bar).at(0)->data().toInt(), cmd::ID_VIEW_APPLOOK_OFF_2003);
    // After one button is removed, a single button is left on the bar.
    EXPECT_EQ(dialog->removeButton(), ToolBarResult::Ok);
    EXPECT_EQ(ButtonsOf(bar).size(), 1);
    dialog->nameEdit()->setText(QStringLiteral("Neu benannt"));
    EXPECT_EQ(dialog->renameBar(), ToolBarResult::Ok);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Neu benannt"));
    // resetBar empties the user bar. deleteBar then removes it, and toolBar returns null for its
    // identifier.
    EXPECT_EQ(dialog->resetBar(), ToolBarResult::Ok);
    EXPECT_TRUE(ButtonsOf(bar).isEmpty());
    EXPECT_EQ(dialog->deleteBar(), ToolBarResult::Ok);
    EXPECT_EQ(frame.toolBar(cmd::kFirstUserToolBar), nullptr);

    // The Standard bar can't be renamed, and the dialog says so in German.
    dialog->selectBar(cmd::AFX_IDW_TOOLBAR);
    EXPECT_EQ(dialog->renameBar(), ToolBarResult::NotUserBar);
    EXPECT_EQ(dialog->statusLabel()->text(),
              QStringLiteral(
                  "Nur benutzerdefinierte Symbolleisten können umbenannt oder gelöscht werden."));
    // The window keeps working while the dialog is open.
    frame.commandAction(cmd::ID_VIEW_APPLOOK_WIN_2000)->trigger();
    EXPECT_EQ(m_app.m_visualStyle, 210);
}

// The strip is three 16x16 tiles on a magenta ground, each with one coloured centre pixel of hue
// 0, 100 or 200. The frame splits it into three images.
TEST_F(FrameTest, UserImagesFromTheCurrentFolderBecomeButtonImages) {
    QImage strip(48, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    for (int i = 0; i < 3; ++i) {
        strip.setPixelColor(i * 16 + 8, 8, QColor::fromHsv(i * 100, 255, 255));
    }
    ASSERT_TRUE(strip.save(QStringLiteral("UserImages.bmp"), "BMP"));
    CMainFrame& frame = MakeFrame();
    ASSERT_EQ(frame.userImages().size(), 3u);
    // Image 1 is the middle tile, so its centre carries hue 100.
    EXPECT_EQ(frame.userImages()[1].pixel(8, 8), QColor::fromHsv(100, 255, 255).rgb());
    // The magenta ground becomes transparent, so the tile's corner has alpha 0.
    EXPECT_EQ(frame.userImages()[1].pixelColor(0, 0).alpha(), 0);  // pink is see-through

    ASSERT_TRUE(frame.OnCommand(cmd::ID_VIEW_CUSTOMIZE));
    CustomizeDialog* dialog = frame.customizeDialog();
    // The image choice lists 2 standard entries plus the 3 user images, 5 in all.
    EXPECT_EQ(dialog->imageChoice()->count(), 5);
    dialog->selectBar(cmd::AFX_IDW_TOOLBAR);
    dialog->selectCommand(cmd::ID_FILE_SAVE_AS);
    // The resulting icon's centre has hue 200, so selectImage(2) picks the third tile of the
    // strip.
    dialog->selectImage(2);
    EXPECT_EQ(dialog->addCommand(), ToolBarResult::Ok);
    QAction* button = ButtonsOf(frame.toolBar(cmd::AFX_IDW_TOOLBAR)).last();
    EXPECT_EQ(button->data().toInt(), cmd::ID_FILE_SAVE_AS);
    EXPECT_EQ(button->icon().pixmap(16, 16).toImage().pixel(8, 8),
              QColor::fromHsv(200, 255, 255).rgb());

    // Without the file the button keeps its place and shows its text.
    ASSERT_TRUE(QFile::remove(QStringLiteral("UserImages.bmp")));
    CMainFrame& again = Restart();
    EXPECT_TRUE(again.userImages().empty());
    QAction* kept = ButtonsOf(again.toolBar(cmd::AFX_IDW_TOOLBAR)).last();
    EXPECT_EQ(kept->data().toInt(), cmd::ID_FILE_SAVE_AS);
    EXPECT_TRUE(kept->icon().isNull());
}

// Each case prepares the file in the fixture's own folder, loads it, and expects a distinct result
// with no images.
TEST_F(FrameTest, UnreadableUserImagesAreLeftAside) {
    struct Case {
        const char* what;
        std::function<void()> make;
        UserImagesResult expected;
    };
    const Case cases[] = {
        {"missing", [] {}, UserImagesResult::Missing},
        {"not a bitmap", [] { WriteWholeFile("UserImages.bmp", "no picture here"); },
         UserImagesResult::Unreadable},
        {"too large",
         [] { WriteWholeFile("UserImages.bmp", std::string(kMaxUserImagesBytes + 1, 'x')); },
         UserImagesResult::TooLarge},
    };
    for (const Case& c : cases) {
        // Removing the file first keeps one case's file from reaching the next. When no file
        // exists, the call simply returns false.
        QFile::remove(QStringLiteral("UserImages.bmp"));
        c.make();
        // The "./" path resolves against the test's own current folder, which SetUp set.
        UserImages loaded = LoadUserImages(QStringLiteral("./UserImages.bmp"));
        EXPECT_EQ(loaded.result, c.expected) << c.what;
        EXPECT_TRUE(loaded.images.empty()) << c.what;
    }
    // The frame still comes up and customisation still works.
    CMainFrame& frame = MakeFrame();
    EXPECT_TRUE(frame.OnCommand(cmd::ID_VIEW_CUSTOMIZE));
    EXPECT_EQ(frame.CreateUserToolBar(QString()), ToolBarResult::Ok);
}

// The profile is written with damaged values before the frame starts. The frame keeps 59433 and
// 59441 in their order, drops "junk", the repeated 59433, 12 and 59999, and still starts with an
// unusable window state.
TEST_F(FrameTest, DamagedWorkspaceKeepsWhatItCanUse) {
    auto profile = OpenProfile();
    profile->setValue(QStringLiteral("Workspace/UserToolBars"),
                      QStringLiteral("59433 junk 59433 12 59999 59441"));
    profile->setValue(QStringLiteral("Workspace/ToolBar-59433/Name"), QStringLiteral("Kept"));
    profile->setValue(QStringLiteral("Workspace/ToolBar-59433/Buttons"),
                      QStringLiteral("57603 99999 0 abc 57604:u1 57664:t 57600:zz"));
    profile->setValue(QStringLiteral("Workspace/ToolBar-59392/Buttons"), QStringLiteral(""));
    profile->setValue(QStringLiteral("Workspace/MainFrame/State"), QByteArray("garbage"));
    // The handle is released before the frame reads the profile.
    profile.reset();

    CMainFrame& frame = MakeFrame();
    std::vector<int> ids;
    for (const ToolBarDef& bar : frame.toolBarSet().bars()) {
        ids.push_back(bar.id);
    }
    // The Standard bar comes first, followed by the user bars in their stored order.
    EXPECT_EQ(ids, (std::vector<int>{cmd::AFX_IDW_TOOLBAR, 59433, 59441}));
    const ToolBarDef* kept = frame.toolBarSet().find(59433);
    EXPECT_EQ(kept->name, QStringLiteral("Kept"));
    EXPECT_EQ(kept->buttons,
              (std::vector<ToolButtonDef>{
                  {57603, kStandardImage}, {0, kStandardImage}, {57604, 1}, {57664, kTextOnly}}));
    // 59441 has no stored name, so it gets the default name, numbered 2 here.
    EXPECT_EQ(frame.toolBarSet().find(59441)->name, QStringLiteral("Benutzerdefiniert 2"));
    // An emptied Standard bar stays empty: that was the user's choice.
    EXPECT_TRUE(frame.toolBarSet().find(cmd::AFX_IDW_TOOLBAR)->buttons.empty());
    // A bar that was restored with a default name still has its Adjust entry.
    EXPECT_NE(AdjustEntry(frame.toolBar(59441)), nullptr);
}
