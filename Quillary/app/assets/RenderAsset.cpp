// Draws one of the application's assets into a PNG file at build time:
//   quillary_render_asset <name> <side in pixels> <output file>
#include <QImage>
#include <cstdlib>
#include <iostream>
#include <string>

#include "QuillaryUI/Symbols.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: quillary_render_asset <name> <side> <output>" << std::endl;
        return 64;
    }
    const int side = std::atoi(argv[2]);
    // Drawn in black on transparency: the status item tints it for the desktop's panel.
    const QImage image = quillary::ui::symbolImage(argv[1], QSize(side, side), QColor(Qt::black));
    if (image.isNull()) {
        std::cerr << "quillary_render_asset: no asset named " << argv[1] << std::endl;
        return 1;
    }
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::cerr << "quillary_render_asset: cannot write " << argv[3] << std::endl;
        return 1;
    }
    return 0;
}
