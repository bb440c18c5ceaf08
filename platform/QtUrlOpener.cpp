/*
 * Refuses any address that does not parse strictly as an already-encoded http or https URL with a
 * host, and hands the rest to the desktop's URL handler.
 */
#include "platform/QtUrlOpener.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

bool QtUrlOpener::open(const std::string& address) {
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme();
    // An empty host also refuses forms such as "http:foo".
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}
