#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the server sends for one path.
struct HttpReply {
    std::string head;  // status line and header lines, each ended by CRLF, without the blank line
    std::string body;
    // Sent only if the client still listens a while after the body: a client that stops after
    // the first block never sees it.
    std::string later;
    bool silent = false;  // read the request, then never answer
};

// 200 with the body and a Content-Length; `headers` are further header lines, CRLF-ended.
HttpReply Page(const std::string& body, const std::string& headers = {});
// The first part now, the rest only to a client that keeps reading.
HttpReply SplitPage(const std::string& first, const std::string& rest);
HttpReply Redirect(const std::string& location);
HttpReply Silent();

// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port, serving one connection at a
// time from its own thread. Paths without a route get a plain page.
class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" + target
    std::string url(const std::string& target) const;
    // Routes match the request target up to its '?'.
    void route(const std::string& path, HttpReply reply);
    // The request heads received, in order, each line CRLF-ended, without the blank line.
    std::vector<std::string> requests() const;
    // Their first lines ("GET /x HTTP/1.1").
    std::vector<std::string> requestLines() const;

private:
    void serve();
    void handle(int connection);
    bool waitReadable(int fd, int timeoutMs) const;

    int m_listener = -1;
    int m_wake = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, HttpReply> m_routes;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};
