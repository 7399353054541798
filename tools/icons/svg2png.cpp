// Rasterises SVG files to PNG at their own width and height (used by make-icons.py).
// Usage: svg2png in.svg out.png [in.svg out.png ...]
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  for (int i = 1; i + 1 < argc; i += 2) {
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[i]));
    if (!renderer.isValid()) {
      std::fprintf(stderr, "invalid svg: %s\n", argv[i]);
      return 1;
    }
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[i + 1]), "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
