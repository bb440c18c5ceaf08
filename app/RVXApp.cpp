#include "app/RVXApp.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMenu>
#include <QTranslator>

#include "app/AboutDialog.h"
#include "app/AutomationServer.h"
#include "app/RVXDoc.h"
#include "app/ShellServices.h"

CRVXApp::CRVXApp(AppServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    m_hiColorIcons = true;
}

CRVXApp::~CRVXApp() {
    // The frame takes the view with it (which saves the whitelist), before the document.
    delete m_frame;
}

bool CRVXApp::InitInstance(const std::vector<std::string>& arguments) {
    // Common controls and the application base: Qt's widgets need no preparing; the base's
    // part is the platform's German dialogs.
    LoadPlatformTranslation();

    // The command line is read before object linking starts, since only a start for a client
    // may reach for the session bus.
    m_commandLine = ParseCommandLine(arguments);
    bool forClient = m_commandLine.runEmbedded || m_commandLine.runAutomated;
    if (forClient && !AutomationServer::BusReachable()) {
        m_services.view.prompter->warning(kOleInitFailed);
        m_exitCode = 1;
        return false;
    }

    // The profile's key and the managers need nothing more here: the key is fixed where the
    // profile is opened, and the "Edit" menu is registered before the workspace is loaded.
    QApplication::setQuitOnLastWindowClosed(true);
    m_automation = new AutomationServer([this] { return CreateDocumentForClient(); }, this);

    if (forClient) {
        if (m_automation->RegisterAll() != AutomationServer::Result::Ok) {
            m_services.view.prompter->warning(kOleInitFailed);
            m_exitCode = 1;
            return false;
        }
        return true;
    }
    if (!ProcessShellCommand()) {
        return false;
    }
    ShowMainWindow();
    return true;
}

void CRVXApp::LoadPlatformTranslation() {
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        m_translator = std::move(translator);
    }
}

bool CRVXApp::ProcessShellCommand() {
    using Shell = CommandLineInfo::ShellCommand;
    switch (m_commandLine.shellCommand) {
        case Shell::FileNew:
        case Shell::FileDDE:
        case Shell::FileNothing:
            break;
        case Shell::FileOpen:
            if (!OpenDocumentFile(m_commandLine.fileName)) {
                m_exitCode = 1;
                return false;
            }
            return true;
        case Shell::FilePrint:
        case Shell::FilePrintTo:
            // Nobody handles printing: the document is opened, and the program ends.
            if (!OpenDocumentFile(m_commandLine.fileName)) {
                m_exitCode = 1;
                return false;
            }
            delete m_frame;
            return false;
        case Shell::AppRegister:
        case Shell::AppUnregister:
            return false;
    }
    if (!OpenDocumentFile(std::string())) {
        m_exitCode = 1;
        return false;
    }
    return true;
}

bool CRVXApp::OpenDocumentFile(const std::string& path) {
    if (m_frame) {
        return false;  // one document at a time
    }
    auto document = std::make_unique<CRVXDoc>(*m_services.fileDialogs, *m_services.view.prompter);
    auto* frame = new CMainFrame(*this);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    auto* view = new CRVXView(m_services.view);
    frame->SetView(view);
    PreLoadState();
    if (!frame->LoadFrame()) {
        delete frame;
        return false;
    }
    document->setDialogParent(frame);
    if (path.empty()) {
        document->OnNewDocument();
    } else if (DocumentError error = document->OnOpenDocument(path); error != DocumentError::None) {
        // The platform's own report; then frame and view go, the view without its first
        // update, so nothing of the monitor is loaded or saved.
        m_services.view.prompter->warning(DocumentErrorText(error, path));
        delete frame;
        return false;
    }
    m_frame = frame;
    m_view = view;
    m_document = std::move(document);
    connect(frame, &QObject::destroyed, this, [this] { m_document.reset(); });
    WireCommands();
    view->OnInitialUpdate();
    return true;
}

bool CRVXApp::CreateDocumentForClient() {
    if (!OpenDocumentFile(std::string())) {
        return false;
    }
    ShowMainWindow();
    return true;
}

void CRVXApp::ShowMainWindow() {
    m_frame->show();
    m_frame->repaint();
    m_frame->setWindowTitle(QString::fromLatin1(kMainTitle));
}

void CRVXApp::WireCommands() {
    m_frame->SetCommandHandler(cmd::ID_APP_ABOUT, [this] { OnAbout(); });
    m_frame->SetCommandHandler(cmd::ID_APP_EXIT, [this] { CloseMainWindow(); });
    m_frame->SetCommandHandler(cmd::ID_FILE_SAVE, [this] {
        if (m_document) {
            m_document->OnFileSave();
        }
    });
    m_frame->SetCommandHandler(cmd::ID_FILE_SAVE_AS, [this] {
        if (m_document) {
            m_document->OnFileSaveAs();
        }
    });
}

void CRVXApp::CloseMainWindow() {
    if (m_frame) {
        m_frame->close();
    } else {
        QCoreApplication::quit();
    }
}

void CRVXApp::OnEndSignal() {
    CloseMainWindow();
}

void CRVXApp::PreLoadState() {
    if (m_stateRegistered) {
        return;
    }
    m_contextMenus[QString::fromLatin1(text::kContextMenuName)] = &EditContextMenu();
    m_stateRegistered = true;
}

void CRVXApp::OnAbout() {
    CAboutDialog about(m_frame);
    m_services.modal->run(about);
}

const std::vector<MenuEntry>* CRVXApp::contextMenuResource(const QString& name) const {
    auto found = m_contextMenus.find(name);
    return found == m_contextMenus.end() ? nullptr : found->second;
}

QMenu* CRVXApp::CreateContextMenu(const QString& name, QWidget* parent) const {
    const std::vector<MenuEntry>* menu = contextMenuResource(name);
    return menu && m_frame ? m_frame->BuildPopupMenu(*menu, parent) : nullptr;
}
