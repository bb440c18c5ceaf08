/*
 * Holds the program's fixed command tables (the menu trees, accelerators, tool-bar button order
 * and command prompts) and the text helpers that read them. Each table is built once in a
 * function-local static and returned by const reference, so every caller shares one instance and
 * may keep pointers into it, as the customisation dialog does with menu entries. Menus are nested
 * MenuEntry trees made with Item, Separator and Popup. A prompt is one string: the status text
 * before the first newline and the tool-tip text after it, which PromptStatusText and
 * PromptToolTip split apart.
 */
#include "frame/Commands.h"

#include <map>

namespace {

// A command entry never has children; the menu text keeps its "&" mnemonic and its tab-separated
// key hint.
MenuEntry Item(int id, const char* text) {
    return MenuEntry{MenuEntry::Kind::Command, id, QString::fromUtf8(text), {}};
}

// Separators carry id 0 and no text, so only their kind tells them apart.
MenuEntry Separator() {
    return MenuEntry{MenuEntry::Kind::Separator, 0, QString(), {}};
}

// Popups carry id 0; the children vector is moved in, so nesting builds the tree without copies.
MenuEntry Popup(const char* text, std::vector<MenuEntry> children) {
    return MenuEntry{MenuEntry::Kind::Popup, 0, QString::fromUtf8(text), std::move(children)};
}

// The order of the top-level popups matters: the customisation dialog maps category row n to
// MainMenu()[n - 1].
std::vector<MenuEntry> BuildMainMenu() {
    using namespace cmd;
    return {
        Popup("&File", {Item(ID_FILE_NEW, "&New\tStrg+N"), Item(ID_FILE_OPEN, "O&pen...\tStrg+O"),
                        Item(ID_FILE_SAVE, "&Save \tStrg+S"), Item(ID_FILE_SAVE_AS, "Save &as..."),
                        Separator(), Item(ID_FILE_SEND_MAIL, "&Send..."), Separator(),
                        Item(ID_APP_EXIT, "&Exit")}),
        Popup("&Edit", {Item(ID_EDIT_UNDO, "&Restore\tStrg+Z"), Separator(),
                        Item(ID_EDIT_CUT, "&Cut\tStrg+X"), Item(ID_EDIT_COPY, "&Copy\tStrg+C"),
                        Item(ID_EDIT_PASTE, "&Insert\tStrg+V")}),
        Popup("&View",
              {Popup("&Symbols and docking windows", {Item(ID_VIEW_TOOLBAR, "<Statusline>")}),
               Item(ID_VIEW_STATUS_BAR, "Status&line"),
               Popup("&Visual Style",
                     {Item(ID_VIEW_APPLOOK_WIN_2000, "Windows &2000"),
                      Item(ID_VIEW_APPLOOK_OFF_XP, "Office &XP"),
                      Item(ID_VIEW_APPLOOK_WIN_XP, "&Windows XP"),
                      Item(ID_VIEW_APPLOOK_OFF_2003, "Office 200&3"),
                      Item(ID_VIEW_APPLOOK_VS_2005, "Visual Studio .NET 200&5"),
                      Popup("Office 200&7",
                            {Item(ID_VIEW_APPLOOK_OFF_2007_BLUE, "Style '&Blue'"),
                             Item(ID_VIEW_APPLOOK_OFF_2007_BLACK, "Style 'B&lack'"),
                             Item(ID_VIEW_APPLOOK_OFF_2007_SILVER, "Style '&Silver'"),
                             Item(ID_VIEW_APPLOOK_OFF_2007_AQUA, "Style '&Aqua'")})})}),
        Popup("&Help", {Item(ID_APP_ABOUT, "&About RVX...")}),
    };
}

}  // namespace

const std::vector<MenuEntry>& MainMenu() {
    // A function-local static is initialised once, even with concurrent first calls, and lives to
    // program exit, so references and entry pointers stay valid.
    static const std::vector<MenuEntry> menu = BuildMainMenu();
    return menu;
}

const std::vector<MenuEntry>& EditContextMenu() {
    using namespace cmd;
    static const std::vector<MenuEntry> menu = {
        Popup("Edit", {Item(ID_EDIT_CUT, "&Cut\tStrg+X"), Item(ID_EDIT_COPY, "&Copy\tStrg+C"),
                       Item(ID_EDIT_PASTE, "&Insert\tStrg+V")}),
    };
    return menu;
}

const std::vector<Accelerator>& MainAccelerators() {
    using namespace cmd;
    // Keys are unique but commands may repeat: Ctrl+Z and Alt+Backspace both give ID_EDIT_UNDO,
    // and Ctrl+C and Ctrl+Insert both give ID_EDIT_COPY.
    static const std::vector<Accelerator> table = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), ID_FILE_NEW},
        {QKeySequence(Qt::CTRL | Qt::Key_O), ID_FILE_OPEN},
        {QKeySequence(Qt::CTRL | Qt::Key_S), ID_FILE_SAVE},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), ID_EDIT_UNDO},
        {QKeySequence(Qt::CTRL | Qt::Key_X), ID_EDIT_CUT},
        {QKeySequence(Qt::CTRL | Qt::Key_C), ID_EDIT_COPY},
        {QKeySequence(Qt::CTRL | Qt::Key_V), ID_EDIT_PASTE},
        {QKeySequence(Qt::ALT | Qt::Key_Backspace), ID_EDIT_UNDO},
        {QKeySequence(Qt::SHIFT | Qt::Key_Delete), ID_EDIT_CUT},
        {QKeySequence(Qt::CTRL | Qt::Key_Insert), ID_EDIT_COPY},
        {QKeySequence(Qt::SHIFT | Qt::Key_Insert), ID_EDIT_PASTE},
        {QKeySequence(Qt::Key_F6), ID_NEXT_PANE},
        {QKeySequence(Qt::SHIFT | Qt::Key_F6), ID_PREV_PANE},
    };
    return table;
}

const std::vector<int>& StandardToolBarButtons() {
    using namespace cmd;
    // ID_SEPARATOR (0) is a group break here, not a command.
    static const std::vector<int> buttons = {
        ID_FILE_NEW,  ID_FILE_OPEN,  ID_FILE_SAVE, ID_SEPARATOR,  ID_EDIT_CUT,
        ID_EDIT_COPY, ID_EDIT_PASTE, ID_SEPARATOR, ID_FILE_PRINT, ID_APP_ABOUT,
    };
    return buttons;
}

QString CommandPrompt(int id) {
    using namespace cmd;
    static const std::map<int, const char*> prompts = {
        {ID_FILE_NEW, "Creates a new document.\nNew"},
        {ID_FILE_OPEN, "Opens a new document.\nOpen"},
        {ID_FILE_SAVE, "Saves the active document.\nSave"},
        {ID_FILE_SAVE_AS, "Saves the active document with a new name.\nSave as"},
        {ID_FILE_SEND_MAIL, "Sends the active document via e-mail.\nSend message"},
        {ID_EDIT_COPY, "Copies the selection to the clipboard.\nCopy"},
        {ID_EDIT_CUT, "Cuts the selection to the clipboard.\nCut"},
        {ID_EDIT_PASTE, "Inserts the content to the clipboard.\nInsert"},
        {ID_EDIT_UNDO, "Undo the last action.\nUndo"},
        {ID_APP_ABOUT, "Shows program, version and copyright informations.\nInfo"},
        {ID_APP_EXIT, "Exits the proram and ask for saving the documents.\nExit"},
        {ID_NEXT_PANE, "Changes to the next window item.\nnext item"},
        {ID_PREV_PANE, "Changes to the previous window item.\nprevious item"},
        {ID_VIEW_STATUS_BAR, "Shows or hides the status bar.\nStatus bar on off"},
    };
    // An id with no prompt gives an empty string, and both splitters below then give empty strings
    // too.
    auto found = prompts.find(id);
    return found == prompts.end() ? QString() : QString::fromUtf8(found->second);
}

QString PromptStatusText(const QString& prompt) {
    // Section 0 is the text before the first newline, or the whole string when there is none:
    // "Saves the active document.\nSave" gives "Saves the active document.".
    return prompt.section(QLatin1Char('\n'), 0, 0);
}

QString PromptToolTip(const QString& prompt) {
    int newline = prompt.indexOf(QLatin1Char('\n'));
    // Without a newline the tool tip is empty rather than a copy of the status text; with one,
    // everything after the first newline is kept, so "…\nSave" gives "Save".
    return newline < 0 ? QString() : prompt.mid(newline + 1);
}

QString PlainCommandText(const QString& menuText) {
    // Drops the key hint after the tab, then the "&" marks: "&Save \tStrg+S" becomes "&Save ",
    // then "Save ", then "Save" after trimming; "a&&b" becomes "a&b" and a trailing lone "&"
    // vanishes.
    QString text = menuText.section(QLatin1Char('\t'), 0, 0);
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // "&&" stands for one "&"; a single one marks the mnemonic.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                plain += QLatin1Char('&');
                // Skips the second "&" so it isn't read again as the start of another pair.
                ++i;
            }
            continue;
        }
        plain += text[i];
    }
    return plain.trimmed();
}
