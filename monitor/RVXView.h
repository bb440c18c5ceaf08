#pragma once

#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "monitor/Monitor.h"
#include "monitor/Prompts.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QTableView;
class ProcessListModel;
class UrlOpener;
class PageFetcher;
class FileAccess;
class WhitelistStore;

// What the view is given by start-up: the system's services and the folder of its data files.
struct ViewServices {
    ProcessTable* processTable = nullptr;
    Prompter* prompter = nullptr;
    QuitRequester* quit = nullptr;
    UrlOpener* opener = nullptr;
    PageFetcher* fetcher = nullptr;
    FileAccess* files = nullptr;  // the whitelist's files; none: the whitelist stays in memory
    std::string dataFolder;       // whitelist.txt, whitelist.bup, Infolinks.txt
};

inline constexpr const char* kMainTitle = "Velun RVX V1.01";

// The monitor form: five buttons, two check boxes, the process list and the log list. Owns
// all monitoring state and runs the monitor from three timers.
class CRVXView : public QWidget, private MonitorHost {
    Q_OBJECT
public:
    enum TimerId { IDT_SCAN = 1, IDT_REFRESH = 2, IDT_ALERT = 3 };

    explicit CRVXView(ViewServices services, QWidget* parent = nullptr);
    // Saves the whitelist when the first update has run.
    ~CRVXView() override;

    // Loads the files, fills the list, arms the timers. Called once, before the window shows.
    void OnInitialUpdate();
    bool initialUpdateDone() const { return m_initialUpdateDone; }

    void OnTimer(int id);
    void AdvanceTitleAlert();

    void OnKillProcess();
    void OnInternetInfos();
    void OnAddToWhitelist();
    void OnRemoveFromWhitelist();
    void OnDonate();

    CMonitor& monitor() { return m_monitor; }
    QTableView* processList() const { return m_processListView; }
    QListWidget* logList() const { return m_logList; }
    QCheckBox* checkWhitelist() const { return m_checkWhitelist; }
    QCheckBox* clearList() const { return m_clearList; }
    QPushButton* button(int controlId) const;
    const QTimer& timer(int id) const;

    QSize sizeHint() const override;

private:
    bool whitelistChecked() const override;
    bool clearListChecked() const override;
    bool listShown() const override;
    void insertLogLine(const std::string& line) override;
    void beforeOwnTermination() override;
    void StopTimers();
    void LoadWhitelistStep();
    void SaveWhitelistStep();
    void LoadInfoLinksStep();

    ViewServices m_services;
    CMonitor m_monitor;
    std::unique_ptr<ProcessListModel> m_model;
    std::unique_ptr<WhitelistStore> m_whitelistStore;
    QTableView* m_processListView = nullptr;
    QListWidget* m_logList = nullptr;
    QCheckBox* m_checkWhitelist = nullptr;
    QCheckBox* m_clearList = nullptr;
    QPushButton* m_buttons[5] = {};
    QTimer m_scanTimer;
    QTimer m_refreshTimer;
    QTimer m_alertTimer;
    QTimer m_repaintPause;
    bool m_initialUpdateDone = false;
};
