// Writes the application's icon into a hicolor tree: the scalable SVG and one PNG per size.
//   rvx_icon_tool OUTPUT_DIR SIZE...
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "frame/AppIcon.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: rvx_icon_tool OUTPUT_DIR SIZE...\n");
        return 2;
    }
    // Everything goes under OUTPUT_DIR/hicolor; for size 48 the PNG lands in
    // OUTPUT_DIR/hicolor/48x48/apps.
    const QString root = QFile::decodeName(argv[1]) + QStringLiteral("/hicolor");
    const QString name = QStringLiteral("org.velun.RVX");
    QString scalable = root + QStringLiteral("/scalable/apps");
    QFile svg(scalable + QLatin1Char('/') + name + QStringLiteral(".svg"));
    // The SVG is written before any size is read, so a bad size argument still leaves the scalable
    // icon behind. Exit code 1 marks a write failure and 2 a missing OUTPUT_DIR.
    if (!QDir().mkpath(scalable) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(AppIconSvg()) < 0) {
        std::fprintf(stderr, "rvx_icon_tool: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    svg.close();
    // With only OUTPUT_DIR given, this loop does nothing and only the SVG is written.
    for (int i = 2; i < argc; ++i) {
        // atoi gives 0 for text that is not a number. The size <= 0 check then reports it as a
        // write failure that names the 0x0 path.
        int size = std::atoi(argv[i]);
        QString folder = root + QStringLiteral("/%1x%1/apps").arg(size);
        QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (size <= 0 || !QDir().mkpath(folder) || !RenderAppIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "rvx_icon_tool: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
