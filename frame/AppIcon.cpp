/*
 * Draws the application icon from one list of vector shapes on a 256 by 256 canvas, either as a
 * raster image of any square size or as SVG text. Shapes() builds the list afresh on each call.
 * RenderAppIcon turns each shape into a QPainterPath through PathOf and paints it scaled, while
 * AppIconSvg writes the same shapes as rect and path elements, so both outputs come from one
 * source. Shapes are painted in list order, so later ones lie on top.
 */
#include "frame/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <vector>

namespace {

// The icon's shapes on a 256 x 256 canvas.
struct Step {
    // PathOf treats any op other than 'M' or 'L' as a quadratic curve; b is read only for 'Q'.
    char op;  // 'M' move, 'L' line, 'Q' quadratic curve (control, end)
    QPointF a;
    QPointF b;
};

// When steps is empty, rect and radius describe the shape and closed is ignored. A null fill or
// stroke means that part is not painted.
struct Shape {
    std::vector<Step> steps;  // empty for a rounded rectangle
    QRectF rect;
    qreal radius = 0;
    bool closed = true;
    const char* fill = nullptr;
    const char* stroke = nullptr;
    qreal strokeWidth = 0;
};

// Order is back to front: the stand, spanning y 194 to 226, comes before the body, which ends at y
// 200, so the body hides the stand's top 6 units.
std::vector<Shape> Shapes() {
    std::vector<Shape> shapes;
    // Stand and foot of the monitor.
    shapes.push_back({{{'M', {106, 194}, {}},
                       {'L', {150, 194}, {}},
                       {'L', {162, 226}, {}},
                       {'L', {94, 226}, {}}},
                      {},
                      0,
                      true,
                      "#7b8794",
                      nullptr,
                      0});
    // A radius of 8 is half the height of 16, so the foot's ends are fully round.
    shapes.push_back({{}, QRectF(62, 220, 132, 16), 8, true, "#56616e", nullptr, 0});
    // Body and screen.
    shapes.push_back({{}, QRectF(12, 28, 232, 172), 20, true, "#3a4b66", nullptr, 0});
    shapes.push_back({{}, QRectF(28, 44, 200, 140), 10, true, "#0d1a2b", nullptr, 0});
    // The pulse of the process table.
    shapes.push_back({{{'M', {40, 118}, {}},
                       {'L', {84, 118}, {}},
                       {'L', {102, 78}, {}},
                       {'L', {124, 160}, {}},
                       {'L', {142, 98}, {}},
                       {'L', {156, 118}, {}},
                       {'L', {214, 118}, {}}},
                      {},
                      0,
                      false,
                      nullptr,
                      "#4cd964",
                      11});
    // The whitelist's shield.
    shapes.push_back({{{'M', {204, 124}, {}},
                       {'L', {246, 140}, {}},
                       {'L', {246, 178}, {}},
                       {'Q', {246, 224}, {204, 248}},
                       {'Q', {162, 224}, {162, 178}},
                       {'L', {162, 140}, {}}},
                      {},
                      0,
                      true,
                      "#d64541",
                      "#ffffff",
                      7});
    // Added after the shield, so this open check mark is stroked over the shield's fill.
    shapes.push_back({{{'M', {182, 184}, {}}, {'L', {200, 202}, {}}, {'L', {228, 164}, {}}},
                      {},
                      0,
                      false,
                      nullptr,
                      "#ffffff",
                      13});
    return shapes;
}

QPainterPath PathOf(const Shape& shape) {
    QPainterPath path;
    if (shape.steps.empty()) {
        // The same radius is used for both corner axes, in canvas units.
        path.addRoundedRect(shape.rect, shape.radius, shape.radius);
        return path;
    }
    for (const Step& step : shape.steps) {
        switch (step.op) {
            case 'M':
                path.moveTo(step.a);
                break;
            case 'L':
                path.lineTo(step.a);
                break;
            default:
                path.quadTo(step.a, step.b);
                break;
        }
    }
    // Closing adds a segment back to the first point; open shapes such as the pulse keep round
    // caps at both ends.
    if (shape.closed) {
        path.closeSubpath();
    }
    return path;
}

QByteArray Number(qreal value) {
    // Six significant digits in 'g' form print 118 as "118" and 7.5 as "7.5", with no trailing
    // zeros.
    return QByteArray::number(value, 'g', 6);
}

}  // namespace

QImage RenderAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // For size 64 the factor is 0.25, so the canvas maps onto 64 pixels and pen widths shrink with
    // it.
    painter.scale(size / 256.0, size / 256.0);
    for (const Shape& shape : Shapes()) {
        QPainterPath path = PathOf(shape);
        if (shape.fill) {
            // Fill comes before stroke so the shield's white outline lies over its red fill.
            painter.fillPath(path, QColor(QString::fromLatin1(shape.fill)));
        }
        if (shape.stroke) {
            QPen pen(QColor(QString::fromLatin1(shape.stroke)), shape.strokeWidth, Qt::SolidLine,
                     Qt::RoundCap, Qt::RoundJoin);
            painter.strokePath(path, pen);
        }
    }
    return image;
}

QByteArray AppIconSvg() {
    QByteArray svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 256 256\">\n";
    for (const Shape& shape : Shapes()) {
        QByteArray paint;
        // The fill attribute is always written, because SVG fills with black by default and would
        // otherwise fill the open pulse and check paths.
        paint += " fill=\"" + QByteArray(shape.fill ? shape.fill : "none") + "\"";
        if (shape.stroke) {
            paint += " stroke=\"" + QByteArray(shape.stroke) + "\" stroke-width=\"" +
                     Number(shape.strokeWidth) +
                     "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
        }
        if (shape.steps.empty()) {
            svg += "  <rect x=\"" + Number(shape.rect.x()) + "\" y=\"" + Number(shape.rect.y()) +
                   "\" width=\"" + Number(shape.rect.width()) + "\" height=\"" +
                   Number(shape.rect.height()) + "\" rx=\"" + Number(shape.radius) + "\"" + paint +
                   "/>\n";
            continue;
        }
        QByteArray d;
        for (const Step& step : shape.steps) {
            // A step {'Q', (246,224), (204,248)} adds "Q246 224 204 248 ".
            d += step.op;
            d += Number(step.a.x()) + " " + Number(step.a.y());
            if (step.op == 'Q') {
                d += " " + Number(step.b.x()) + " " + Number(step.b.y());
            }
            d += " ";
        }
        if (shape.closed) {
            d += "Z";
        }
        // trimmed() drops the trailing space left after the last step of an open path.
        svg += "  <path d=\"" + d.trimmed() + "\"" + paint + "/>\n";
    }
    svg += "</svg>\n";
    return svg;
}
