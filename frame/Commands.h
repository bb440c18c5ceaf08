#pragma once

#include <QKeySequence>
#include <QString>
#include <vector>

// Command, bar and pane identifiers shared by the menus, tool bars, accelerators and handlers.
// The numbers are the program's own and are kept as they are: the profile and the tests use them.
namespace cmd {
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_SEND_MAIL = 57612;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;
inline constexpr int ID_VIEW_CUSTOMIZE = 126;

inline constexpr int ID_VIEW_APPLOOK_WIN_2000 = 210;
inline constexpr int ID_VIEW_APPLOOK_OFF_XP = 211;
inline constexpr int ID_VIEW_APPLOOK_WIN_XP = 212;
inline constexpr int ID_VIEW_APPLOOK_OFF_2003 = 213;
inline constexpr int ID_VIEW_APPLOOK_VS_2005 = 214;
inline constexpr int ID_VIEW_APPLOOK_OFF_2007_BLUE = 215;
inline constexpr int ID_VIEW_APPLOOK_OFF_2007_BLACK = 216;
inline constexpr int ID_VIEW_APPLOOK_OFF_2007_SILVER = 217;
inline constexpr int ID_VIEW_APPLOOK_OFF_2007_AQUA = 218;
inline constexpr int kFirstLook = ID_VIEW_APPLOOK_WIN_2000;
inline constexpr int kLastLook = ID_VIEW_APPLOOK_OFF_2007_AQUA;

inline constexpr int AFX_IDW_MENUBAR = 59398;
inline constexpr int AFX_IDW_TOOLBAR = 59392;
inline constexpr int AFX_IDW_STATUS_BAR = 59393;
inline constexpr int kFirstUserToolBar = 59432;
inline constexpr int kLastUserToolBar = 59441;
inline constexpr int kMaxUserToolBars = kLastUserToolBar - kFirstUserToolBar + 1;

inline constexpr int ID_SEPARATOR = 0;
inline constexpr int ID_INDICATOR_CAPS = 59137;
inline constexpr int ID_INDICATOR_NUM = 59138;
inline constexpr int ID_INDICATOR_SCRL = 59139;
}  // namespace cmd

// One entry of a menu resource: a command, a separator or a popup with its own entries.
struct MenuEntry {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    int id = 0;
    QString text;
    std::vector<MenuEntry> children;
};

// Menu 128, the main window's menu bar.
const std::vector<MenuEntry>& MainMenu();
// Menu 119, the "Edit" context menu.
const std::vector<MenuEntry>& EditContextMenu();

struct Accelerator {
    QKeySequence keys;
    int id = 0;
};
// Accelerators 128.
const std::vector<Accelerator>& MainAccelerators();

// Tool bars 128 and 129: command identifiers, ID_SEPARATOR between groups.
const std::vector<int>& StandardToolBarButtons();

// A command's prompt: the status-bar text and, after "\n", the tool-tip text. Empty when the
// command has none.
QString CommandPrompt(int id);
QString PromptStatusText(const QString& prompt);
QString PromptToolTip(const QString& prompt);

// A menu text as a button or a list shows it: without "&" marks and without the key hint.
QString PlainCommandText(const QString& menuText);

// The program's own strings.
namespace text {
inline constexpr const char* kReady = "Ready";               // 57345
inline constexpr const char* kStandardToolBar = "Standard";  // 124
inline constexpr const char* kCustomize = "Adjust...";       // 125
inline constexpr const char* kContextMenuName = "Edit";      // 306
inline constexpr const char* kAppName = "RVX";               // 57344
inline constexpr const char* kFrameTitle = "Velun RVX";      // first part of string 128
inline constexpr const char* kCaps = "CAP";                  // 59137
inline constexpr const char* kNum = "NUM";                   // 59138
inline constexpr const char* kScrl = "SCRL";                 // 59139
}  // namespace text
