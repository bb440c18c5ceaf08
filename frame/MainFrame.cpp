/*
 * Builds and runs the main window. One QAction is made per command identifier up front, and the
 * menus, tool bar buttons and accelerators all share it. A command is enabled only while a handler
 * is registered for it. OnCommand runs that handler, and UpdateCommandUI works out enabled and
 * checked states again after each handler change, command run and bar toggle, and before menus
 * open. The tool bar layout lives in the ToolBarSet model, and RebuildToolBars turns it into
 * QToolBars: it creates missing bars, refills each one and deletes bars the model no longer has.
 * LoadFrame runs OnCreate before RestoreWorkspace because restoring the window state needs bars
 * that already carry their object names.
 */
#include "frame/MainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "frame/AppIcon.h"
#include "frame/CustomizeDialog.h"
#include "frame/Profile.h"
#include "frame/ToolBarImages.h"

namespace {

// The profile group under which ToolBarSet also stores its bars, so window geometry, dock state
// and bar contents share one section.
const QString kWorkspace = QStringLiteral("Workspace");
// Dynamic property that marks the bar entries FillBarList adds, so the next fill can find and
// delete them without touching the menu's other items.
const char* kBarItemProperty = "rvxBarItem";

// Style commands form one contiguous identifier range; actions in it are checkable and join the
// exclusive style group.
bool IsStyleCommand(int id) {
    return id >= cmd::kFirstLook && id <= cmd::kLastLook;
}

// Stable per-bar object name: QMainWindow::saveState and restoreState match bars by object name,
// so id 7 must always give "ToolBar-7". ToolBarSet uses the same pattern for its profile groups.
QString BarObjectName(int id) {
    return QStringLiteral("ToolBar-%1").arg(id);
}

// Restores the arrow cursor however the command ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is forbidden so each pushed override cursor is popped exactly once.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Walks a menu tree depth first and appends a pointer to each command entry, descending into
// popups and skipping separators; the pointers point into entries and stay valid only as long as
// that vector does.
void CollectCommands(const std::vector<MenuEntry>& entries, std::vector<const MenuEntry*>& out) {
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Kind::Command) {
            out.push_back(&entry);
        } else if (entry.kind == MenuEntry::Kind::Popup) {
            CollectCommands(entry.children, out);
        }
    }
}

}  // namespace

// A null key-lock source is replaced by MakePlatformKeyLockSource's; the stored look is read
// before any widget exists.
CMainFrame::CMainFrame(FrameAppState& app, std::unique_ptr<KeyLockSource> keyLocks, QWidget* parent)
    : QMainWindow(parent),
      m_app(app),
      m_keyLocks(keyLocks ? std::move(keyLocks) : MakePlatformKeyLockSource()) {
    bool ok = false;
    // An absent or non-numeric profile entry leaves ok false, so the default look is taken instead
    // of 0.
    int stored = OpenProfile()->value(QString::fromLatin1(kApplicationLookKey)).toInt(&ok);
    m_app.m_visualStyle = ok ? stored : kDefaultApplicationLook;
    setWindowTitle(QString::fromLatin1(text::kFrameTitle));
    QIcon icon;
    // QIcon picks the closest of these sizes whenever a given size is asked for.
    for (int size : {16, 22, 32, 48, 64, 128}) {
        icon.addPixmap(QPixmap::fromImage(RenderAppIcon(size)));
    }
    setWindowIcon(icon);
}

// m_customize is a QPointer, so once the dialog has closed and deleted itself this deletes null
// and does nothing.
CMainFrame::~CMainFrame() {
    // The dialog is a child of the frame; it goes with it, before the bars it points into.
    delete m_customize;
}

// Returns false only when OnCreate reports -1; otherwise the stored bars and window state are
// restored before states are refreshed.
bool CMainFrame::LoadFrame() {
    if (OnCreate() == -1) {
        return false;
    }
    RestoreWorkspace();
    // Scans the whole user id range because restored user bars may have any id in it; only ids
    // with a live bar are touched.
    for (int index = 0; index < cmd::kMaxUserToolBars; ++index) {
        if (toolBar(cmd::kFirstUserToolBar + index)) {
            OnCreateUserToolBar(cmd::kFirstUserToolBar + index);
        }
    }
    // Final pass so enabled and checked states reflect the handlers registered in OnCreate and the
    // restored bar visibility.
    UpdateCommandUI();
    return true;
}

int CMainFrame::OnCreate() {
    // Commands come first because FillMenu and FillToolBar look actions up by id.
    CreateCommands();
    OnVisualStyle(m_app.m_visualStyle);

    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("menuBar"));
    for (const MenuEntry& popup : MainMenu()) {
        QMenu* menu = m_menuBar->addMenu(popup.text);
        FillMenu(menu, popup.children);
    }
    setMenuBar(m_menuBar);

    m_toolBar = new QToolBar(QString::fromLatin1(text::kStandardToolBar), this);
    m_toolBar->setObjectName(BarObjectName(cmd::AFX_IDW_TOOLBAR));
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    m_bars[cmd::AFX_IDW_TOOLBAR] = m_toolBar;
    // Commands a tool bar may hold: every menu command except the bar-list placeholder, plus the
    // standard buttons and Customize; ToolBarSet drops others when adding buttons or loading the
    // profile, so this must precede RestoreWorkspace.
    m_toolBars = ToolBarSet::Defaults();
    std::set<int> known;
    std::vector<const MenuEntry*> menuCommands;
    CollectCommands(MainMenu(), menuCommands);
    for (const MenuEntry* entry : menuCommands) {
        if (entry->id != cmd::ID_VIEW_TOOLBAR) {
            known.insert(entry->id);
        }
    }
    known.insert(StandardToolBarButtons().begin(), StandardToolBarButtons().end());
    known.insert(cmd::ID_VIEW_CUSTOMIZE);
    m_toolBars.setKnownCommands(std::move(known));

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_messagePane = new QLabel(QString::fromLatin1(text::kReady), m_statusBar);
    m_messagePane->setObjectName(QStringLiteral("messagePane"));
    m_statusBar->addWidget(m_messagePane, 1);
    const std::pair<int, const char*> panes[] = {{cmd::ID_INDICATOR_CAPS, text::kCaps},
                                                 {cmd::ID_INDICATOR_NUM, text::kNum},
                                                 {cmd::ID_INDICATOR_SCRL, text::kScrl}};
    for (const auto& [id, paneText] : panes) {
        auto* pane = new QLabel(m_statusBar);
        pane->setObjectName(QStringLiteral("pane-%1").arg(id));
        pane->setAlignment(Qt::AlignCenter);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Each pane is at least its text's width plus 10 pixels, so it keeps its size when the
        // text is cleared while the lock is off.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QString::fromLatin1(paneText)) +
                              10);
        m_statusBar->addPermanentWidget(pane);
        m_keyPanes[id] = pane;
    }
    setStatusBar(m_statusBar);

    setDockOptions(AnimatedDocks | AllowNestedDocks | AllowTabbedDocks);
    // One read now fills the panes at once; the 250 ms poll starts only if a first read succeeds,
    // so a source that cannot read leaves the panes blank and the timer idle.
    RefreshKeyLocks();
    m_keyLockTimer.setInterval(250);
    connect(&m_keyLockTimer, &QTimer::timeout, this, &CMainFrame::RefreshKeyLocks);
    if (m_keyLocks->read()) {
        m_keyLockTimer.start();
    }

    // The check keeps an already filled image list from being loaded again.
    if (m_userImages.images.empty()) {
        m_userImages = LoadUserImages(QStringLiteral("./UserImages.bmp"));
    }

    // Each SetCommandHandler also runs UpdateCommandUI, which enables the matching action.
    SetCommandHandler(cmd::ID_VIEW_CUSTOMIZE, [this] { OnCustomize(); });
    for (int id = cmd::kFirstLook; id <= cmd::kLastLook; ++id) {
        // One handler per style id, each capturing its own id.
        SetCommandHandler(id, [this, id] { OnVisualStyle(id); });
    }
    SetCommandHandler(cmd::ID_VIEW_TOOLBAR, [this] { ToggleBar(m_toolBar); });
    SetCommandHandler(cmd::ID_VIEW_STATUS_BAR, [this] { ToggleBar(m_statusBar); });
    // The view's own keys: F6 and Shift+F6 move through the form's controls.
    SetCommandHandler(cmd::ID_NEXT_PANE, [this] { focusNextPrevChild(true); });
    SetCommandHandler(cmd::ID_PREV_PANE, [this] { focusNextPrevChild(false); });
    // Builds the Standard bar's buttons from the defaults; RestoreWorkspace later rebuilds with
    // the stored layout.
    RebuildToolBars();
    return 0;
}

// EnsureCommand keeps the first action made for an id, so menu commands keep their menu text,
// while buttons and accelerator-only commands get an empty one only when no menu made them first.
// Key sequences are gathered per id first, because setShortcuts replaces the whole list rather
// than adding to it.
void CMainFrame::CreateCommands() {
    std::vector<const MenuEntry*> entries;
    CollectCommands(MainMenu(), entries);
    CollectCommands(EditContextMenu(), entries);
    m_styleGroup = new QActionGroup(this);
    // ExclusiveOptional allows no style to be checked, as when the stored look is not one of the
    // style commands.
    m_styleGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const MenuEntry* entry : entries) {
        EnsureCommand(entry->id, entry->text);
    }
    for (int id : StandardToolBarButtons()) {
        if (id != cmd::ID_SEPARATOR) {
            EnsureCommand(id, QString());
        }
    }
    EnsureCommand(cmd::ID_VIEW_CUSTOMIZE, QString::fromLatin1(text::kCustomize));
    std::map<int, QList<QKeySequence>> keys;
    for (const Accelerator& accelerator : MainAccelerators()) {
        keys[accelerator.id].append(accelerator.keys);
    }
    for (const auto& [id, sequences] : keys) {
        EnsureCommand(id, QString())->setShortcuts(sequences);
    }
}

// Returns the existing action for the id unchanged. A new action starts disabled until
// UpdateCommandUI sees a handler; its tooltip is the command prompt when there is one, else
// PlainCommandText of the menu text.
QAction* CMainFrame::EnsureCommand(int id, const QString& menuText) {
    if (QAction* existing = commandAction(id)) {
        return existing;
    }
    auto* action = new QAction(menuText, this);
    action->setObjectName(QStringLiteral("command-%1").arg(id));
    action->setData(id);
    action->setIconText(PlainCommandText(menuText));
    QString prompt = CommandPrompt(id);
    action->setStatusTip(PromptStatusText(prompt));
    action->setToolTip(prompt.isEmpty() ? PlainCommandText(menuText) : PromptToolTip(prompt));
    action->setIcon(CommandIcon(id, m_app.m_hiColorIcons));
    action->setEnabled(false);
    if (IsStyleCommand(id)) {
        action->setCheckable(true);
        m_styleGroup->addAction(action);
    } else if (id == cmd::ID_VIEW_STATUS_BAR) {
        action->setCheckable(true);
    }
    // Triggers go through OnCommand, so menu clicks, tool bar buttons and shortcuts share one
    // path.
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    // Accelerators work wherever the focus is in the window, menus open or not.
    addAction(action);
    m_commands[id] = action;
    return action;
}

void CMainFrame::FillMenu(QMenu* menu, const std::vector<MenuEntry>& entries) {
    // Every menu, sub-menus included, refreshes command states on aboutToShow, so its marks are
    // current when it opens.
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
            case MenuEntry::Kind::Separator:
                menu->addSeparator();
                break;
            case MenuEntry::Kind::Popup:
                FillMenu(menu->addMenu(entry.text), entry.children);
                break;
            case MenuEntry::Kind::Command:
                if (entry.id == cmd::ID_VIEW_TOOLBAR) {
                    // A place-holder: the list of bars takes its place when the menu opens.
                    QAction* placeHolder = menu->addAction(entry.text);
                    placeHolder->setData(entry.id);
                    placeHolder->setVisible(false);
                    // Connected after the UpdateCommandUI slot, so the bar list is rebuilt on each
                    // opening.
                    connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillBarList(menu); });
                } else {
                    menu->addAction(commandAction(entry.id));
                }
                break;
        }
    }
}

// Removes the entries added last time (menu->actions() returns a copy, so removal does not disturb
// the loop), then lists each model bar with a live QToolBar and the status bar, checked when
// visible. The QPointer covers a bar deleted by a rebuild while the menu still holds its entry.
void CMainFrame::FillBarList(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (action->property(kBarItemProperty).toBool()) {
            menu->removeAction(action);
            delete action;
        }
    }
    auto add = [&](QWidget* bar, const QString& name) {
        QAction* item = menu->addAction(name);
        item->setProperty(kBarItemProperty, true);
        item->setCheckable(true);
        item->setChecked(!bar->isHidden());
        connect(item, &QAction::triggered, this, [this, bar = QPointer<QWidget>(bar)] {
            if (bar) {
                ToggleBar(bar);
            }
        });
    };
    for (const ToolBarDef& barDef : m_toolBars.bars()) {
        if (QToolBar* bar = toolBar(barDef.id)) {
            add(bar, barDef.name);
        }
    }
    add(m_statusBar, QStringLiteral("Statusleiste"));
}

// Called by Qt for a right click on the bar area; UpdateCommandUI runs last so the Customize item
// shows its current enabled state.
QMenu* CMainFrame::createPopupMenu() {
    auto* menu = new QMenu(this);
    FillBarList(menu);
    menu->addSeparator();
    menu->addAction(commandAction(cmd::ID_VIEW_CUSTOMIZE));
    UpdateCommandUI();
    return menu;
}

void CMainFrame::ToggleBar(QWidget* bar) {
    // Flips visibility: a hidden bar is shown and a shown one hidden.
    bar->setVisible(bar->isHidden());
    UpdateCommandUI();
}

// Only top-level popup entries count; each sets the title and appends its children, so a resource
// with one popup yields that popup's contents. Top-level commands and separators are ignored.
QMenu* CMainFrame::BuildPopupMenu(const std::vector<MenuEntry>& menu, QWidget* parent) {
    auto* popup = new QMenu(parent);
    for (const MenuEntry& entry : menu) {
        if (entry.kind == MenuEntry::Kind::Popup) {
            popup->setTitle(entry.text);
            FillMenu(popup, entry.children);
        }
    }
    return popup;
}

void CMainFrame::SetView(QWidget* view) {
    setCentralWidget(view);
}

// An empty handler unregisters the id; either way states are refreshed, so the action's enabled
// state follows at once.
void CMainFrame::SetCommandHandler(int id, Handler handler) {
    if (handler) {
        m_handlers[id] = std::move(handler);
    } else {
        m_handlers.erase(id);
    }
    UpdateCommandUI();
}

bool CMainFrame::HasCommandHandler(int id) const {
    return m_handlers.count(id) != 0;
}

// With no handler it refreshes states and reports false. If the handler deletes the frame, the
// QPointer turns null and the final refresh is skipped.
bool CMainFrame::OnCommand(int id) {
    auto found = m_handlers.find(id);
    if (found == m_handlers.end()) {
        UpdateCommandUI();
        return false;
    }
    // A copy: the handler may replace itself or close the frame.
    Handler handler = found->second;
    QPointer<CMainFrame> alive(this);
    handler();
    if (alive) {
        UpdateCommandUI();
    }
    return true;
}

QAction* CMainFrame::commandAction(int id) const {
    auto found = m_commands.find(id);
    return found == m_commands.end() ? nullptr : found->second;
}

// Enabled follows handler presence alone; the status bar item's check follows its visibility, and
// style items follow m_app.m_visualStyle.
void CMainFrame::UpdateCommandUI() {
    for (const auto& [id, action] : m_commands) {
        action->setEnabled(HasCommandHandler(id));
        if (IsStyleCommand(id)) {
            OnUpdateVisualStyle(action);
        } else if (id == cmd::ID_VIEW_STATUS_BAR) {
            action->setChecked(m_statusBar && !m_statusBar->isHidden());
        }
    }
}

// Stores the id, derives the Office 2007 variant from it and the previous variant, and applies the
// look to the application and the bars. It then repaints, writes the id under ApplicationLook and
// refreshes checks. From OnCreate it runs before any child widget exists, so the loop and repaint
// then do nothing.
void CMainFrame::OnVisualStyle(int id) {
    WaitCursor wait;
    m_app.m_visualStyle = id;
    m_office2007 = Office2007StyleFor(id, m_office2007);
    VisualLook look = LookFor(id, m_office2007);
    ApplyLookToApplication(look);
    setStyleSheet(look.barSheet);
    // Everything at once, bars and client alike, so no part keeps the old look.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->update();
    }
    update();
    // repaint paints at once while update only queues; it is skipped when hidden since nothing
    // would show.
    if (isVisible()) {
        repaint();
    }
    OpenProfile()->setValue(QString::fromLatin1(kApplicationLookKey), m_app.m_visualStyle);
    UpdateCommandUI();
}

// Checked only for the action whose data equals the current style id.
void CMainFrame::OnUpdateVisualStyle(QAction* item) {
    item->setChecked(item->data().toInt() == m_app.m_visualStyle);
}

CustomizeDialog* CMainFrame::customizeDialog() const {
    return m_customize;
}

// Reuses the dialog while it exists; WA_DeleteOnClose deletes it on close, the QPointer turns
// null, and the next call makes a fresh one.
void CMainFrame::OnCustomize() {
    if (!m_customize) {
        m_customize = new CustomizeDialog(this);
        m_customize->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Modeless: the dialog lives on by itself while the window keeps working.
    m_customize->show();
    m_customize->raise();
    m_customize->activateWindow();
}

// Null for ids without a live bar; the button is added only if findChild finds none, so repeated
// calls do not stack buttons.
QToolBar* CMainFrame::OnCreateUserToolBar(int id) {
    QToolBar* bar = toolBar(id);
    if (!bar) {
        return nullptr;
    }
    if (!customizeButton(bar)) {
        AddCustomizeButton(bar, id);
    }
    return bar;
}

// The model changes first. On failure, e.g. LimitReached when every user id is taken, the UI is
// untouched; on success the rebuild creates the new QToolBar and the id is passed out if asked.
ToolBarResult CMainFrame::CreateUserToolBar(const QString& name, int* id) {
    int newId = 0;
    ToolBarResult result = m_toolBars.createUserBar(name, &newId);
    if (result != ToolBarResult::Ok) {
        return result;
    }
    RebuildToolBars();
    OnCreateUserToolBar(newId);
    if (id) {
        *id = newId;
    }
    return result;
}

// Runs any edit on the model; bars are rebuilt only when the edit reports Ok.
ToolBarResult CMainFrame::ChangeToolBars(const std::function<ToolBarResult(ToolBarSet&)>& change) {
    ToolBarResult result = change(m_toolBars);
    if (result == ToolBarResult::Ok) {
        RebuildToolBars();
    }
    return result;
}

QToolBar* CMainFrame::toolBar(int id) const {
    auto found = m_bars.find(id);
    return found == m_bars.end() ? nullptr : found->second;
}

// Static: finds the button by object name among the bar's descendants.
QToolButton* CMainFrame::customizeButton(QToolBar* bar) {
    return bar ? bar->findChild<QToolButton*>(QStringLiteral("customizeButton")) : nullptr;
}

// Two passes. First each model bar gets a QToolBar, made and shown if missing, and is refilled
// from its definition. Then each QToolBar whose id the model lacks is taken out of the window and
// deleted, its contents object going with it as a child. toolBarsChanged is emitted after both
// passes.
void CMainFrame::RebuildToolBars() {
    for (const ToolBarDef& barDef : m_toolBars.bars()) {
        QToolBar* bar = toolBar(barDef.id);
        if (!bar) {
            bar = new QToolBar(barDef.name, this);
            bar->setObjectName(BarObjectName(barDef.id));
            bar->setIconSize(QSize(16, 16));
            bar->setAllowedAreas(Qt::AllToolBarAreas);
            addToolBar(Qt::TopToolBarArea, bar);
            // A bar added to a window already on screen stays hidden unless told otherwise.
            bar->show();
            m_bars[barDef.id] = bar;
        }
        bar->setWindowTitle(barDef.name);
        FillToolBar(bar, barDef);
    }
    for (auto it = m_bars.begin(); it != m_bars.end();) {
        if (m_toolBars.find(it->first)) {
            ++it;
            continue;
        }
        removeToolBar(it->second);
        // Erased before the delete so FillToolBar never deletes this contents object a second
        // time.
        m_barContents.erase(it->first);
        delete it->second;
        it = m_bars.erase(it);
    }
    Q_EMIT toolBarsChanged();
}

// All of a bar's actions are children of one contents QObject. Deleting the old one deletes them,
// and a deleted action leaves every widget it was added to, so the bar is empty before the refill,
// the customise button's holder included. On a first fill the map yields null and the delete does
// nothing.
void CMainFrame::FillToolBar(QToolBar* bar, const ToolBarDef& barDef) {
    delete m_barContents[barDef.id];
    auto* contents = new QObject(bar);
    m_barContents[barDef.id] = contents;
    for (const ToolButtonDef& button : barDef.buttons) {
        if (button.command == cmd::ID_SEPARATOR) {
            auto* separator = new QAction(contents);
            separator->setSeparator(true);
            bar->addAction(separator);
            continue;
        }
        // Buttons whose command has no action are left off the bar but stay in the model.
        QAction* command = commandAction(button.command);
        if (!command) {
            continue;
        }
        // A button of its own, so that it can show another image than the menu item.
        auto* proxy = new QAction(contents);
        proxy->setData(button.command);
        proxy->setIcon(ButtonIcon(button));
        // Copies the shared action's state to the proxy now and on each change, so enabling a
        // command also enables its buttons; the proxy as context object ends the connection when
        // it dies.
        auto follow = [proxy, command] {
            proxy->setText(command->text());
            proxy->setIconText(command->iconText());
            proxy->setToolTip(command->toolTip());
            proxy->setStatusTip(command->statusTip());
            proxy->setEnabled(command->isEnabled());
            proxy->setCheckable(command->isCheckable());
            proxy->setChecked(command->isChecked());
        };
        follow();
        connect(command, &QAction::changed, proxy, follow);
        int id = button.command;
        connect(proxy, &QAction::triggered, this, [this, id] { OnCommand(id); });
        bar->addAction(proxy);
    }
    AddCustomizeButton(bar, barDef.id);
}

// The holder is parented to the bar's contents, so the next refill deletes it with the buttons;
// with no contents yet it hangs off the bar itself. QWidgetAction takes ownership of the
// unparented button.
void CMainFrame::AddCustomizeButton(QToolBar* bar, int id) {
    QObject* contents = m_barContents[id];
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("customizeButton"));
    button->setArrowType(Qt::DownArrow);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolTip(QStringLiteral("Symbolleistenoptionen"));
    auto* menu = new QMenu(button);
    menu->addAction(commandAction(cmd::ID_VIEW_CUSTOMIZE));
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    button->setMenu(menu);
    auto* holder = new QWidgetAction(contents ? contents : bar);
    holder->setDefaultWidget(button);
    bar->addAction(holder);
}

// kTextOnly gives no icon, and a non-negative value indexes the user images; any other value uses
// the command's drawn icon. With 5 user images, image 2 shows the third; with 2 images, index 2 is
// out of range and the button shows text.
QIcon CMainFrame::ButtonIcon(const ToolButtonDef& button) const {
    if (button.image == kTextOnly) {
        return QIcon();
    }
    if (button.image >= 0) {
        if (button.image < static_cast<int>(m_userImages.images.size())) {
            return QIcon(QPixmap::fromImage(m_userImages.images[button.image]));
        }
        return QIcon();  // the image is gone: the button shows its text
    }
    return CommandIcon(button.command, m_app.m_hiColorIcons);
}

QLabel* CMainFrame::keyPane(int id) const {
    auto found = m_keyPanes.find(id);
    return found == m_keyPanes.end() ? nullptr : found->second;
}

// A failed read blanks all three panes; otherwise each pane shows its text only while its lock is
// on.
void CMainFrame::RefreshKeyLocks() {
    std::optional<KeyLocks> locks = m_keyLocks->read();
    auto show = [&](int id, bool on, const char* paneText) {
        if (QLabel* pane = keyPane(id)) {
            pane->setText(locks && on ? QString::fromLatin1(paneText) : QString());
        }
    };
    show(cmd::ID_INDICATOR_CAPS, locks && locks->caps, text::kCaps);
    show(cmd::ID_INDICATOR_NUM, locks && locks->num, text::kNum);
    show(cmd::ID_INDICATOR_SCRL, locks && locks->scroll, text::kScrl);
}

// The bar model writes first, inside its own Workspace group; then geometry, dock and bar state,
// and status bar visibility follow.
void CMainFrame::SaveWorkspace() {
    auto profile = OpenProfile();
    m_toolBars.save(*profile);
    profile->beginGroup(kWorkspace);
    profile->setValue(QStringLiteral("MainFrame/Geometry"), saveGeometry());
    profile->setValue(QStringLiteral("MainFrame/State"), saveState());
    profile->setValue(QStringLiteral("MainFrame/StatusBar"), !m_statusBar->isHidden());
    profile->endGroup();
}

// Bars must exist with their object names before restoreState, so the model is loaded and rebuilt
// first. Missing or bad geometry falls back to the size hint, and a missing StatusBar entry means
// shown.
void CMainFrame::RestoreWorkspace() {
    auto profile = OpenProfile();
    m_toolBars.load(*profile);
    RebuildToolBars();
    profile->beginGroup(kWorkspace);
    if (!restoreGeometry(profile->value(QStringLiteral("MainFrame/Geometry")).toByteArray())) {
        resize(sizeHint());
    }
    restoreState(profile->value(QStringLiteral("MainFrame/State")).toByteArray());
    m_statusBar->setHidden(!profile->value(QStringLiteral("MainFrame/StatusBar"), true).toBool());
    profile->endGroup();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Saved on each close event, before the base class handles it.
    SaveWorkspace();
    QMainWindow::closeEvent(event);
}
