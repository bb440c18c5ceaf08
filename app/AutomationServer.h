#pragma once

#include <QObject>
#include <functional>

// The program's object on the session bus, offered when it is started with /Embedding or
// /Automation. Each instance serves one client: once the document exists, the well-known name
// is given up, so the next client's request starts another instance (through the D-Bus
// service file that is installed with the program).
inline constexpr const char* kAutomationService = "org.velun.RVX";
inline constexpr const char* kAutomationPath = "/org/velun/RVX";
inline constexpr const char* kAutomationInterface = "org.velun.RVX.Application";

class AutomationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velun.RVX.Application")
public:
    enum class Result { Ok, NoBus, NameTaken };

    // `createDocument` makes the document, frame and view as an ordinary start would.
    explicit AutomationServer(std::function<bool()> createDocument, QObject* parent = nullptr);

    // Connects to the session bus; false when there is none to reach.
    static bool BusReachable();
    // Offers the object and takes the well-known name.
    Result RegisterAll();

public Q_SLOTS:
    // True when this call made the document; false once one exists or when it failed.
    Q_SCRIPTABLE bool CreateDocument();

private:
    std::function<bool()> m_createDocument;
    bool m_created = false;
};
