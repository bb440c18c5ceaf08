/*
 * Puts the application's object on the session bus and makes the document at most once for the
 * client that calls it. RegisterAll publishes the object before taking the well-known name, so a
 * client that finds the name already finds the object. CreateDocument delegates to the callback
 * passed in.
 */
#include "app/AutomationServer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

AutomationServer::AutomationServer(std::function<bool()> createDocument, QObject* parent)
    : QObject(parent), m_createDocument(std::move(createDocument)) {}

bool AutomationServer::BusReachable() {
    return QDBusConnection::sessionBus().isConnected();
}

AutomationServer::Result AutomationServer::RegisterAll() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return Result::NoBus;
    }
    // Only slots marked Q_SCRIPTABLE, here CreateDocument, are visible on the bus.
    if (!bus.registerObject(QString::fromLatin1(kAutomationPath), this,
                            QDBusConnection::ExportScriptableSlots)) {
        return Result::NameTaken;
    }
    if (!bus.registerService(QString::fromLatin1(kAutomationService))) {
        // Withdraws the object when the name is taken, so a failed registration leaves nothing
        // behind; both failures report NameTaken.
        bus.unregisterObject(QString::fromLatin1(kAutomationPath));
        return Result::NameTaken;
    }
    return Result::Ok;
}

bool AutomationServer::CreateDocument() {
    // A failing callback leaves m_created false, so a later call may try again; after success,
    // every further call returns false without calling it.
    if (m_created || !m_createDocument()) {
        return false;
    }
    m_created = true;
    // One client per instance: the next request starts a new one.
    QDBusConnection::sessionBus().unregisterService(QString::fromLatin1(kAutomationService));
    return true;
}
