// Start-up, the document, the About box, the command line and the data folder.
#include <sys/stat.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "app/AboutDialog.h"
#include "app/CommandLine.h"
#include "app/DataFolder.h"
#include "app/RVXDoc.h"
#include "frame/CustomizeDialog.h"
#include "tests/app/AppFixture.h"

namespace {

// Gathers the text of every QLabel under widget, at any depth, in findChildren order. Empty labels
// are skipped, which lets the About test count exactly three texts.
std::vector<QString> LabelTexts(QWidget& widget) {
    std::vector<QString> texts;
    for (QLabel* label : widget.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts.push_back(label->text());
        }
    }
    return texts;
}

// Needs a whole-string match after UTF-8 conversion, so a label that only contains the text within
// a longer string does not count.
bool Contains(const std::vector<QString>& texts, const char* text) {
    return std::find(texts.begin(), texts.end(), QString::fromUtf8(text)) != texts.end();
}

}  // namespace

// An empty argument list is the plain start. It must show the frame, make the view its central
// widget, finish the view's initial update and start its alert timer, all without a warning.
TEST_F(AppTest, StartShowsTheTitledWindowAfterTheViewsFirstUpdate) {
    CRVXApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.mainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Velun RVX V1.01"));
    ASSERT_NE(app.view(), nullptr);
    EXPECT_EQ(frame->centralWidget(), app.view());
    EXPECT_TRUE(app.view()->initialUpdateDone());
    EXPECT_TRUE(app.view()->timer(CRVXView::IDT_ALERT).isActive());
    ASSERT_NE(app.document(), nullptr);
    // A new document without a file is titled "RVX", the same name the save dialog is offered
    // later.
    EXPECT_EQ(app.document()->title(), "RVX");
    // Exactly one view exists, so start-up left no extra hidden view behind.
    EXPECT_EQ(LiveViews(), 1);
    EXPECT_TRUE(m_prompter.warnings.empty());
}

// Each pair holds a command id and whether its action must be enabled after start-up. The failure
// message names the id that did not match.
TEST_F(AppTest, OnlyTheCommandsSomeoneHandlesAreEnabled) {
    CRVXApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance({}));
    const std::pair<int, bool> cases[] = {
        {57600, false}, {57601, false}, {57603, true},  {57604, true},  {57607, false},
        {57612, false}, {57634, false}, {57635, false}, {57637, false}, {57643, false},
        {57664, true},  {57665, true},  {59393, true},  {126, true},    {216, true},
    };
    for (const auto& [id, enabled] : cases) {
        EXPECT_EQ(app.mainFrame()->commandAction(id)->isEnabled(), enabled) << id;
    }
}

TEST_F(AppTest, AboutBoxShowsItsCaptionAndTextsAndClosesWithOk) {
    CRVXApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance({}));
    QString caption;
    std::vector<QString> texts;
    bool defaultOk = false;
    // The scripted runner stands in for the user: it records the caption and label texts, then
    // clicks the OK button only if it is the default button.
    m_modal.onRun = [&](QDialog& dialog) {
        caption = dialog.windowTitle();
        texts = LabelTexts(dialog);
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("OK") && button->isDefault()) {
                defaultOk = true;
                button->click();
            }
        }
        // Returns whatever result the click left on the dialog.
        return dialog.result();
    };
    // OnCommand answers true when the frame handled the id. The About box must pass through the
    // modal runner exactly once.
    ASSERT_TRUE(app.mainFrame()->OnCommand(cmd::ID_APP_ABOUT));
    EXPECT_EQ(m_modal.runs, 1);
    EXPECT_EQ(caption, QStringLiteral("RVX Info"));
    EXPECT_TRUE(Contains(texts, "RVX, Version 1.0"));
    EXPECT_TRUE(Contains(
        texts, "Use the program at you own risk - system/data damage is possible. No warrantes"));
    EXPECT_EQ(texts.size(), 3u);  // the two lines and the warning
    EXPECT_TRUE(defaultOk);
}

TEST_F(AppTest, SaveAsWritesAnEmptyFileUnderTheChosenName) {
    CRVXApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance({}));
    // The target already holds text, so an empty file afterwards proves the save replaced the old
    // bytes.
    std::string target = m_data.file("saved.rvx");
    WriteWholeFile(target, "earlier content");

    // Cancelled: nothing is written.
    ASSERT_TRUE(app.mainFrame()->OnCommand(cmd::ID_FILE_SAVE_AS));
    // The answer is still unset here, so the dialog acts as cancelled after being offered the
    // document title as the name.
    EXPECT_EQ(m_dialogs.proposed, "RVX");
    EXPECT_EQ(ReadWholeFile(target), "earlier content");

    // Now the dialog returns the target. Save As writes zero bytes there and takes the path as the
    // document's own.
    m_dialogs.answer = target;
    ASSERT_TRUE(app.mainFrame()->OnCommand(cmd::ID_FILE_SAVE_AS));
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
    EXPECT_EQ(app.document()->pathName(), target);
    EXPECT_TRUE(m_prompter.warnings.empty());

    // Save now writes to the document's own file without asking.
    WriteWholeFile(target, "more");
    // Remembers the dialog count, so the check below proves that Save did not ask again.
    int asked = m_dialogs.asked;
    ASSERT_TRUE(app.mainFrame()->OnCommand(cmd::ID_FILE_SAVE));
    EXPECT_EQ(m_dialogs.asked, asked);
    // Back to zero bytes, so Save rewrote the file over "more".
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

// A new document has no path, so plain Save asks for a name exactly once, just as Save As does.
TEST_F(AppTest, SaveOfANewDocumentAsksForANameAndAFailedWriteIsReported) {
    CRVXApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance({}));
    // A folder where the file should be: the write fails and the platform says so.
    std::string folder = m_data.file("a-folder");
    // mkdir returns 0 on success. The directory now stands where the file would be written.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    m_dialogs.answer = folder;
    ASSERT_TRUE(app.mainFrame()->OnCommand(cmd::ID_FILE_SAVE));
    EXPECT_EQ(m_dialogs.asked, 1);
    ASSERT_EQ(m_prompter.warnings.size(), 1u);
    // One German warning carries the path in quotes. Afterwards the directory must survive and the
    // document must still have no path.
    EXPECT_EQ(m_prompter.warnings[0],
              "Beim Speichern von \"" + folder + "\" ist ein Fehler aufgetreten.");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(app.document()->pathName().empty());
}

// Each case builds a fresh app over the same data folder. The whitelist is written first, so any
// write to it during the failed start would show.
TEST_F(AppTest, DocumentThatCannotBeOpenedLeavesNoViewAndDoesNotTouchTheWhitelist) {
    WriteWholeFile(m_data.file("whitelist.txt"), "the user's whitelist");
    std::string folder = m_data.file("folder.rvx");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // One path that does not exist and one that is a directory, each paired with the single
    // warning it must produce.
    const std::pair<std::string, std::string> cases[] = {
        {m_data.file("missing.rvx"),
         "Die Datei \"" + m_data.file("missing.rvx") + "\" wurde nicht gefunden."},
        {folder, "\"" + folder + "\" ist keine Datei und kann nicht geöffnet werden."},
    };
    for (const auto& [path, message] : cases) {
        // Clears the previous case's warnings, so each case sees only its own.
        m_prompter.warnings.clear();
        CRVXApp& app = MakeApp();
        // A failed open makes InitInstance return false with exit code 1 and leaves no frame or
        // view.
        EXPECT_FALSE(app.InitInstance({path})) << path;
        EXPECT_EQ(app.exitCode(), 1);
        EXPECT_EQ(m_prompter.warnings, std::vector<std::string>{message});
        EXPECT_EQ(app.mainFrame(), nullptr);
        EXPECT_EQ(app.view(), nullptr);
        // Runs deferred deletions before counting, so a view already scheduled for deletion no
        // longer counts, while one still alive fails the case.
        SettleEvents();
        EXPECT_EQ(LiveViews(), 0) << path;
        // The app is destroyed before the whitelist is checked, so anything written during
        // teardown is caught too. No backup whitelist.bup may appear either.
        m_app.reset();
        EXPECT_EQ(ReadWholeFile(m_data.file("whitelist.txt")), "the user's whitelist");
        EXPECT_FALSE(std::filesystem::exists(m_data.file("whitelist.bup")));
    }
}

// The content is arbitrary. Opening takes only the path, with the file name as title, and the
// content must stay as it was.
TEST_F(AppTest, DocumentThatCanBeOpenedBecomesTheDocumentAndNothingIsReadFromIt) {
    std::string path = m_data.file("monitor.rvx");
    WriteWholeFile(path, "anything at all");
    CRVXApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance({path}));
    EXPECT_EQ(app.document()->pathName(), path);
    EXPECT_EQ(app.document()->title(), "monitor.rvx");
    EXPECT_TRUE(app.view()->initialUpdateDone());
    EXPECT_EQ(app.mainFrame()->windowTitle(), QStringLiteral("Velun RVX V1.01"));
    EXPECT_EQ(ReadWholeFile(path), "anything at all");
}

// Exit goes through the ordinary window close. Once deferred deletions run, frame, view and
// document are all gone.
TEST_F(AppTest, ExitClosesTheMainWindowTheOrdinaryWay) {
    CRVXApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_TRUE(app.mainFrame()->OnCommand(cmd::ID_APP_EXIT));
    SettleEvents();
    EXPECT_EQ(app.mainFrame(), nullptr);
    EXPECT_EQ(app.view(), nullptr);
    EXPECT_EQ(app.document(), nullptr);
    EXPECT_EQ(LiveViews(), 0);
    // The workspace and the whitelist were saved while the window closed.
    EXPECT_TRUE(OpenProfile()->contains(QStringLiteral("Workspace/MainFrame/State")));
    EXPECT_TRUE(std::filesystem::exists(m_data.file("whitelist.txt")));
    // Closing the window was enough, because the quit hook recorded no request.
    EXPECT_EQ(m_quit.requests, 0);
}

// The "Edit" menu resource must exist and build a menu titled "Edit" whose items carry their
// command ids as action data, with all items disabled.
TEST_F(AppTest, EditContextMenuIsRegisteredWithItsThreeItems) {
    CRVXApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_NE(app.contextMenuResource(QStringLiteral("Edit")), nullptr);
    std::unique_ptr<QMenu> menu(app.CreateContextMenu(QStringLiteral("Edit"), nullptr));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("Edit"));
    QStringList items;
    for (QAction* action : menu->actions()) {
        // Each item is flattened to text=data, e.g. "&Cut\tStrg+X=57635", so a single list
        // comparison checks labels, shortcuts, order and ids.
        items << action->text() + QStringLiteral("=") + action->data().toString();
        EXPECT_FALSE(action->isEnabled());
    }
    EXPECT_EQ(items, (QStringList{QStringLiteral("&Cut\tStrg+X=57635"),
                                  QStringLiteral("&Copy\tStrg+C=57634"),
                                  QStringLiteral("&Insert\tStrg+V=57637")}));
}

// Qt's own texts come out in German, as a platform-theme string and the Customize dialog's Close
// button show. The menu bar and the view's button keep their English texts.
TEST_F(AppTest, PlatformDialogsSpeakGermanWhileTheProgramsOwnTextsStayEnglish) {
    CRVXApp& app = MakeApp();
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    ASSERT_TRUE(app.mainFrame()->OnCommand(cmd::ID_VIEW_CUSTOMIZE));
    auto* box = app.mainFrame()->customizeDialog()->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->button(QDialogButtonBox::Close)->text(), QStringLiteral("Schließen"));
    EXPECT_EQ(app.mainFrame()->menuBar()->actions().at(0)->text(), QStringLiteral("&File"));
    EXPECT_EQ(app.view()->button(1003)->text(), QStringLiteral("Kill Process"));
}

TEST_F(AppTest, AutomationSwitchWithoutASessionBusReportsTheOleErrorAndEnds) {
    // A bus address that leads nowhere: the object layer can't start.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_data.file("no-bus")).c_str(), 1);
    CRVXApp& app = MakeApp();
    EXPECT_FALSE(app.InitInstance({"/Automation"}));
    EXPECT_EQ(app.exitCode(), 1);
    EXPECT_EQ(m_prompter.warnings,
              std::vector<std::string>{
                  "OLE-initialisation error. Please ensure that the OLE-dlls are actual."});
    EXPECT_EQ(app.mainFrame(), nullptr);
    EXPECT_EQ(LiveViews(), 0);
}

// All four spellings, in mixed case and with either prefix, end InitInstance with false but exit
// code 0, and no frame or view is built.
TEST_F(AppTest, RegistrationSwitchesEndWithoutAWindow) {
    for (const char* argument : {"/Register", "-regserver", "/UNREGISTER", "-Unregserver"}) {
        CRVXApp& app = MakeApp();
        EXPECT_FALSE(app.InitInstance({argument})) << argument;
        EXPECT_EQ(app.exitCode(), 0) << argument;
        EXPECT_EQ(app.mainFrame(), nullptr) << argument;
        EXPECT_EQ(LiveViews(), 0) << argument;
    }
}

// Each row pairs an argument list with the shell command, the two run flags and the file name it
// must yield.
TEST(CommandLine, ReadsSwitchesAndParameters) {
    using Shell = CommandLineInfo::ShellCommand;
    struct Case {
        std::vector<std::string> arguments;
        Shell shell;
        bool embedded;
        bool automated;
        std::string file;
    };
    // The rows show the rules. Switches match in any case with either / or -, and an unknown
    // switch is skipped. A second file name is ignored. With -Embedding the file name is kept,
    // although the command becomes FileNothing.
    const Case cases[] = {
        {{}, Shell::FileNew, false, false, ""},
        {{"/home/user/doc.rvx"}, Shell::FileOpen, false, false, "/home/user/doc.rvx"},
        {{"doc.rvx"}, Shell::FileOpen, false, false, "doc.rvx"},
        {{"/Embedding"}, Shell::FileNothing, true, false, ""},
        {{"-embedding"}, Shell::FileNothing, true, false, ""},
        {{"/AUTOMATION"}, Shell::FileNothing, false, true, ""},
        {{"-Automation"}, Shell::FileNothing, false, true, ""},
        {{"-Embedding", "doc.rvx"}, Shell::FileNothing, true, false, "doc.rvx"},
        // A path that only looks like a switch stays a path.
        {{"/automation.rvx"}, Shell::FileOpen, false, false, "/automation.rvx"},
        {{"/p", "doc.rvx"}, Shell::FilePrint, false, false, "doc.rvx"},
        {{"/dde"}, Shell::FileDDE, false, false, ""},
        {{"/Register"}, Shell::AppRegister, false, false, ""},
        {{"-unregserver"}, Shell::AppUnregister, false, false, ""},
        {{"-unknown", "doc.rvx"}, Shell::FileOpen, false, false, "doc.rvx"},
        {{"doc.rvx", "second.rvx"}, Shell::FileOpen, false, false, "doc.rvx"},
    };
    for (const Case& c : cases) {
        CommandLineInfo info = ParseCommandLine(c.arguments);
        // Failures name only the first argument, or "(none)" for the empty list.
        std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(info.shellCommand, c.shell) << shown;
        EXPECT_EQ(info.runEmbedded, c.embedded) << shown;
        EXPECT_EQ(info.runAutomated, c.automated) << shown;
        EXPECT_EQ(info.fileName, c.file) << shown;
    }
    // /pt takes the file name first, then the printer, driver and port, in that order.
    CommandLineInfo printTo = ParseCommandLine({"/pt", "doc.rvx", "printer", "driver", "port"});
    EXPECT_EQ(printTo.shellCommand, Shell::FilePrintTo);
    EXPECT_EQ(printTo.printerName, "printer");
    EXPECT_EQ(printTo.driverName, "driver");
    EXPECT_EQ(printTo.portName, "port");
}

TEST(DataFolder, BesideTheExecutableUnlessInstalled) {
    TempDir unpacked;
    struct Case {
        const char* what;
        DataFolderInputs inputs;
        std::string folder;
        bool installed;
        std::string example;
    };
    // The cases trace the rule. An executable in the unpacked folder keeps its data beside itself
    // and gets no example. Otherwise the data goes to XDG_DATA_HOME/RVX when that value is
    // absolute, else to home/.local/share/RVX. The example is then looked up at the executable's
    // folder plus ../share/rvx/Infolinks.txt; for /usr/bin/rvx that gives
    // /usr/bin/../share/rvx/Infolinks.txt.
    const Case cases[] = {
        {"build or unpacked folder",
         {unpacked.file("rvx"), "/usr/local/bin", "../share", "/x/data", "/home/u"},
         unpacked.path(),
         false,
         ""},
        {"configured install folder",
         {unpacked.file("rvx"), unpacked.path(), "../share", "/x/data", "/home/u"},
         "/x/data/RVX",
         true,
         unpacked.path() + "/../share/rvx/Infolinks.txt"},
        {"system folder",
         {"/usr/bin/rvx", "/usr/local/bin", "../share", "", "/home/u"},
         "/home/u/.local/share/RVX",
         true,
         "/usr/bin/../share/rvx/Infolinks.txt"},
        {"relative XDG_DATA_HOME is ignored",
         {"/usr/local/bin/rvx", "/usr/local/bin", "../share", "relative", "/home/u"},
         "/home/u/.local/share/RVX",
         true,
         "/usr/local/bin/../share/rvx/Infolinks.txt"},
    };
    for (const Case& c : cases) {
        DataFolderPlan plan = PlanDataFolder(c.inputs);
        EXPECT_EQ(plan.folder, c.folder) << c.what;
        EXPECT_EQ(plan.installed, c.installed) << c.what;
        EXPECT_EQ(plan.exampleInfoLinks, c.example) << c.what;
    }
}

// The example is copied only while the folder has none, so the second call keeps the user's edit.
TEST(DataFolder, InstalledFolderGetsTheExampleOnceAndKeepsTheUsersOwn) {
    TempDir root;
    ASSERT_TRUE(std::filesystem::create_directories(root.file("share/rvx")));
    WriteWholeFile(root.file("share/rvx/Infolinks.txt"), "example");
    DataFolderPlan plan{root.file("home/.local/share/RVX"), true,
                        root.file("share/rvx/Infolinks.txt")};
    EXPECT_EQ(PrepareDataFolder(plan), DataFolderResult::Ready);
    EXPECT_EQ(ReadWholeFile(plan.folder + "/Infolinks.txt"), "example");
    WriteWholeFile(plan.folder + "/Infolinks.txt", "edited by the user");
    EXPECT_EQ(PrepareDataFolder(plan), DataFolderResult::Ready);
    EXPECT_EQ(ReadWholeFile(plan.folder + "/Infolinks.txt"), "edited by the user");

    // No example installed: the folder is still made, the links simply stay empty.
    DataFolderPlan bare{root.file("other/RVX"), true, root.file("missing/Infolinks.txt")};
    EXPECT_EQ(PrepareDataFolder(bare), DataFolderResult::ExampleNotCopied);
    EXPECT_TRUE(std::filesystem::is_directory(bare.folder));
    // A file where the folder should be.
    WriteWholeFile(root.file("blocked"), "");
    DataFolderPlan blocked{root.file("blocked/RVX"), true, root.file("share/rvx/Infolinks.txt")};
    // This is reported as CannotCreate, which differs from the ExampleNotCopied result above.
    EXPECT_EQ(PrepareDataFolder(blocked), DataFolderResult::CannotCreate);
}
