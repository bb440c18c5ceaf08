/*
 * Carries out the shell's services with Qt: a warning box, a quit posted to the event loop, a save
 * dialog, and modal execution.
 */
#include "app/QtShellServices.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

void QtPrompter::warning(const std::string& text) {
    // With no active window, the box has no parent.
    QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("RVX"),
                         QString::fromLocal8Bit(text), QMessageBox::Ok);
}

void QtQuitRequester::requestQuit() {
    m_requested = true;
    // Queued, the quit runs from the event loop after the caller has returned.
    QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
}

std::optional<std::string> QtFileDialogs::saveFileName(QWidget* parent,
                                                       const std::string& proposedName) {
    // Qt's own dialog rather than the desktop's, so that it speaks German like the other
    // platform dialogs.
    QString name =
        QFileDialog::getSaveFileName(parent, QString(), QString::fromLocal8Bit(proposedName),
                                     QString(), nullptr, QFileDialog::DontUseNativeDialog);
    // An empty name is how QFileDialog reports a cancel.
    if (name.isEmpty()) {
        return std::nullopt;
    }
    // Turns the name into the local file-name encoding, reversing the fromLocal8Bit used for the
    // proposal.
    QByteArray bytes = QFile::encodeName(name);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

int QtModalRunner::run(QDialog& dialog) {
    // Blocks until the dialog closes and returns its result code.
    return dialog.exec();
}
