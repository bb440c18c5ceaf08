#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/DataFolder.h"
#include "app/QtShellServices.h"
#include "app/RVXApp.h"
#include "app/SignalCloser.h"
#include "platform/CurlPageFetcher.h"
#include "platform/LinuxFileAccess.h"
#include "platform/LinuxProcessTable.h"
#include "platform/QtUrlOpener.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt has taken its own options out of argv; the rest is the shell's command line.
    std::vector<std::string> arguments(argv + 1, argv + argc);

    DataFolderPlan dataFolder = PlanDataFolder(CurrentDataFolderInputs());
    PrepareDataFolder(dataFolder);

    LinuxProcessTable processTable;
    QtPrompter prompter;
    QtQuitRequester quit;
    QtUrlOpener opener;
    CurlPageFetcher fetcher;
    LinuxFileAccess files;
    QtFileDialogs fileDialogs;
    QtModalRunner modal;
    AppServices services;
    services.view.processTable = &processTable;
    services.view.prompter = &prompter;
    services.view.quit = &quit;
    services.view.opener = &opener;
    services.view.fetcher = &fetcher;
    services.view.files = &files;
    services.fileDialogs = &fileDialogs;
    services.modal = &modal;
    services.view.dataFolder = dataFolder.folder;

    CRVXApp app(std::move(services));
    SignalCloser closer([&app](int) { app.OnEndSignal(); });
    if (!app.InitInstance(arguments)) {
        return app.exitCode();
    }
    int code = QApplication::exec();
    if (quit.requested()) {
        // Ended by a quit request: the view is not destroyed, so nothing is saved.
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
