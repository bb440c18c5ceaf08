// The browser opener, with Qt's own URL handler hook standing in for xdg-open.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include "platform/QtUrlOpener.h"

namespace {

// Receives every URL Qt hands to a registered scheme handler and keeps it in its encoded form.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QByteArray> caught;
public Q_SLOTS:
    void catchUrl(const QUrl& url) { caught.push_back(url.toEncoded()); }
};

class QtUrlOpenerTest : public ::testing::Test {
protected:
    // Handlers are also registered for schemes the opener must refuse, so any such address that
    // got through would show up in `caught`.
    QtUrlOpenerTest() {
        for (const char* scheme : {"http", "https", "file", "ftp", "javascript"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "catchUrl");
        }
    }
    // The handlers point at this fixture's catcher, which is destroyed with it, so they are
    // removed again.
    ~QtUrlOpenerTest() override {
        for (const char* scheme : {"http", "https", "file", "ftp", "javascript"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    UrlCatcher catcher;
    QtUrlOpener opener;
};

TEST_F(QtUrlOpenerTest, WebAddressesReachTheBrowserUnchanged) {
    for (const std::string address : {
             "http://127.0.0.1:8080/q?n=a%26b%3Fc%23d%2Fe%20f%25g.exe&b=x",
             "https://example.org/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=0",
             "http://example.com/Forums/bb/"
             "index.php?action=dlist;search=0;u=0;sa=search;fields=uid",
         }) {
        SCOPED_TRACE(address);
        catcher.caught.clear();
        EXPECT_TRUE(opener.open(address));
        ASSERT_EQ(catcher.caught.size(), 1u);
        // The encoded URL must equal the input byte for byte, so no percent escape was decoded or
        // added.
        EXPECT_EQ(catcher.caught[0].toStdString(), address);
    }
}

// Refused addresses: non-web schemes, blanks, a host containing a space, a missing host and a bare
// file name. Each must give false and reach no handler.
TEST_F(QtUrlOpenerTest, OtherAddressesAreRefused) {
    for (const std::string address :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "javascript:alert(1)", "   ",
          "http://exa mple.org/", "http:///no-host", "notepad.exe"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(opener.open(address));
    }
    EXPECT_TRUE(catcher.caught.empty());
}

}  // namespace

#include "QtUrlOpenerTest.moc"
