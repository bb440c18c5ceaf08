#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "frame/Commands.h"
#include "frame/MainFrame.h"
#include "monitor/RVXView.h"

class AutomationServer;
class CRVXDoc;
class FileDialogs;
class ModalRunner;
class QMenu;
class QTranslator;

// Everything start-up hands to the application: what every view it creates gets (the system's
// services and the data folder decided by main()), and the shell's own dialogs.
struct AppServices {
    ViewServices view;
    FileDialogs* fileDialogs = nullptr;
    ModalRunner* modal = nullptr;
};

inline constexpr const char* kOleInitFailed =
    "OLE-initialisation error. Please ensure that the OLE-dlls are actual.";

// The application object: starts the program, ties frame, document and view together (the
// single-document template), owns the About box and the "Edit" context menu. Works on the
// QApplication that main() made.
class CRVXApp : public QObject, public FrameAppState {
    Q_OBJECT
public:
    explicit CRVXApp(AppServices services, QObject* parent = nullptr);
    ~CRVXApp() override;

    // Start-up. `arguments` without the program's name. True: run the event loop. False: end
    // the process with exitCode().
    bool InitInstance(const std::vector<std::string>& arguments);
    int exitCode() const { return m_exitCode; }

    // Registers the "Edit" context menu; the platform's hook before the workspace is loaded.
    void PreLoadState();
    // Command 57664.
    void OnAbout();
    // SIGTERM, SIGINT, SIGHUP: the main window closes the ordinary way; with none, the loop ends.
    void OnEndSignal();

    // The template's work: frame, document and view; with a path, the document is that file.
    // The view's first update runs only when the document is there. False when it is not.
    bool OpenDocumentFile(const std::string& path);

    // The same from a client on the bus: a new document, shown and titled as at start-up.
    bool CreateDocumentForClient();

    CMainFrame* mainFrame() const { return m_frame; }
    CRVXView* view() const { return m_view; }
    CRVXDoc* document() const { return m_document.get(); }
    AutomationServer* automationServer() const { return m_automation; }
    const CommandLineInfo& commandLine() const { return m_commandLine; }

    // A registered context menu, built for the main frame's commands; null if none.
    QMenu* CreateContextMenu(const QString& name, QWidget* parent) const;
    const std::vector<MenuEntry>* contextMenuResource(const QString& name) const;

private:
    void LoadPlatformTranslation();
    bool ProcessShellCommand();
    void ShowMainWindow();
    void WireCommands();
    void CloseMainWindow();

    AppServices m_services;
    CommandLineInfo m_commandLine;
    int m_exitCode = 0;
    bool m_stateRegistered = false;
    std::unique_ptr<QTranslator> m_translator;
    std::map<QString, const std::vector<MenuEntry>*> m_contextMenus;
    AutomationServer* m_automation = nullptr;
    QPointer<CMainFrame> m_frame;
    QPointer<CRVXView> m_view;
    std::unique_ptr<CRVXDoc> m_document;
};
