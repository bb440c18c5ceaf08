/*
 * Keeps the tool bar layout as plain data and stores it in the profile. ToolBarSet holds an
 * ordered list of bar definitions: the Standard bar from Defaults plus user bars whose ids come
 * from a fixed range. Edits return a ToolBarResult and change nothing when they fail. save writes
 * each bar's name and one space-separated word per button under Workspace, plus the list of user
 * bar ids. load reads them back and skips words it cannot parse and commands outside the known
 * set.
 */
#include "frame/ToolBarSet.h"

#include <QSettings>
#include <QStringList>
#include <algorithm>

#include "frame/Commands.h"

namespace {

// The same group name the frame uses for its window state.
const QString kWorkspace = QStringLiteral("Workspace");
const QString kUserBarsKey = QStringLiteral("UserToolBars");

// Same pattern as the frame's bar object names, so id 7 is stored under ToolBar-7.
QString BarGroup(int id) {
    return QStringLiteral("ToolBar-%1").arg(id);
}

// One button as a word: "57600", "57604:t" (text only), "57603:u2" (user image 2), "0".
QString ButtonWord(const ToolButtonDef& button) {
    QString word = QString::number(button.command);
    if (button.image == kTextOnly) {
        word += QStringLiteral(":t");
    } else if (button.image >= 0) {
        word += QStringLiteral(":u%1").arg(button.image);
    }
    return word;
}

// Splits at the first colon. The command must be a non-negative integer; no suffix means the
// standard image, "t" means text only, and "u" plus n means user image n with n non-negative.
// "57603:u2" gives command 57603 and image 2, while "57603:x" fails.
bool ParseButtonWord(const QString& word, ToolButtonDef& button) {
    QString command = word.section(QLatin1Char(':'), 0, 0);
    QString image = word.section(QLatin1Char(':'), 1);
    bool ok = false;
    button.command = command.toInt(&ok);
    if (!ok || button.command < 0) {
        return false;
    }
    if (image.isEmpty()) {
        button.image = kStandardImage;
    } else if (image == QStringLiteral("t")) {
        button.image = kTextOnly;
    } else if (image.startsWith(QLatin1Char('u'))) {
        button.image = image.mid(1).toInt(&ok);
        return ok && button.image >= 0;
    } else {
        return false;
    }
    return true;
}

std::vector<ToolButtonDef> StandardButtons() {
    std::vector<ToolButtonDef> buttons;
    for (int command : StandardToolBarButtons()) {
        buttons.push_back({command, kStandardImage});
    }
    return buttons;
}

}  // namespace

QString DefaultUserBarName(int ordinal) {
    return QStringLiteral("Benutzerdefiniert %1").arg(ordinal);
}

ToolBarSet ToolBarSet::Defaults() {
    ToolBarSet set;
    set.m_bars.push_back({cmd::AFX_IDW_TOOLBAR, QString::fromLatin1(text::kStandardToolBar), false,
                          StandardButtons()});
    return set;
}

// Linear search; the pointer points into m_bars and stays valid only until the vector next grows
// or shrinks.
const ToolBarDef* ToolBarSet::find(int id) const {
    auto it = std::find_if(m_bars.begin(), m_bars.end(),
                           [id](const ToolBarDef& bar) { return bar.id == id; });
    return it == m_bars.end() ? nullptr : &*it;
}

// The cast removes only the const that find adds; the set itself is non-const here.
ToolBarDef* ToolBarSet::findMutable(int id) {
    return const_cast<ToolBarDef*>(find(id));
}

int ToolBarSet::userBarCount() const {
    return static_cast<int>(
        std::count_if(m_bars.begin(), m_bars.end(), [](const ToolBarDef& b) { return b.user; }));
}

// Separators always pass, and an empty known set accepts every command, as before setKnownCommands
// is called.
bool ToolBarSet::commandAllowed(int command) const {
    return command == cmd::ID_SEPARATOR || m_known.empty() || m_known.count(command) != 0;
}

// Takes the lowest free id in the user range, so a deleted bar's id is used again; LimitReached
// when every id is taken.
ToolBarResult ToolBarSet::createUserBar(const QString& name, int* newId) {
    for (int id = cmd::kFirstUserToolBar; id <= cmd::kLastUserToolBar; ++id) {
        if (find(id)) {
            continue;
        }
        QString trimmed = name.trimmed();
        m_bars.push_back(
            {id, trimmed.isEmpty() ? DefaultUserBarName(userBarCount() + 1) : trimmed, true, {}});
        if (newId) {
            *newId = id;
        }
        return ToolBarResult::Ok;
    }
    return ToolBarResult::LimitReached;
}

// Only user bars can be renamed; a blank name is ignored but still reports Ok.
ToolBarResult ToolBarSet::rename(int id, const QString& name) {
    ToolBarDef* bar = findMutable(id);
    if (!bar) {
        return ToolBarResult::NoSuchBar;
    }
    if (!bar->user) {
        return ToolBarResult::NotUserBar;
    }
    if (!name.trimmed().isEmpty()) {
        bar->name = name.trimmed();
    }
    return ToolBarResult::Ok;
}

ToolBarResult ToolBarSet::remove(int id) {
    const ToolBarDef* bar = find(id);
    if (!bar) {
        return ToolBarResult::NoSuchBar;
    }
    if (!bar->user) {
        return ToolBarResult::NotUserBar;
    }
    // The erase position comes from the pointer's offset into the vector's storage.
    m_bars.erase(m_bars.begin() + (bar - m_bars.data()));
    return ToolBarResult::Ok;
}

// A user bar resets to empty, the Standard bar to its default buttons.
ToolBarResult ToolBarSet::reset(int id) {
    ToolBarDef* bar = findMutable(id);
    if (!bar) {
        return ToolBarResult::NoSuchBar;
    }
    if (bar->user) {
        bar->buttons.clear();
    } else {
        bar->buttons = StandardButtons();
    }
    return ToolBarResult::Ok;
}

ToolBarResult ToolBarSet::addButton(int id, ToolButtonDef button, int position) {
    ToolBarDef* bar = findMutable(id);
    if (!bar) {
        return ToolBarResult::NoSuchBar;
    }
    if (!commandAllowed(button.command)) {
        return ToolBarResult::UnknownCommand;
    }
    auto size = static_cast<int>(bar->buttons.size());
    // A negative or past-the-end position appends: -1 on a 3-button bar inserts at index 3.
    if (position < 0 || position > size) {
        position = size;
    }
    bar->buttons.insert(bar->buttons.begin() + position, button);
    return ToolBarResult::Ok;
}

ToolBarResult ToolBarSet::removeButton(int id, int index) {
    ToolBarDef* bar = findMutable(id);
    if (!bar) {
        return ToolBarResult::NoSuchBar;
    }
    if (index < 0 || index >= static_cast<int>(bar->buttons.size())) {
        return ToolBarResult::NoSuchButton;
    }
    bar->buttons.erase(bar->buttons.begin() + index);
    return ToolBarResult::Ok;
}

// Swaps with the button delta places away; both ends must be in range, so moving the first button
// by -1 fails with NoSuchButton and changes nothing.
ToolBarResult ToolBarSet::moveButton(int id, int index, int delta) {
    ToolBarDef* bar = findMutable(id);
    if (!bar) {
        return ToolBarResult::NoSuchBar;
    }
    int target = index + delta;
    auto size = static_cast<int>(bar->buttons.size());
    if (index < 0 || index >= size || target < 0 || target >= size) {
        return ToolBarResult::NoSuchButton;
    }
    std::swap(bar->buttons[index], bar->buttons[target]);
    return ToolBarResult::Ok;
}

ToolBarResult ToolBarSet::setButtonImage(int id, int index, int image) {
    ToolBarDef* bar = findMutable(id);
    if (!bar) {
        return ToolBarResult::NoSuchBar;
    }
    if (index < 0 || index >= static_cast<int>(bar->buttons.size())) {
        return ToolBarResult::NoSuchButton;
    }
    // The image value is stored as given.
    bar->buttons[index].image = image;
    return ToolBarResult::Ok;
}

void ToolBarSet::save(QSettings& profile) const {
    profile.beginGroup(kWorkspace);
    QStringList userIds;
    for (const ToolBarDef& bar : m_bars) {
        QStringList words;
        for (const ToolButtonDef& button : bar.buttons) {
            words << ButtonWord(button);
        }
        profile.beginGroup(BarGroup(bar.id));
        profile.setValue(QStringLiteral("Name"), bar.name);
        profile.setValue(QStringLiteral("Buttons"), words.join(QLatin1Char(' ')));
        profile.endGroup();
        if (bar.user) {
            userIds << QString::number(bar.id);
        }
    }
    // User ids are listed separately because load reads user bars only from this list.
    profile.setValue(kUserBarsKey, userIds.join(QLatin1Char(' ')));
    // Bars deleted since the last save leave no stale entries behind.
    for (int id = cmd::kFirstUserToolBar; id <= cmd::kLastUserToolBar; ++id) {
        if (!find(id)) {
            profile.remove(BarGroup(id));
        }
    }
    profile.endGroup();
}

// Non-user bars keep their definitions and read only their buttons, and only when a Buttons key
// exists: a missing key keeps the defaults, while an empty string gives an empty bar. User ids
// that do not parse, fall outside the range or are already present are skipped. A missing or blank
// name gets the default numbered name.
void ToolBarSet::load(QSettings& profile) {
    profile.beginGroup(kWorkspace);
    auto readButtons = [&](int id, std::vector<ToolButtonDef>& buttons) {
        QString key = BarGroup(id) + QStringLiteral("/Buttons");
        if (!profile.contains(key)) {
            return;
        }
        buttons.clear();
        const QStringList words =
            profile.value(key).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& word : words) {
            ToolButtonDef button;
            // Words that fail to parse or name a command outside the known set are dropped, using
            // the known set in place at load time.
            if (ParseButtonWord(word, button) && commandAllowed(button.command)) {
                buttons.push_back(button);
            }
        }
    };
    for (ToolBarDef& bar : m_bars) {
        if (!bar.user) {
            readButtons(bar.id, bar.buttons);
        }
    }
    const QStringList ids =
        profile.value(kUserBarsKey).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : ids) {
        bool ok = false;
        int id = word.toInt(&ok);
        if (!ok || id < cmd::kFirstUserToolBar || id > cmd::kLastUserToolBar || find(id)) {
            continue;
        }
        ToolBarDef bar{id,
                       profile.value(BarGroup(id) + QStringLiteral("/Name")).toString().trimmed(),
                       true,
                       {}};
        if (bar.name.isEmpty()) {
            bar.name = DefaultUserBarName(userBarCount() + 1);
        }
        readButtons(id, bar.buttons);
        m_bars.push_back(std::move(bar));
    }
    profile.endGroup();
}
