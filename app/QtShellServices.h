#pragma once

#include "app/ShellServices.h"
#include "monitor/Prompts.h"

// The services as a desktop user meets them: Qt's message boxes and file dialog, a quit
// posted to the event loop.
class QtPrompter final : public Prompter {
public:
    void warning(const std::string& text) override;
};

// main() asks requested() after the loop: on this road the process ends without destroying
// the view, so nothing is saved.
class QtQuitRequester final : public QuitRequester {
public:
    void requestQuit() override;
    bool requested() const { return m_requested; }

private:
    bool m_requested = false;
};

class QtFileDialogs final : public FileDialogs {
public:
    std::optional<std::string> saveFileName(QWidget* parent,
                                            const std::string& proposedName) override;
};

class QtModalRunner final : public ModalRunner {
public:
    int run(QDialog& dialog) override;
};
