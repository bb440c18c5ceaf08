#pragma once

#include <QIcon>
#include <QImage>

// The 16 x 16 button images of the "Standard" tool bar. With hiColor (tool bar 129) the
// pictures are smoothed; without it (tool bar 128) they keep to the 16 colours of the strip.
QImage ToolBarImage(int command, bool hiColor);
// Null when the command has no image of its own.
QIcon CommandIcon(int command, bool hiColor);
