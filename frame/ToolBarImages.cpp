/*
 * Draws the standard tool bar's button pictures in code. ToolBarImage picks a drawing routine by
 * command and paints it onto a transparent 16 x 16 image, and CommandIcon wraps the result in an
 * icon. A command without a routine gets a null image and so a null icon. hiColor only switches
 * antialiasing; the routines are the same for both.
 */
#include "frame/ToolBarImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include "frame/Commands.h"

namespace {

// The 16 colours of the strip.
const QColor kBlack(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kOlive(128, 128, 0);
const QColor kMaroon(128, 0, 0);
const QColor kTeal(0, 128, 128);
const QColor kSilver(192, 192, 192);
const QColor kGrey(128, 128, 128);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);
const QColor kWhite(255, 255, 255);

// A sheet with a folded top-right corner: the outline cuts the corner by 4 pixels and two lines
// draw the fold. With x 3, y 1, w 10 and h 14, as in DrawNew, it spans x 3 to 13 and y 1 to 15.
void Page(QPainter& p, int x, int y, int w, int h) {
    QPolygon outline;
    outline << QPoint(x, y) << QPoint(x + w - 4, y) << QPoint(x + w, y + 4) << QPoint(x + w, y + h)
            << QPoint(x, y + h);
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawPolygon(outline);
    p.drawLine(x + w - 4, y, x + w - 4, y + 4);
    p.drawLine(x + w - 4, y + 4, x + w, y + 4);
}

// A page with a small yellow cross centred at (13, 9) on its right edge.
void DrawNew(QPainter& p) {
    Page(p, 3, 1, 10, 14);
    p.setPen(kYellow);
    p.drawLine(12, 9, 14, 9);
    p.drawLine(13, 8, 13, 10);
}

// An olive back drawn first, a yellow front polygon over it, and two blue strokes at the top
// right.
void DrawOpen(QPainter& p) {
    p.setPen(kBlack);
    p.setBrush(kOlive);
    p.drawPolygon(QPolygon(
        {QPoint(1, 3), QPoint(5, 3), QPoint(6, 5), QPoint(12, 5), QPoint(12, 13), QPoint(1, 13)}));
    p.setBrush(kYellow);
    p.drawPolygon(
        QPolygon({QPoint(3, 8), QPoint(15, 8), QPoint(12, 13), QPoint(1, 13), QPoint(1, 12)}));
    p.setPen(kBlue);
    p.drawLine(10, 1, 13, 1);
    p.drawLine(14, 2, 14, 4);
}

void DrawSave(QPainter& p) {
    p.setPen(kBlack);
    p.setBrush(kNavy);
    p.drawRect(1, 1, 14, 14);
    p.setBrush(kWhite);
    p.drawRect(4, 1, 8, 6);
    p.setBrush(kSilver);
    p.drawRect(4, 10, 8, 5);
    p.fillRect(9, 11, 2, 3, kNavy);
}

// Two crossing grey strokes over two maroon rings; NoBrush leaves the rings hollow.
void DrawCut(QPainter& p) {
    p.setPen(QPen(kGrey, 1));
    p.drawLine(5, 1, 9, 9);
    p.drawLine(11, 1, 7, 9);
    p.setPen(QPen(kMaroon, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(2, 9, 5, 5);
    p.drawEllipse(9, 9, 5, 5);
}

// Two overlapping pages; the second is drawn later and covers the first, and navy lines at y 9, 11
// and 13 sit on it.
void DrawCopy(QPainter& p) {
    Page(p, 1, 1, 8, 10);
    Page(p, 6, 5, 8, 10);
    p.setPen(kNavy);
    for (int y = 9; y <= 13; y += 2) {
        p.drawLine(8, y, 12, y);
    }
}

// An olive board with a silver clip, and a page drawn over its lower right with two navy lines.
void DrawPaste(QPainter& p) {
    p.setPen(kBlack);
    p.setBrush(kOlive);
    p.drawRect(1, 2, 10, 12);
    p.setBrush(kSilver);
    p.drawRect(4, 1, 4, 3);
    Page(p, 6, 6, 8, 9);
    p.setPen(kNavy);
    p.drawLine(8, 10, 12, 10);
    p.drawLine(8, 12, 12, 12);
}

void DrawPrint(QPainter& p) {
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawRect(4, 1, 8, 6);
    p.setBrush(kSilver);
    p.drawRect(1, 6, 14, 6);
    p.setBrush(kWhite);
    p.drawRect(4, 10, 8, 5);
    p.fillRect(12, 8, 2, 1, kTeal);
}

// A blue disc with a white question mark: two cubic curves for the hook at pen width 1.6 and a 2 x
// 2 square for the dot.
void DrawAbout(QPainter& p) {
    p.setPen(kNavy);
    p.setBrush(kBlue);
    p.drawEllipse(1, 1, 13, 13);
    QPainterPath question;
    question.moveTo(5.5, 5.5);
    question.cubicTo(5.5, 3, 10.5, 3, 10.5, 5.5);
    question.cubicTo(10.5, 7.5, 8, 7.5, 8, 9.5);
    p.setPen(QPen(kWhite, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(question);
    p.fillRect(7, 11, 2, 2, kWhite);
}

}  // namespace

QImage ToolBarImage(int command, bool hiColor) {
    void (*draw)(QPainter&) = nullptr;
    switch (command) {
        case cmd::ID_FILE_NEW:
            draw = DrawNew;
            break;
        case cmd::ID_FILE_OPEN:
            draw = DrawOpen;
            break;
        case cmd::ID_FILE_SAVE:
            draw = DrawSave;
            break;
        case cmd::ID_EDIT_CUT:
            draw = DrawCut;
            break;
        case cmd::ID_EDIT_COPY:
            draw = DrawCopy;
            break;
        case cmd::ID_EDIT_PASTE:
            draw = DrawPaste;
            break;
        case cmd::ID_FILE_PRINT:
            draw = DrawPrint;
            break;
        case cmd::ID_APP_ABOUT:
            draw = DrawAbout;
            break;
        default:
            return QImage();
    }
    // Premultiplied ARGB filled transparent, so only drawn pixels show on the button.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Antialiasing is the only difference between the two image sets.
    painter.setRenderHint(QPainter::Antialiasing, hiColor);
    draw(painter);
    return image;
}

QIcon CommandIcon(int command, bool hiColor) {
    QImage image = ToolBarImage(command, hiColor);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}
