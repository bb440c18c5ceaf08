#pragma once

#include <string>
#include <vector>

// The shell's command line as the application framework reads it. A switch starts with "-"
// or "/"; since "/" also starts every absolute path on Linux, "/" marks a switch only when a
// known switch name follows. Switch names ignore letter case. Unknown switches are ignored.
//
//   (nothing)                    a new document
//   FILE                         open FILE as the document
//   /p FILE, /pt FILE PRINTER... open FILE and end: there is nothing to print
//   /dde                         a new document (there is no DDE here)
//   /Register, /Regserver        end: installing registers the program (desktop file, D-Bus)
//   /Unregister, /Unregserver    end, likewise
//   /Embedding, /Automation      no window; wait on the session bus for a client
struct CommandLineInfo {
    enum class ShellCommand {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        FileNothing,
    };
    ShellCommand shellCommand = ShellCommand::FileNew;
    bool runEmbedded = false;
    bool runAutomated = false;
    std::string fileName;
    std::string printerName;
    std::string driverName;
    std::string portName;

    bool operator==(const CommandLineInfo&) const = default;
};

// `arguments` without the program's own name.
CommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments);
