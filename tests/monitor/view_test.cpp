// The monitor form as a real widget, offscreen: its controls, first update, timers and the
// title marquee.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "monitor/RVXView.h"
#include "platform/LinuxFileAccess.h"
#include "tests/links/Recorders.h"
#include "tests/monitor/FakeProcessTable.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

namespace {

// Every page has this body.
struct FixedFetcher : PageFetcher {
    // Every address asked for, in order, so a test can compare it with what was opened.
    std::vector<std::string> asked;
    // Any address gets the same successful answer, so what a test sees depends only on which
    // addresses were asked.
    FetchResult fetchFirstBlock(const std::string& address) override {
        asked.push_back(address);
        return {true, "<html>a page</html>", {}};
    }
};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Three processes; with the highest identifier at the top, the list shows gamma (13), beta
        // (12), alpha (11).
        table.put(11, {"/usr/bin/alpha"});
        table.put(12, {"/usr/sbin/beta"});
        table.put(13, {"/opt/gamma"});
        ViewServices services;
        services.processTable = &table;
        services.prompter = &prompter;
        services.quit = &quit;
        services.opener = &opener;
        services.fetcher = &fetcher;
        services.files = &files;
        services.dataFolder = data.path();
        // A skip phrase line and a link template with %PROCESSNAME%. The tests below show the
        // phrase is kept as "nothing found" and the address is lowercased as a whole.
        WriteWholeFile(data.file("Infolinks.txt"),
                       "Nothing Found|\nhttp://Search.test/?q=%PROCESSNAME%\n");
        // The title is set before the view exists; the marquee test expects the window to return
        // to exactly this title.
        window.setWindowTitle(QString::fromLatin1(kMainTitle));
        view = new CRVXView(services);
        // The window owns the view from here on. Tests that delete the view first call
        // takeCentralWidget, so it is not deleted twice.
        window.setCentralWidget(view);
    }

    IsolatedEnvironment env;
    TempDir data;
    FakeProcessTable table;
    RecordingPrompter prompter;
    RecordingQuit quit;
    RecordingOpener opener;
    FixedFetcher fetcher;
    LinuxFileAccess files;
    QMainWindow window;
    CRVXView* view = nullptr;
};

TEST_F(ViewTest, FormHasItsControlsAndColumns) {
    // Each button is looked up by its number and must carry this caption.
    const std::pair<int, const char*> buttons[] = {{1003, "Kill Process"},
                                                   {1005, "Internet Infos"},
                                                   {1007, "Add to Whitelist"},
                                                   {1008, "Remove from Whitelist"},
                                                   {1009, "Donate to Velun"}};
    for (const auto& [id, text] : buttons) {
        ASSERT_NE(view->button(id), nullptr);
        EXPECT_EQ(view->button(id)->text(), QString::fromLatin1(text));
    }
    EXPECT_EQ(view->checkWhitelist()->text(), QStringLiteral("Check Whitelist"));
    EXPECT_EQ(view->clearList()->text(), QStringLiteral("Clear List"));
    EXPECT_FALSE(view->checkWhitelist()->isChecked());
    EXPECT_FALSE(view->clearList()->isChecked());
    // Only the process list allows multiple selection; Kill Process walks that selection.
    EXPECT_EQ(view->logList()->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(view->processList()->selectionMode(), QAbstractItemView::ExtendedSelection);

    // The six columns and their pixel widths are only there after OnInitialUpdate.
    view->OnInitialUpdate();
    const std::pair<const char*, int> columns[] = {
        {"Process", 150}, {"Path", 300},         {"Writetime", 60},
        {"Readtime", 60}, {"Creationtime", 120}, {"Filemodificationtime", 120}};
    auto* model = view->processList()->model();
    ASSERT_EQ(model->columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(),
                  QString::fromLatin1(columns[c].first));
        EXPECT_EQ(view->processList()->columnWidth(c), columns[c].second);
    }
}

TEST_F(ViewTest, FirstUpdateWithoutFilesListsEveryProcessAndArmsTheTimers) {
    view->OnInitialUpdate();
    auto* model = view->processList()->model();
    ASSERT_EQ(model->rowCount(), 3);
    // Row 0 holds the highest identifier, 13. The name column shows the file name, the path column
    // its folder, and Qt::UserRole carries the identifier.
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("gamma"));
    EXPECT_EQ(model->index(2, 1).data().toString(), QStringLiteral("/usr/bin"));
    EXPECT_EQ(model->index(2, 0).data(Qt::UserRole).toUInt(), 11u);
    // No whitelist file exists yet, so the list is empty and no warning is shown.
    EXPECT_TRUE(view->monitor().m_whitelist.empty());
    EXPECT_TRUE(prompter.warnings.empty());

    EXPECT_TRUE(view->timer(CRVXView::IDT_SCAN).isActive());
    // The scan ticks every 1 ms, the refresh every 2 ms and the alert every 300 ms. The first
    // refresh tick drops the refresh to 1 ms.
    EXPECT_EQ(view->timer(CRVXView::IDT_SCAN).interval(), 1);
    EXPECT_EQ(view->timer(CRVXView::IDT_REFRESH).interval(), 2);
    EXPECT_EQ(view->timer(CRVXView::IDT_ALERT).interval(), 300);
    view->OnTimer(CRVXView::IDT_REFRESH);
    EXPECT_EQ(view->timer(CRVXView::IDT_REFRESH).interval(), 1);

    // The timers really run: a process started now shows up within a few passes.
    window.show();
    // Added while the timers run, process 14 is the highest identifier and so appears in row 0
    // once a pass has found it.
    table.put(14, {"/opt/newcomer"});
    ASSERT_TRUE(WaitFor([&] { return model->rowCount() == 4; }, 5000));
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("newcomer"));
}

// Rows going one per refresh tick would repaint the whole list at every tick: the list rests
// for a moment after a row has gone, and then shows what is left.
TEST_F(ViewTest, ListShowsRemainingRowsAfterRowsWentWithClearList) {
    view->OnInitialUpdate();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    table.remove(12);
    table.remove(13);
    // Two of the three processes are gone; with Clear List checked their rows are removed until
    // only alpha is left.
    view->clearList()->setChecked(true);
    auto* model = view->processList()->model();
    ASSERT_TRUE(WaitFor([&] { return model->rowCount() == 1; }, 5000));
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("alpha"));
    // Updates on the viewport come back on within 2 s after the rows stopped going.
    EXPECT_TRUE(WaitFor([&] { return view->processList()->viewport()->updatesEnabled(); }, 2000));
    EXPECT_TRUE(view->processList()->updatesEnabled());
}

TEST_F(ViewTest, UnknownTimerArmsNothing) {
    // 42 names no timer of the view, so none is started.
    view->OnTimer(42);
    EXPECT_FALSE(view->timer(CRVXView::IDT_SCAN).isActive());
    EXPECT_FALSE(view->timer(CRVXView::IDT_REFRESH).isActive());
    EXPECT_FALSE(view->timer(CRVXView::IDT_ALERT).isActive());
}

TEST_F(ViewTest, MarqueeScrollsTheAlertThroughTheTitle) {
    window.setWindowTitle(QStringLiteral("untouched"));
    view->AdvanceTitleAlert();  // nothing pending: the title stays
    EXPECT_EQ(window.windowTitle(), QStringLiteral("untouched"));

    view->monitor().m_alertText = "abc";
    std::vector<QString> titles;
    for (int tick = 0; tick < 3; ++tick) {
        view->AdvanceTitleAlert();
        titles.push_back(window.windowTitle());
        // "abc" + tick is pointer arithmetic, giving "abc" and then "bc". By the third tick the
        // title is back to kMainTitle and nothing is pending.
        if (tick < 2) {
            EXPECT_EQ(titles.back(), QString::fromLatin1("abc" + tick));
        }
    }
    EXPECT_EQ(titles.back(), QString::fromLatin1(kMainTitle));
    EXPECT_TRUE(view->monitor().m_alertText.empty());

    // A character of several bytes goes in one tick.
    view->monitor().m_alertText = "\xc3\xa4x";
    // Both leading bytes go in one tick, leaving just "x".
    view->AdvanceTitleAlert();
    EXPECT_EQ(view->monitor().m_alertText, "x");
}

TEST_F(ViewTest, KillProcessWalksTheRealSelection) {
    view->OnInitialUpdate();  // rows: gamma 13, beta 12, alpha 11
    auto* selection = view->processList()->selectionModel();
    auto* model = view->processList()->model();
    // Rows 2 (alpha, 11) and 0 (gamma, 13) are selected. The terminations below come in row order
    // from the top, 13 then 11, not in selection order.
    for (int row : {2, 0}) {
        selection->select(model->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    view->button(1003)->click();
    EXPECT_EQ(table.terminated, (std::vector<ProcessId>{13, 11}));
}

// Deleting the link file before the first update leaves templates and skip phrases empty, but the
// process list is still built.
TEST_F(ViewTest, FirstUpdateWithoutFilesLeavesTheListsEmpty) {
    std::remove(data.file("Infolinks.txt").c_str());
    view->OnInitialUpdate();
    EXPECT_TRUE(view->monitor().m_linkTemplates.empty());
    EXPECT_TRUE(view->monitor().m_skipPhrases.empty());
    EXPECT_TRUE(view->monitor().m_whitelist.empty());
    EXPECT_EQ(view->processList()->model()->rowCount(), 3);
}

TEST_F(ViewTest, InternetInfosUsesTheRowWhereTheSelectionBegan) {
    view->OnInitialUpdate();
    EXPECT_EQ(view->monitor().m_skipPhrases, (std::vector<std::string>{"nothing found"}));
    auto* model = view->processList()->model();
    auto* selection = view->processList()->selectionModel();
    // The current index starts at row 1 (beta). Adding row 2 only extends the selection, and
    // Internet Infos fetches for beta alone.
    selection->setCurrentIndex(model->index(1, 0),
                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(model->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->button(1005)->click();
    EXPECT_EQ(fetcher.asked, (std::vector<std::string>{"http://search.test/?q=beta"}));
    EXPECT_EQ(opener.opened, fetcher.asked);

    opener.opened.clear();
    view->button(1009)->click();
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(opener.opened[0].rfind("https://", 0), 0u);
}

TEST_F(ViewTest, WhitelistIsLoadedAtTheFirstUpdateAndSavedWhenTheViewGoes) {
    view->OnInitialUpdate();
    auto* model = view->processList()->model();
    view->processList()->selectionModel()->select(
        model->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Row 0 is gamma, so its path /opt/gamma goes on the whitelist.
    view->button(1007)->click();
    ASSERT_EQ(view->monitor().m_whitelist.size(), 1u);
    window.takeCentralWidget();
    delete view;

    const std::string saved = ReadWholeFile(data.file("whitelist.txt"));
    // An empty whitelist is written as exactly 12 bytes (next test), so a larger file shows the
    // entry was saved.
    EXPECT_GT(saved.size(), 12u);
    // A second view over the same data folder loads the saved entry back at its first update.
    CRVXView again(ViewServices{&table, &prompter, &quit, &opener, &fetcher, &files, data.path()});
    again.OnInitialUpdate();
    ASSERT_EQ(again.monitor().m_whitelist.size(), 1u);
    EXPECT_EQ(again.monitor().m_whitelist[0].modulePath, "/opt/gamma");
    again.processList()->selectionModel()->select(
        again.processList()->model()->index(0, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Removing with the gamma row selected empties the list, and nothing is reported.
    again.button(1008)->click();
    EXPECT_TRUE(again.monitor().m_whitelist.empty());
    EXPECT_TRUE(prompter.warnings.empty());
}

TEST_F(ViewTest, EmptyWhitelistIsWrittenAtEveryOrdinaryShutdown) {
    view->OnInitialUpdate();
    window.takeCentralWidget();
    delete view;
    EXPECT_EQ(ReadWholeFile(data.file("whitelist.txt")).size(), 12u);
}

TEST_F(ViewTest, ViewWithoutFirstUpdateLeavesTheWhitelistAlone) {
    WriteWholeFile(data.file("whitelist.txt"), "user's list");
    window.takeCentralWidget();
    delete view;
    // Without a first update, deleting the view leaves an existing whitelist file untouched.
    EXPECT_EQ(ReadWholeFile(data.file("whitelist.txt")), "user's list");
    EXPECT_TRUE(prompter.warnings.empty());
}

TEST_F(ViewTest, DamagedWhitelistIsReportedAndTheFirstUpdateStillCompletes) {
    // The length is given explicitly so the embedded zero bytes stay in the string.
    WriteWholeFile(data.file("whitelist.txt"), std::string("\x01\0\0\0garbage", 11));
    view->OnInitialUpdate();
    EXPECT_EQ(prompter.warnings,
              (std::vector<std::string>{"The whitelist has been illegal modified!"}));
    // The damaged file gives one warning and one quit request, yet the list is still built and the
    // alert timer armed.
    EXPECT_EQ(quit.requests, 1);
    EXPECT_EQ(view->processList()->model()->rowCount(), 3);
    EXPECT_TRUE(view->timer(CRVXView::IDT_ALERT).isActive());
}

}  // namespace
