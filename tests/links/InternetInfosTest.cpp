// "Internet Infos" against a real HTTP server on 127.0.0.1, through the real libcurl client.
#include <gtest/gtest.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "links/InfoLinks.h"
#include "platform/CurlPageFetcher.h"
#include "tests/links/LocalHttpServer.h"
#include "tests/links/Recorders.h"
#include "tests/support/TempDir.h"

namespace {

using Strings = std::vector<std::string>;

// Returns `text` as a gzip stream made in one deflate call, or an empty string if zlib cannot be
// set up.
std::string Gzip(const std::string& text) {
    z_stream stream{};
    // 16 + 15 window bits: a gzip wrapper, as servers send with Content-Encoding: gzip.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return {};
    }
    // deflateBound plus 32 bytes of margin makes the buffer large enough for the single Z_FINISH
    // call below to finish the stream.
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // total_out is the number of bytes deflate wrote, so the string is cut to the stream's real
    // length.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A port on which nothing listens: bound, so no one else takes it, but never listening.
class ClosedPort {
public:
    // Binding to port 0 (sin_port left zero) lets the system pick a free loopback port, which
    // getsockname reads back. Since listen is never called, connections to it are refused.
    ClosedPort() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    // The port stays taken until the object is destroyed, so it cannot be reused by something else
    // while a test case uses it.
    ~ClosedPort() { close(m_fd); }
    std::string url(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + target;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Each test gets its own server, a curl client wrapped by a recorder, and recording opener and
// prompter, so fetches, results, opens and warnings can all be checked after OnInternetInfos
// returns.
class InternetInfos : public ::testing::Test {
protected:
    InternetInfos() {
        // The machine's proxy settings must not take the loopback requests elsewhere.
        setenv("no_proxy", "*", 1);
        setenv("NO_PROXY", "*", 1);
    }

    // By default the list has one row "notepad.exe" that is both selected and marked.
    void run(const Strings& phrases, const Strings& templates,
             const FixedSelection& list = FixedSelection({"notepad.exe"}, {0}, 0)) {
        OnInternetInfos(list, phrases, templates, fetcher, opener, prompter);
    }

    // Declared first, so it is constructed before the server and client and destroyed after them.
    IsolatedEnvironment environment;
    LocalHttpServer server;
    // Only the stall bound may end a silent server's transfer here; without it the test
    // runs into its ctest timeout.
    CurlPageFetcher curl{CurlFetchLimits{.connectTimeout = std::chrono::seconds(10),
                                         .stallTimeout = std::chrono::seconds(1),
                                         .totalTimeout = std::chrono::seconds(3600),
                                         .maxRedirects = 10}};
    // Every fetch passes through here, so tests can read both the addresses asked for and the
    // FetchResult the real client gave.
    RecordingFetcher fetcher{curl};
    RecordingOpener opener;
    RecordingPrompter prompter;
};

// One case: the reply served on /page, the skip phrases, and whether that address must end up
// opened.
struct PageCase {
    const char* what;
    HttpReply reply;
    Strings phrases;
    bool opened;
};

// A page is opened only when none of the phrases occurs in what was fetched, compared without
// regard to case. Text after a zero byte or beyond the first block is not searched, a gzip body is
// decoded before the search, and the HTTP status plays no part.
TEST_F(InternetInfos, PageIsJudgedByItsFirstBlock) {
    // 64 KiB of filler puts the phrase past the first block. SplitPage sends the phrase only to a
    // client that keeps the connection open, so a client that stops early never sees it.
    const std::string big(64 * 1024, 'x');
    const PageCase cases[] = {
        {"page without a phrase", Page("<p>Notepad is a text editor</p>"), {"no results"}, true},
        {"phrase in other case in the page",
         Page("<p>NO RESULTS for notepad</p>"),
         {"no results"},
         false},
        {"second phrase found", Page("nothing matched"), {"no results", "nothing"}, false},
        {"no phrases: every page with data", Page("no results"), {}, true},
        {"phrase after a zero byte does not count",
         Page(std::string("ok\0no results", 13)),
         {"no results"},
         true},
        {"phrase beyond the first block",
         SplitPage("<p>" + big, "no results</p>"),
         {"no results"},
         true},
        {"gzip body is decoded first",
         Page(Gzip("<p>No Results</p>"), "Content-Encoding: gzip\r\n"),
         {"no results"},
         false},
        {"gzip body without the phrase",
         Page(Gzip("<p>fine</p>"), "Content-Encoding: gzip\r\n"),
         {"no results"},
         true},
        {"error status pages are judged like others",
         [] {
             HttpReply reply = Page("Not Found");
             // "HTTP/1.1 " is 9 characters, so the 6 characters "200 OK" are replaced and the
             // status line becomes "HTTP/1.1 404 Not Found".
             reply.head.replace(9, 6, "404 Not Found");
             return reply;
         }(),
         {"no results"},
         true},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // route overwrites the previous case's reply on the same path. The opened list is cleared
        // per case but the warnings are not, so each empty-warnings check also covers the earlier
        // cases.
        server.route("/page", c.reply);
        opener.opened.clear();
        run(c.phrases, {server.url("/page")});
        EXPECT_TRUE(prompter.warnings.empty());
        EXPECT_EQ(opener.opened, c.opened ? Strings{server.url("/page")} : Strings{});
    }
}

// The phrase from the file is upper-case in places and the page uses mixed case; they still match,
// so only /b is opened.
TEST_F(InternetInfos, SkipPhraseFromFileMatchesInAnyCase) {
    TempDir dir;
    WriteWholeFile(dir.file("Infolinks.txt"),
                   "Nothing FOUND|gone\n" + server.url("/a") + "\n" + server.url("/b") + "\n");
    server.route("/a", Page("<h1>nOtHiNg found</h1>"));
    server.route("/b", Page("<h1>Here it is</h1>"));
    Strings phrases;
    Strings templates;
    // The same loaded lists go to the command, so this also checks that LoadInfoLinks and the page
    // matching agree on case.
    ASSERT_TRUE(LoadInfoLinks(dir.path(), phrases, templates));
    run(phrases, templates);
    EXPECT_EQ(opener.opened, Strings{server.url("/b")});
}

TEST_F(InternetInfos, EmptyBodyIsNotOpenedAndTheCommandGoesOn) {
    server.route("/empty", Page(""));
    run({"x"}, {server.url("/empty"), server.url("/next")});
    // Two requests show that the second template was still fetched after the empty page.
    EXPECT_EQ(server.requestLines().size(), 2u);
    EXPECT_EQ(opener.opened, Strings{server.url("/next")});
    EXPECT_TRUE(prompter.warnings.empty());
}

TEST_F(InternetInfos, RequestAsksTheOriginAsRvx) {
    run({}, {server.url("/")});
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string request = server.requests()[0];
    EXPECT_NE(request.find("\r\nUser-Agent: RVX\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << request;
    // Only the presence of Accept-Encoding is checked; its value is not.
    EXPECT_NE(request.find("\r\nAccept-Encoding: "), std::string::npos) << request;
}

// Each failure reports the client's reason with the address and ends the command there.
TEST_F(InternetInfos, FailureEndsTheCommandWithTheClientsReason) {
    // Each address fails in a different way: a refused connection, a reply that never comes (ended
    // by the one-second stall bound), and a redirect loop (ended by the ten-redirect limit).
    ClosedPort closedPort;
    server.route("/silent", Silent());
    server.route("/loop", Redirect("/loop"));
    const struct {
        const char* what;
        std::string address;
    } cases[] = {
        {"refused connection", closedPort.url("/page")},
        {"server that never answers", server.url("/silent")},
        {"endless redirects", server.url("/loop")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fetcher.results.clear();
        prompter.warnings.clear();
        // Requests are counted first, so the "/never" check below looks only at this case's
        // requests.
        const std::size_t before = server.requestLines().size();
        // A second template after the failing one shows that the command stops: /never must be
        // neither requested nor opened.
        run({}, {c.address, server.url("/never")});

        // Exactly one fetch, the failing one, is expected per run.
        ASSERT_EQ(fetcher.results.size(), 1u);
        const std::string reason = fetcher.results[0].error;
        EXPECT_FALSE(fetcher.results[0].ok);
        EXPECT_FALSE(reason.empty());
        ASSERT_EQ(prompter.warnings.size(), 1u);
        // The single warning must quote both the address and the client's own error text.
        EXPECT_NE(prompter.warnings[0].find(c.address), std::string::npos);
        EXPECT_NE(prompter.warnings[0].find(reason), std::string::npos);
        EXPECT_TRUE(opener.opened.empty());
        for (std::size_t i = before; i < server.requestLines().size(); ++i) {
            EXPECT_EQ(server.requestLines()[i].find("/never"), std::string::npos);
        }
    }
}

// With the stall bound an hour away, only the one-second total bound can end the transfer from the
// silent route.
TEST_F(InternetInfos, WholeTransferIsBoundedToo) {
    server.route("/silent", Silent());
    CurlPageFetcher bounded(CurlFetchLimits{.stallTimeout = std::chrono::seconds(3600),
                                            .totalTimeout = std::chrono::seconds(1)});
    const FetchResult result = bounded.fetchFirstBlock(server.url("/silent"));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
}

TEST_F(InternetInfos, RedirectIsFollowedOnlyToWebAddresses) {
    TempDir dir;
    WriteWholeFile(dir.file("local.html"), "a local file");
    server.route("/moved", Redirect(server.url("/target")));
    server.route("/target", Page("Skip me"));
    server.route("/to-file", Redirect("file://" + dir.file("local.html")));
    server.route("/to-gopher",
                 Redirect("gopher://127.0.0.1:" + std::to_string(server.port()) + "/1never"));

    run({"skip me"}, {server.url("/moved")});
    // The last request line is for /target, so the redirect was followed. "Skip me" matches "skip
    // me" regardless of case, so nothing is opened.
    EXPECT_EQ(server.requestLines().back(), "GET /target HTTP/1.1");
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(prompter.warnings.empty());

    // The gopher target points at this server's own port, so following it would show up as an
    // extra request.
    for (const char* path : {"/to-file", "/to-gopher"}) {
        SCOPED_TRACE(path);
        prompter.warnings.clear();
        const std::size_t before = server.requests().size();
        run({"skip me"}, {server.url(path), server.url("/never")});
        // Only the redirecting request reaches the server: neither the redirect target nor /never
        // is requested.
        EXPECT_EQ(server.requests().size(), before + 1);
        EXPECT_TRUE(opener.opened.empty());
        ASSERT_EQ(prompter.warnings.size(), 1u);
        // The warning must carry the error the client reported for this last fetch.
        EXPECT_NE(prompter.warnings[0].find(fetcher.results.back().error), std::string::npos);
    }
}

// %processname% gets the marked row's column-0 text, and %process% gets the same text cut at its
// last dot ("my.tool.tar.gz" gives "my.tool.tar"; "bash" gives ""). Both are percent-encoded byte
// by byte, including '%' and '/', and letter case is kept. With no mark (-1) both are empty.
TEST_F(InternetInfos, NamesReachTheServerPercentEncoded) {
    const struct {
        const char* what;
        FixedSelection list;
        std::string target;
    } cases[] = {
        {"no selection: both names empty", FixedSelection({"notepad.exe"}, {}, -1), "/q?n=&b="},
        {"several dots: only the last cut", FixedSelection({"my.tool.tar.gz"}, {0}, 0),
         "/q?n=my.tool.tar.gz&b=my.tool.tar"},
        {"no dot: empty base name", FixedSelection({"bash"}, {0}, 0), "/q?n=bash&b="},
        {"several selected: the mark's row", FixedSelection({"a.x", "b.y", "c.z"}, {0, 2}, 2),
         "/q?n=c.z&b=c"},
        {"reserved characters and blanks", FixedSelection({"a&b?c#d/e f%g+h=i:j@k.exe"}, {0}, 0),
         "/q?n=a%26b%3Fc%23d%2Fe%20f%25g%2Bh%3Di%3Aj%40k.exe&b=a%26b%3Fc%23d%2Fe%20f%25g%2Bh%3Di%"
         "3Aj%40k"},
        {"placeholder inside a name stays text", FixedSelection({"%process%.bin"}, {0}, 0),
         "/q?n=%25process%25.bin&b=%25process%25"},
        {"UTF-8 and case kept", FixedSelection({"Gr\xC3\xBC\xC3\x9F.Exe"}, {0}, 0),
         "/q?n=Gr%C3%BC%C3%9F.Exe&b=Gr%C3%BC%C3%9F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        opener.opened.clear();
        // Every case uses the same template. The server must see the encoded target, and the
        // opener must get the same filled address.
        run({}, {server.url("/q?n=%processname%&b=%process%")}, c.list);
        EXPECT_EQ(server.requestLines().back(), "GET " + c.target + " HTTP/1.1");
        EXPECT_EQ(opener.opened, Strings{server.url(c.target)});
    }
}

TEST_F(InternetInfos, EveryPlaceholderIsFilledLeftToRight) {
    run({}, {server.url("/%process%/%processname%/%process%x%processname%")},
        FixedSelection({"vi.bin"}, {0}, 0));
    // With "vi.bin", %process% becomes "vi" and %processname% becomes "vi.bin", so both
    // occurrences of each are filled, including the one directly followed by "x".
    EXPECT_EQ(server.requestLines().back(), "GET /vi/vi.bin/vixvi.bin HTTP/1.1");
}

// Each address that is not an http(s) web address after filling is reported once and ends the
// command. The selected name is itself a web address, to show that a filled-in name cannot turn
// into one.
TEST_F(InternetInfos, OnlyWebAddressesAreFetchedOrOpened) {
    const Strings notWeb = {
        "   ",
        "file:///etc/hostname",
        "ftp://127.0.0.1/x",
        "javascript:alert(1)",
        "http:/one-slash",
        "%processname%",  // the name "http://..." is encoded, so it is no address
    };
    for (const std::string& address : notWeb) {
        SCOPED_TRACE(address);
        prompter.warnings.clear();
        run({}, {address, server.url("/never")}, FixedSelection({"http://evil.test/"}, {0}, 0));
        ASSERT_EQ(prompter.warnings.size(), 1u);
        // The warning quotes the filled address, computed here with FillLinkTemplate from the same
        // name.
        EXPECT_NE(prompter.warnings[0].find(FillLinkTemplate(address, "http://evil.test/")),
                  std::string::npos);
    }
    // These checks cover all six runs together: none of them reached the client, the server or the
    // browser.
    EXPECT_TRUE(fetcher.addresses.empty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(opener.opened.empty());
}

// An empty template list ends the command at once, with no fetch, open or warning, even when there
// are phrases.
TEST_F(InternetInfos, NoTemplatesDoNothing) {
    run({"x"}, {});
    EXPECT_TRUE(fetcher.addresses.empty());
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(prompter.warnings.empty());
}

}  // namespace
