#pragma once

#include <functional>
#include <string>
#include <vector>

#include "monitor/Prompts.h"

// Stands in for the message box: keeps every text, and lets a test act while it "is open".
class RecordingPrompter : public Prompter {
public:
    void warning(const std::string& text) override {
        warnings.push_back(text);
        if (onWarning) {
            onWarning();
        }
    }
    std::vector<std::string> warnings;
    std::function<void()> onWarning;
};

// Stands in for the quit request.
class RecordingQuit : public QuitRequester {
public:
    void requestQuit() override { ++requests; }
    int requests = 0;
};
