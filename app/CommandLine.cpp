/*
 * Reads the arguments in one pass. A switch sets the shell command or a flag, and a later switch
 * overwrites an earlier command. Every other argument is a positional parameter, counted only
 * among parameters.
 */
#include "app/CommandLine.h"

#include <array>

namespace {

// Lowers ASCII letters only; other bytes, such as UTF-8 sequences, stay as they are.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The only names after which "/" counts as a switch.
constexpr std::array<const char*, 9> kSwitches = {
    "pt",       "p",         "dde",        "automation",  "embedding",
    "register", "regserver", "unregister", "unregserver",
};

bool IsKnownSwitch(const std::string& name) {
    for (const char* known : kSwitches) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

}  // namespace

CommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments) {
    using Shell = CommandLineInfo::ShellCommand;
    CommandLineInfo info;
    bool printTo = false;
    int parameters = 0;
    for (const std::string& argument : arguments) {
        bool isSwitch = false;
        std::string name;
        // A lone "-" or "/" is shorter than two characters and so counts as a parameter.
        if (argument.size() > 1 && (argument[0] == '-' || argument[0] == '/')) {
            name = Lower(argument.substr(1));
            // "-x" is always a switch and, being unknown, is dropped; "/home/a" gives "home/a",
            // which is unknown, so it stays a parameter.
            isSwitch = argument[0] == '-' || IsKnownSwitch(name);
        }
        if (isSwitch) {
            if (name == "pt") {
                info.shellCommand = Shell::FilePrintTo;
                printTo = true;
            } else if (name == "p") {
                info.shellCommand = Shell::FilePrint;
            } else if (name == "dde") {
                info.shellCommand = Shell::FileDDE;
            } else if (name == "embedding") {
                info.runEmbedded = true;
                info.shellCommand = Shell::FileNothing;
            } else if (name == "automation") {
                info.runAutomated = true;
                info.shellCommand = Shell::FileNothing;
            } else if (name == "register" || name == "regserver") {
                info.shellCommand = Shell::AppRegister;
            } else if (name == "unregister" || name == "unregserver") {
                info.shellCommand = Shell::AppUnregister;
            }
            continue;
        }
        // Parameters: the file, then for /pt the printer, its driver and its port.
        switch (parameters++) {
            case 0:
                info.fileName = argument;
                // Only a plain start turns into FileOpen, so "/p FILE" keeps FilePrint; "FILE /p",
                // though, ends as FilePrint because the switch comes later.
                if (info.shellCommand == Shell::FileNew) {
                    info.shellCommand = Shell::FileOpen;
                }
                break;
            case 1:
                // printTo is set only by a /pt that came before this parameter, so "FILE PRN /pt"
                // stores no printer.
                if (printTo) {
                    info.printerName = argument;
                }
                break;
            case 2:
                if (printTo) {
                    info.driverName = argument;
                }
                break;
            case 3:
                if (printTo) {
                    info.portName = argument;
                }
                break;
            // A fifth parameter and any after it are ignored.
            default:
                break;
        }
    }
    return info;
}
