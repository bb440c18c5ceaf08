/*
 * Serves canned HTTP replies to tests over loopback. The constructor binds an ephemeral port and
 * starts a thread in serve(), which accepts one connection at a time and passes it to handle().
 * handle() reads and records the request head, looks up the reply by path and sends it; the test
 * thread shares m_routes and m_requests with it under m_mutex. Every wait goes through
 * waitReadable, which also watches the eventfd, so the destructor's write to it ends any wait and
 * lets join return.
 */
#include "tests/links/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace {

// Loops because send may take only part of the bytes, and retries after EINTR. MSG_NOSIGNAL makes
// a vanished peer return an error instead of raising SIGPIPE in the test process.
void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // the client went away; that is its right
        }
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

// Content-Length counts the body's bytes as sent, so for a gzip body it is the compressed length.
// The head carries no blank line; handle adds it.
HttpReply Page(const std::string& body, const std::string& headers) {
    HttpReply reply;
    reply.head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n" + headers +
                 "Content-Length: " + std::to_string(body.size()) + "\r\n";
    reply.body = body;
    return reply;
}

// Content-Length covers first + rest, but only `first` is sent at once, so a client reading to the
// declared end has to wait for `later`.
HttpReply SplitPage(const std::string& first, const std::string& rest) {
    HttpReply reply = Page(first + rest);
    reply.body = first;
    reply.later = rest;
    return reply;
}

// A 302 with the five-byte body "moved"; `location` is sent as given, relative or absolute.
HttpReply Redirect(const std::string& location) {
    HttpReply reply;
    const std::string body = "moved";
    reply.head = "HTTP/1.1 302 Found\r\nLocation: " + location +
                 "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    reply.body = body;
    return reply;
}

HttpReply Silent() {
    HttpReply reply;
    reply.silent = true;
    return reply;
}

// Port 0 asks the system for a free port, which getsockname then reads back. Any failing step
// throws before the thread exists.
LocalHttpServer::LocalHttpServer() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_wake = eventfd(0, EFD_CLOEXEC);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || m_wake < 0 ||
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 8) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot start the local HTTP server");
    }
    m_port = ntohs(address.sin_port);
    // The thread starts last, after m_port and both descriptors are ready.
    m_thread = std::thread([this] { serve(); });
}

// Writing to the eventfd makes it readable, which waitReadable treats as stop. The descriptors are
// closed only after join, so the thread never polls a closed descriptor.
LocalHttpServer::~LocalHttpServer() {
    const std::uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof one);
    m_thread.join();
    close(m_listener);
    close(m_wake);
}

std::string LocalHttpServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + target;
}

// Replaces any earlier reply for the path. The lock is needed because the serving thread reads the
// map while handling a connection.
void LocalHttpServer::route(const std::string& path, HttpReply reply) {
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(reply);
}

// Returns a copy taken under the lock, so the caller can iterate it while the server keeps
// recording.
std::vector<std::string> LocalHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Each line is the text up to the first CRLF, for example "GET /x HTTP/1.1".
std::vector<std::string> LocalHttpServer::requestLines() const {
    std::vector<std::string> lines;
    for (const std::string& request : requests()) {
        lines.push_back(request.substr(0, request.find("\r\n")));
    }
    return lines;
}

// True when `fd` has data or was closed; false on timeout or when the server is stopping.
bool LocalHttpServer::waitReadable(int fd, int timeoutMs) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
    while (true) {
        const int n = poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The eventfd is never read back, so once written it stays readable, and every later wait
        // returns false. A poll error or timeout also gives false.
        return n > 0 && (fds[1].revents & POLLIN) == 0 && fds[0].revents != 0;
    }
}

void LocalHttpServer::serve() {
    // Waits without a time limit, so the loop ends only when the server stops or poll fails.
    while (waitReadable(m_listener, -1)) {
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            // Connections are served one after another, so a silent route holds off later
            // connections until its client gives up.
            handle(connection);
            close(connection);
        }
    }
}

void LocalHttpServer::handle(int connection) {
    std::string request;
    std::size_t end;
    // Reads until the blank line that ends the head. Body bytes a client sends after it are not
    // used.
    while ((end = request.find("\r\n\r\n")) == std::string::npos) {
        char buffer[4096];
        // Ten seconds without data drops the connection, and such a request is never recorded.
        if (!waitReadable(connection, 10000)) {
            return;
        }
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return;
        }
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // `end` points at the first CR of "\r\n\r\n", so end + 2 keeps the last header's CRLF: "GET /a
    // HTTP/1.1\r\nHost: h\r\n".
    request.resize(end + 2);  // the last header keeps its CRLF
    const std::size_t targetStart = request.find(' ') + 1;
    const std::size_t targetEnd = request.find_first_of("? ", targetStart);
    // The path runs from after the first space to the first '?' or space: "GET /q?n=a HTTP/1.1"
    // gives "/q".
    const std::string path = request.substr(targetStart, targetEnd - targetStart);

    HttpReply reply;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        auto it = m_routes.find(path);
        // The reply is copied so it can be sent after the lock is released.
        reply = it != m_routes.end() ? it->second : Page("<html>an ordinary page</html>");
    }
    if (reply.silent) {
        // Until the client gives up or the test ends.
        char buffer[256];
        // Nothing is sent. The loop only drains input until the client closes or the server stops.
        while (waitReadable(connection, -1) && recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        return;
    }
    const int noDelay = 1;
    // TCP_NODELAY makes the first part leave at once instead of being held back to join the bytes
    // that follow.
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    SendAll(connection, reply.head + "\r\n" + reply.body);
    // waitReadable returns true when the client sends data or closes. `later` therefore goes out
    // only if, for 1.5 s, the client does neither.
    if (!reply.later.empty() && !waitReadable(connection, 1500)) {
        SendAll(connection, reply.later);
    }
    // Closing the write side tells the client the reply is complete. Draining afterwards, for up
    // to 2 s, keeps the close from coming while the client still has unread input.
    shutdown(connection, SHUT_WR);
    char buffer[256];
    while (waitReadable(connection, 2000) && recv(connection, buffer, sizeof buffer, 0) > 0) {
    }
}
