#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (logout, Ctrl+C) into an ordinary close on the event loop:
// the handler only writes the signal to a pipe that the loop watches, so the main window can
// close the usual way and the whitelist is saved.
class SignalCloser : public QObject {
    Q_OBJECT
public:
    explicit SignalCloser(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~SignalCloser() override;

    bool installed() const { return m_notifier != nullptr; }

private:
    void Drain();

    std::function<void(int)> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};
