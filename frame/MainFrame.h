#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "frame/Commands.h"
#include "frame/KeyLocks.h"
#include "frame/ToolBarSet.h"
#include "frame/UserImages.h"
#include "frame/VisualStyles.h"

class QActionGroup;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class CustomizeDialog;

// What the frame shares with the application object.
struct FrameAppState {
    int m_visualStyle = 0;       // the current style command, 210..218 or a stored unknown value
    bool m_hiColorIcons = true;  // tool bar 129 rather than 128
};

// The main window: menu bar, the "Standard" tool bar and user-defined ones, the status bar,
// the nine visual styles and the customisation dialog. Holds the monitor view as its client.
//
// Commands: every identifier has one QAction, shared by menus, buttons and accelerators.
// A command is enabled exactly when someone has given it a handler; the others show disabled.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Reads ApplicationLook into app.m_visualStyle (216 when absent).
    explicit CMainFrame(FrameAppState& app, std::unique_ptr<KeyLockSource> keyLocks = nullptr,
                        QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Creates the bars (OnCreate), restores the workspace and gives every user-defined tool
    // bar its customise button.
    bool LoadFrame();
    void SetView(QWidget* view);

    using Handler = std::function<void()>;
    void SetCommandHandler(int id, Handler handler);
    bool HasCommandHandler(int id) const;
    // Runs a command as a click on its menu item would; false when nobody handles it.
    bool OnCommand(int id);
    // Sets enabled and checked states of every command, as before a menu opens.
    void UpdateCommandUI();
    QAction* commandAction(int id) const;

    void OnVisualStyle(int id);
    void OnUpdateVisualStyle(QAction* item);
    void OnCustomize();
    // Gives a newly created user-defined tool bar its customise button; null if it is unknown.
    QToolBar* OnCreateUserToolBar(int id);

    // Tool bars: the model and its bars. Changes rebuild the bars they touch.
    const ToolBarSet& toolBarSet() const { return m_toolBars; }
    ToolBarResult CreateUserToolBar(const QString& name, int* id = nullptr);
    ToolBarResult ChangeToolBars(const std::function<ToolBarResult(ToolBarSet&)>& change);
    QToolBar* toolBar(int id) const;
    static QToolButton* customizeButton(QToolBar* bar);
    const std::vector<QImage>& userImages() const { return m_userImages.images; }
    CustomizeDialog* customizeDialog() const;

    // The bars' context menu: every bar, then "Adjust...".
    QMenu* createPopupMenu() override;
    // A context menu built from a menu resource, using the frame's commands.
    QMenu* BuildPopupMenu(const std::vector<MenuEntry>& menu, QWidget* parent);

    QLabel* messagePane() const { return m_messagePane; }
    QLabel* keyPane(int id) const;
    void RefreshKeyLocks();

    // Bar layout, contents, status-bar visibility and window placement into "Workspace".
    void SaveWorkspace();

Q_SIGNALS:
    void toolBarsChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int OnCreate();
    void CreateCommands();
    QAction* EnsureCommand(int id, const QString& menuText);
    void FillMenu(QMenu* menu, const std::vector<MenuEntry>& entries);
    void FillBarList(QMenu* menu);
    void RebuildToolBars();
    void FillToolBar(QToolBar* bar, const ToolBarDef& barDef);
    QIcon ButtonIcon(const ToolButtonDef& button) const;
    void AddCustomizeButton(QToolBar* bar, int id);
    void RestoreWorkspace();
    void ToggleBar(QWidget* bar);

    FrameAppState& m_app;
    Office2007Style m_office2007 = Office2007Style::Blue;

    QMenuBar* m_menuBar = nullptr;
    QToolBar* m_toolBar = nullptr;
    QStatusBar* m_statusBar = nullptr;
    UserImages m_userImages;

    std::map<int, QAction*> m_commands;
    std::map<int, Handler> m_handlers;
    QActionGroup* m_styleGroup = nullptr;
    ToolBarSet m_toolBars;
    std::map<int, QToolBar*> m_bars;
    std::map<int, QObject*> m_barContents;  // per bar: its buttons, deleted on rebuild
    QLabel* m_messagePane = nullptr;
    std::map<int, QLabel*> m_keyPanes;
    std::unique_ptr<KeyLockSource> m_keyLocks;
    QTimer m_keyLockTimer;
    QPointer<CustomizeDialog> m_customize;
};
