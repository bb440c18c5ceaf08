/*
 * Builds the monitor form (five buttons, two check boxes, a table over the monitor's process list
 * and a log list) and drives a CMonitor that it owns from timers. The monitor is given this view
 * as its MonitorHost, so it reads the check boxes and list visibility through it and writes log
 * lines back into it. OnInitialUpdate must run once before any monitoring: it loads the whitelist,
 * sizes the columns, builds the first snapshot, reads the info links and only then arms the
 * timers. Each button handler wraps the table's current selection in a ViewSelection and hands it,
 * with the monitor's state, to a free command function.
 */
#include "monitor/RVXView.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "links/Donate.h"
#include "links/InfoLinks.h"
#include "monitor/ProcessListModel.h"
#include "whitelist/WhitelistCommands.h"
#include "whitelist/WhitelistStore.h"

namespace {

// Each value is stored on its widget as the "controlId" property, and button() looks buttons up by
// these values.
enum ControlId {
    IDC_LOG_LIST = 1000,
    IDC_KILL_PROCESS = 1003,
    IDC_PROCESS_LIST = 1004,
    IDC_INTERNET_INFOS = 1005,
    IDC_CHECK_WHITELIST = 1006,
    IDC_ADD_TO_WHITELIST = 1007,
    IDC_REMOVE_FROM_WHITELIST = 1008,
    IDC_DONATE = 1009,
    IDC_CLEAR_LIST = 1010,
};

// Same order as m_buttons and the constructor's button texts, so index i maps a button to its id
// and back.
constexpr int kButtonIds[5] = {IDC_KILL_PROCESS, IDC_INTERNET_INFOS, IDC_ADD_TO_WHITELIST,
                               IDC_REMOVE_FROM_WHITELIST, IDC_DONATE};

// Every change in the number of rows makes the table lay out and repaint all it shows, about
// 2 ms here; rows can go at every refresh tick while "Clear List" is ticked, so after a row has
// gone the list is repainted at most this often.
constexpr int kRepaintPauseMs = 100;

// Window titles longer than this are cut: no window manager shows more.
constexpr qsizetype kMaxTitleBytes = 1024;

// Drops the first character of a UTF-8 text: its lead byte and the continuation bytes after it.
void DropFirstCharacter(std::string& text) {
    // n starts at 1 so the lead byte always goes; bytes whose top two bits are 10 are continuation
    // bytes. Example: C3 A9 78 ("é" then "x") gives n=2 and leaves just 78.
    std::size_t n = 1;
    while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        ++n;
    }
    text.erase(0, n);
}

// The process list's selection as the commands walk it.
class ViewSelection : public ListSelection {
public:
    // Holds references only, so it lives for one command call while the view and the rows stay in
    // place.
    ViewSelection(const QTableView& view, const ProcessRows& rows) : m_view(view), m_rows(rows) {}

    int selectedCount() const override { return static_cast<int>(selectedRows().size()); }
    // The rows come back sorted, so upper_bound finds the first selected row strictly after
    // `after`; passing -1 starts the walk. Example: selected {2,5,7}, after=5 gives 7, after=7
    // gives -1.
    int nextSelected(int after) const override {
        const std::vector<int> rows = selectedRows();
        auto it = std::upper_bound(rows.begin(), rows.end(), after);
        return it == rows.end() ? -1 : *it;
    }
    // A row outside the list yields 0 instead of reading the rows.
    ProcessId itemData(int row) const override {
        return row >= 0 && row < m_rows.rowCount() ? m_rows.itemData(row) : 0;
    }
    // The current index counts only while its row is also selected; otherwise -1, even if the view
    // still has a current index.
    int selectionMark() const override {
        const QModelIndex current = m_view.selectionModel()->currentIndex();
        if (!current.isValid() || !m_view.selectionModel()->isRowSelected(current.row(), {})) {
            return -1;
        }
        return current.row();
    }
    std::string text(int row, int column) const override {
        return row >= 0 && row < m_rows.rowCount() ? m_rows.text(row, column) : std::string();
    }

private:
    // Qt returns selected rows in the order they were selected, so they are sorted here for
    // nextSelected's binary search; each call queries the selection afresh.
    std::vector<int> selectedRows() const {
        std::vector<int> rows;
        for (const QModelIndex& index : m_view.selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    const QTableView& m_view;
    const ProcessRows& m_rows;
};

}  // namespace

CRVXView::CRVXView(ViewServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_monitor(*m_services.processTable, *this) {
    setObjectName(QStringLiteral("IDD_MONITOR_FORM"));

    const char* buttonTexts[5] = {"Kill Process", "Internet Infos", "Add to Whitelist",
                                  "Remove from Whitelist", "Donate to Velun"};
    for (int i = 0; i < 5; ++i) {
        // Parented to this widget, so Qt deletes them with it; m_buttons needs no cleanup.
        m_buttons[i] = new QPushButton(QString::fromLatin1(buttonTexts[i]), this);
        m_buttons[i]->setProperty("controlId", kButtonIds[i]);
    }
    m_checkWhitelist = new QCheckBox(QStringLiteral("Check Whitelist"), this);
    m_clearList = new QCheckBox(QStringLiteral("Clear List"), this);
    m_checkWhitelist->setProperty("controlId", int(IDC_CHECK_WHITELIST));
    m_clearList->setProperty("controlId", int(IDC_CLEAR_LIST));

    // With no FileAccess there is no store, and the load and save steps do nothing.
    if (m_services.files) {
        m_whitelistStore =
            std::make_unique<WhitelistStore>(*m_services.files, m_services.dataFolder);
    }
    // The model reads the monitor's process list. As a member it is destroyed before QWidget's
    // destructor deletes the child table view.
    m_model = std::make_unique<ProcessListModel>(m_monitor.m_processList);
    m_processListView = new QTableView(this);
    m_processListView->setProperty("controlId", int(IDC_PROCESS_LIST));
    m_processListView->setModel(m_model.get());
    m_processListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_processListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_processListView->setShowGrid(false);
    m_processListView->setWordWrap(false);
    // Rows stay in model order, so a selected row number is the same index ViewSelection reads
    // from the process rows.
    m_processListView->setSortingEnabled(false);
    m_processListView->verticalHeader()->hide();
    // Fixed rows one font height plus 4 pixels tall, so the view need not measure each row.
    m_processListView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_processListView->verticalHeader()->setDefaultSectionSize(
        m_processListView->fontMetrics().height() + 4);
    m_processListView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_processListView->horizontalHeader()->setStretchLastSection(false);

    m_logList = new QListWidget(this);
    m_logList->setProperty("controlId", int(IDC_LOG_LIST));
    m_logList->setSelectionMode(QAbstractItemView::NoSelection);
    m_logList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_logList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // All log lines have the same height, which lets the list skip measuring each item.
    m_logList->setUniformItemSizes(true);

    auto* checks = new QVBoxLayout;
    checks->setSpacing(0);
    checks->addWidget(m_checkWhitelist);
    checks->addWidget(m_clearList);
    auto* top = new QHBoxLayout;
    // Four buttons on the left; the stretch pushes Donate and the check boxes to the right edge.
    for (int i = 0; i < 4; ++i) {
        top->addWidget(m_buttons[i]);
    }
    top->addStretch(1);
    top->addWidget(m_buttons[4]);
    top->addLayout(checks);
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(10, 10, 10, 10);
    form->addLayout(top);
    // Extra height is split 4:1 between the process list and the log.
    form->addWidget(m_processListView, 4);
    form->addWidget(m_logList, 1);

    connect(m_buttons[0], &QPushButton::clicked, this, &CRVXView::OnKillProcess);
    connect(m_buttons[1], &QPushButton::clicked, this, &CRVXView::OnInternetInfos);
    connect(m_buttons[2], &QPushButton::clicked, this, &CRVXView::OnAddToWhitelist);
    connect(m_buttons[3], &QPushButton::clicked, this, &CRVXView::OnRemoveFromWhitelist);
    connect(m_buttons[4], &QPushButton::clicked, this, &CRVXView::OnDonate);

    // Scan and refresh are single-shot and re-armed by OnTimer after their work, so ticks never
    // overlap and a slow step delays the next one. The alert timer stays repeating.
    for (QTimer* timer : {&m_scanTimer, &m_refreshTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_scanTimer, &QTimer::timeout, this, [this] { OnTimer(IDT_SCAN); });
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { OnTimer(IDT_REFRESH); });
    connect(&m_alertTimer, &QTimer::timeout, this, [this] { OnTimer(IDT_ALERT); });

    m_repaintPause.setSingleShot(true);
    // The first removal stops updates and starts the pause; removals during the pause do not
    // restart it. Example: rows going at 0, 20 and 40 ms give one repaint, at 100 ms, when updates
    // come back on.
    connect(m_model.get(), &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!m_repaintPause.isActive()) {
            m_processListView->setUpdatesEnabled(false);
            m_repaintPause.start(kRepaintPauseMs);
        }
    });
    connect(&m_repaintPause, &QTimer::timeout, this,
            [this] { m_processListView->setUpdatesEnabled(true); });
}

// Timers stop first so that no tick runs while the view is torn down. Only a view whose first
// update loaded the whitelist saves it, so a whitelist that was never loaded is never written.
CRVXView::~CRVXView() {
    StopTimers();
    if (m_initialUpdateDone) {
        SaveWhitelistStep();
    }
    // The table view goes with the widget tree; detach it from the model first.
    m_processListView->setModel(nullptr);
}

// Default size of the form before any layout.
QSize CRVXView::sizeHint() const {
    return {852, 560};
}

// Gives nullptr for ids that are not buttons, such as the check boxes or the lists.
QPushButton* CRVXView::button(int controlId) const {
    for (int i = 0; i < 5; ++i) {
        if (kButtonIds[i] == controlId) {
            return m_buttons[i];
        }
    }
    return nullptr;
}

// Any id other than scan or refresh gives the alert timer.
const QTimer& CRVXView::timer(int id) const {
    return id == IDT_SCAN ? m_scanTimer : id == IDT_REFRESH ? m_refreshTimer : m_alertTimer;
}

// A repeat call returns at once. Scan is armed at 1 ms and refresh at 2 ms, so the first scan tick
// comes before the first refresh. Alerts run every 300 ms, and the flag is set only once every
// step has run.
void CRVXView::OnInitialUpdate() {
    if (m_initialUpdateDone) {
        return;
    }
    LoadWhitelistStep();
    for (int column = 0; column < kColumnCount; ++column) {
        m_processListView->setColumnWidth(column, ProcessListModel::columnWidth(column));
    }
    m_monitor.BuildFullSnapshot();
    LoadInfoLinksStep();
    m_scanTimer.start(1);
    m_refreshTimer.start(2);
    m_alertTimer.start(300);
    m_initialUpdateDone = true;
}

// Also stops the repaint pause, so its timeout cannot fire during teardown.
void CRVXView::StopTimers() {
    m_scanTimer.stop();
    m_refreshTimer.stop();
    m_alertTimer.stop();
    m_repaintPause.stop();
}

// One scan step or one refresh per tick, each re-armed at 1 ms once it is done; ids it does not
// know are ignored.
void CRVXView::OnTimer(int id) {
    switch (id) {
        case IDT_SCAN:
            m_monitor.DetectNewProcesses();
            m_scanTimer.start(1);
            break;
        case IDT_REFRESH:
            m_monitor.RefreshProcessList();
            m_refreshTimer.start(1);
            break;
        case IDT_ALERT:
            AdvanceTitleAlert();
            break;
        default:
            break;
    }
}

// Scrolls the alert through the title: each 300 ms tick shows what is left, drops one character
// and flashes the window. Example: "AB" shows "AB", then "B", and at that second tick the text
// becomes empty and the main title returns.
void CRVXView::AdvanceTitleAlert() {
    std::string& text = m_monitor.m_alertText;
    if (text.empty()) {
        return;
    }
    // window() is the top-level window, whose title and flashing the user sees.
    QWidget* mainWindow = window();
    mainWindow->setWindowTitle(
        QString::fromLocal8Bit(text.data(), std::min<qsizetype>(text.size(), kMaxTitleBytes)));
    DropFirstCharacter(text);
    QApplication::alert(mainWindow, 300);
    if (text.empty()) {
        mainWindow->setWindowTitle(QString::fromLatin1(kMainTitle));
    }
}

// A fresh selection is built for each click, so it reflects the table as it is at that moment.
void CRVXView::OnKillProcess() {
    m_monitor.OnKillProcess(ViewSelection(*m_processListView, m_monitor.m_processList));
}

// Does nothing unless both a fetcher and an opener are set; prompter is dereferenced and must be
// set.
void CRVXView::OnInternetInfos() {
    if (!m_services.fetcher || !m_services.opener) {
        return;
    }
    ::OnInternetInfos(ViewSelection(*m_processListView, m_monitor.m_processList),
                      m_monitor.m_skipPhrases, m_monitor.m_linkTemplates, *m_services.fetcher,
                      *m_services.opener, *m_services.prompter);
}

void CRVXView::OnAddToWhitelist() {
    ::OnAddToWhitelist(ViewSelection(*m_processListView, m_monitor.m_processList),
                       m_monitor.m_knownProcesses, m_monitor.m_whitelist, *m_services.prompter);
}

void CRVXView::OnRemoveFromWhitelist() {
    ::OnRemoveFromWhitelist(ViewSelection(*m_processListView, m_monitor.m_processList),
                            m_monitor.m_knownProcesses, m_monitor.m_whitelist);
}

void CRVXView::OnDonate() {
    if (m_services.opener) {
        ::OnDonate(*m_services.opener);
    }
}

// The whitelist file is read here, in the first update, before the columns and the first
// snapshot.
void CRVXView::LoadWhitelistStep() {
    // Both prompter and quit are dereferenced here, so they must be set whenever a store exists.
    if (m_whitelistStore) {
        m_whitelistStore->load(m_monitor.m_whitelist, *m_services.prompter, *m_services.quit);
    }
}

// Saved once, when the view goes, and only by a view whose first update loaded it.
void CRVXView::SaveWhitelistStep() {
    if (m_whitelistStore) {
        m_whitelistStore->save(m_monitor.m_whitelist, *m_services.prompter);
    }
}

// Infolinks.txt is read after the first snapshot and before the timers are armed.
void CRVXView::LoadInfoLinksStep() {
    // Runs whether or not a FileAccess was given; the file is read from dataFolder.
    LoadInfoLinks(m_services.dataFolder, m_monitor.m_skipPhrases, m_monitor.m_linkTemplates);
}

bool CRVXView::whitelistChecked() const {
    return m_checkWhitelist->isChecked();
}

bool CRVXView::clearListChecked() const {
    return m_clearList->isChecked();
}

// Shown only while this widget is visible and its top-level window is not minimized.
bool CRVXView::listShown() const {
    const QWidget* mainWindow = window();
    return isVisible() && !mainWindow->isMinimized();
}

void CRVXView::insertLogLine(const std::string& line) {
    // Row 0, so the newest line is at the top of the log.
    m_logList->insertItem(0, QString::fromLocal8Bit(line));
}

// Called by the monitor through MonitorHost. Unlike the destructor, it saves without checking
// m_initialUpdateDone.
void CRVXView::beforeOwnTermination() {
    SaveWhitelistStep();
}
