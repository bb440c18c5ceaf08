#pragma once

#include <QByteArray>
#include <QImage>

// The application's icon, drawn from one description: a monitor with a pulse line and a
// shield with a check mark. The installed SVG and the sized PNGs both come from here.
QImage RenderAppIcon(int size);
QByteArray AppIconSvg();
