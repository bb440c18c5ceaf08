#pragma once

#include <QString>
#include <set>
#include <vector>

class QSettings;

// What a tool-bar button shows.
inline constexpr int kStandardImage = -1;  // the command's own image, its text when it has none
inline constexpr int kTextOnly = -2;       // 0 and above: a user image from ./UserImages.bmp

struct ToolButtonDef {
    int command = 0;  // cmd::ID_SEPARATOR for a separator
    int image = kStandardImage;
    bool operator==(const ToolButtonDef&) const = default;
};

struct ToolBarDef {
    int id = 0;
    QString name;
    bool user = false;
    std::vector<ToolButtonDef> buttons;
    bool operator==(const ToolBarDef&) const = default;
};

enum class ToolBarResult {
    Ok,
    LimitReached,  // ten user-defined tool bars exist already
    NoSuchBar,
    NotUserBar,  // only user-defined tool bars can be renamed or deleted
    NoSuchButton,
    UnknownCommand,
};

// The tool bars of the main frame and their buttons: the "Standard" bar and up to ten
// user-defined ones. Kept in the profile's "Workspace" section.
class ToolBarSet {
public:
    // The "Standard" bar with its original buttons.
    static ToolBarSet Defaults();

    const std::vector<ToolBarDef>& bars() const { return m_bars; }
    const ToolBarDef* find(int id) const;
    int userBarCount() const;

    // A new user-defined bar with the lowest free identifier; an empty name becomes
    // "Benutzerdefiniert N".
    ToolBarResult createUserBar(const QString& name, int* newId = nullptr);
    ToolBarResult rename(int id, const QString& name);
    ToolBarResult remove(int id);
    // The "Standard" bar gets its original buttons back; a user bar loses all its buttons.
    ToolBarResult reset(int id);
    // Inserts at position (appends when position is out of range). `known` limits commands.
    ToolBarResult addButton(int id, ToolButtonDef button, int position = -1);
    ToolBarResult removeButton(int id, int index);
    ToolBarResult moveButton(int id, int index, int delta);
    ToolBarResult setButtonImage(int id, int index, int image);

    // Commands that may sit on a button; others are refused and dropped on loading.
    void setKnownCommands(std::set<int> known) { m_known = std::move(known); }

    // Reads and writes the group "Workspace" of the profile. Loading keeps the defaults for
    // whatever the profile does not hold or holds in a form it can't use.
    void save(QSettings& profile) const;
    void load(QSettings& profile);

private:
    ToolBarDef* findMutable(int id);
    bool commandAllowed(int command) const;

    std::vector<ToolBarDef> m_bars;
    std::set<int> m_known;
};

// The default name of a new user-defined tool bar.
QString DefaultUserBarName(int ordinal);
