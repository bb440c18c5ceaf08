/*
 * Builds the About box: the program's icon, its version and purpose, a wrapped warning and an OK
 * button, laid out in a three-column grid. The dialog owns every widget it creates, so they go
 * when it does.
 */
#include "app/AboutDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "frame/AppIcon.h"

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("RVX Info"));
    // Drops the context-help button from the title bar, leaving the dialog with nothing to offer
    // but OK.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap::fromImage(RenderAppIcon(32)));
    auto* version = new QLabel(QStringLiteral("RVX, Version 1.0"), this);
    version->setTextFormat(Qt::PlainText);
    auto* purpose = new QLabel(QStringLiteral("Process monitor with a whitelist"), this);
    purpose->setTextFormat(Qt::PlainText);
    auto* warning = new QLabel(
        QStringLiteral(
            "Use the program at you own risk - system/data damage is possible. No warrantes"),
        this);
    warning->setTextFormat(Qt::PlainText);
    warning->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    // OK accepts the dialog, so exec() returns QDialog::Accepted.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    // The icon spans rows 0 and 1, so the version and purpose lines sit side by side with it.
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(version, 0, 1);
    layout->addWidget(ok, 0, 2, Qt::AlignTop);
    layout->addWidget(purpose, 1, 1);
    // The warning spans all three columns below the rest, and wraps within that width.
    layout->addWidget(warning, 2, 0, 1, 3);
    // Column 1 takes all spare width, which keeps the OK button at the right edge.
    layout->setColumnStretch(1, 1);
    setMinimumWidth(340);
    setSizeGripEnabled(false);
}
