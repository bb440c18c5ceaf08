#pragma once

#include <string>

// The program's own message boxes: a warning with the caption "RVX" and an OK button.
// Replaced in tests so that nothing modal waits for a click.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void warning(const std::string& text) = 0;
};

// Ends the application as soon as its event loop runs, without closing the window.
class QuitRequester {
public:
    virtual ~QuitRequester() = default;
    virtual void requestQuit() = 0;
};
