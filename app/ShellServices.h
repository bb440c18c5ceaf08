#pragma once

#include <optional>
#include <string>

class QDialog;
class QWidget;

// Asks the user for the name to save a document under. Tests answer without a dialog.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Nothing when the user cancels.
    virtual std::optional<std::string> saveFileName(QWidget* parent,
                                                    const std::string& proposedName) = 0;
};

// Runs a dialog modally (the About box). Tests look at the dialog instead of waiting.
class ModalRunner {
public:
    virtual ~ModalRunner() = default;
    virtual int run(QDialog& dialog) = 0;
};
