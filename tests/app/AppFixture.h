#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/RVXApp.h"
#include "app/ShellServices.h"
#include "frame/Profile.h"
#include "monitor/Prompts.h"
#include "platform/LinuxFileAccess.h"
#include "platform/LinuxProcessTable.h"
#include "tests/support/Recorders.h"
#include "tests/support/TempDir.h"

// Answers the save dialog with `answer`; nothing means the user cancelled.
class ScriptedFileDialogs : public FileDialogs {
public:
    std::optional<std::string> saveFileName(QWidget*, const std::string& proposedName) override {
        ++asked;
        proposed = proposedName;
        return answer;
    }
    std::optional<std::string> answer;
    int asked = 0;
    std::string proposed;
};

// Hands each modal dialog to the test, which answers for the user.
class ScriptedModal : public ModalRunner {
public:
    int run(QDialog& dialog) override {
        ++runs;
        return onRun ? onRun(dialog) : QDialog::Rejected;
    }
    std::function<int(QDialog&)> onRun;
    int runs = 0;
};

// Every CRVXView still alive, hidden or not.
inline int LiveViews() {
    int count = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (qobject_cast<CRVXView*>(widget)) {
            ++count;
        }
    }
    return count;
}

// Lets deleteLater() and queued work run.
inline void SettleEvents() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// An application object over a temporary data folder and profile.
class AppTest : public ::testing::Test {
protected:
    CRVXApp& MakeApp() {
        AppServices services;
        services.view.processTable = &m_table;
        services.view.prompter = &m_prompter;
        services.view.quit = &m_quit;
        services.view.files = &m_files;
        services.fileDialogs = &m_dialogs;
        services.modal = &m_modal;
        services.view.dataFolder = m_data.path();
        m_app = std::make_unique<CRVXApp>(std::move(services));
        return *m_app;
    }

    void TearDown() override {
        m_app.reset();
        SettleEvents();
    }

    IsolatedEnvironment m_env;
    TempDir m_data;
    LinuxProcessTable m_table;
    RecordingPrompter m_prompter;
    RecordingQuit m_quit;
    LinuxFileAccess m_files;
    ScriptedFileDialogs m_dialogs;
    ScriptedModal m_modal;
    std::unique_ptr<CRVXApp> m_app;
};
