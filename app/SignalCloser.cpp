/*
 * Turns termination signals into calls on the event loop. The handler writes the signal number as
 * one byte into a nonblocking pipe. A QSocketNotifier watches the read end, and Drain passes each
 * byte to the callback. The pipe is global, so only the first live instance installs anything.
 */
#include "app/SignalCloser.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace {

// A signal handler can reach nothing but a file descriptor: the one global this needs.
int s_signalPipe[2] = {-1, -1};

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int signal) {
    // errno is restored because write may change it under the code the signal interrupted.
    int saved = errno;
    // The numbers of SIGTERM, SIGINT and SIGHUP fit in one byte.
    auto byte = static_cast<unsigned char>(signal);
    // The write end is nonblocking, so when the pipe is full the byte is dropped instead of
    // blocking the handler.
    [[maybe_unused]] ssize_t ignored = write(s_signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

SignalCloser::SignalCloser(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    // A pipe that is already open belongs to another instance; this one then stays uninstalled,
    // and installed() returns false.
    if (s_signalPipe[0] >= 0 || pipe2(s_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalCloser::Drain);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts system calls the signal interrupts instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) {
        sigaction(signal, &action, nullptr);
    }
}

SignalCloser::~SignalCloser() {
    if (!m_notifier) {
        return;
    }
    // The default actions come back before the pipe closes, so the handler never writes to a
    // closed descriptor.
    for (int signal : kSignals) {
        ::signal(signal, SIG_DFL);
    }
    delete m_notifier;
    close(s_signalPipe[0]);
    close(s_signalPipe[1]);
    s_signalPipe[0] = s_signalPipe[1] = -1;
}

void SignalCloser::Drain() {
    unsigned char bytes[16];
    ssize_t count;
    // Reads until the nonblocking pipe is empty, so several signals are handled in one wake-up.
    while ((count = read(s_signalPipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            m_onSignal(bytes[i]);
        }
    }
}
