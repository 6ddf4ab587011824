// Renders the application's pictures from the SVG sources: render_images <svg dir> <output dir>.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

namespace {

// An unreadable or invalid SVG gives a null image. Saving or encoding that image fails, which is
// how every caller detects the error.
QImage render(const QString& svg, QSize size, QColor background) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The canvas is filled before painting, so transparent areas of the drawing show this colour.
    // White is used for JPEG output, which has no alpha channel.
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return image;
}

// Encodes in memory; a null image leaves the bytes empty.
QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Apple icon file: "icns", total length, then (type, length, PNG data) entries, all big-endian.
bool write_icns(const QString& svg, const QString& path) {
    struct Entry { const char* type; int size; };
    QByteArray body;
    // Each type tag is stored with a square PNG of the size paired with it, so the file holds
    // three renderings of the same SVG.
    for (Entry e : {Entry{"ic07", 128}, Entry{"ic08", 256}, Entry{"ic09", 512}}) {
        const QByteArray png = png_bytes(render(svg, QSize(e.size, e.size), Qt::transparent));
        if (png.isEmpty()) return false;
        body += QByteArray(e.type, 4);
        // Each entry's length counts its 8-byte header, so a 1000-byte PNG is recorded as 1008.
        quint32 length = qToBigEndian<quint32>(static_cast<quint32>(png.size() + 8));
        body += QByteArray(reinterpret_cast<const char*>(&length), 4);
        body += png;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The total likewise counts the file's own 8-byte header on top of all entries.
    quint32 total = qToBigEndian<quint32>(static_cast<quint32>(body.size() + 8));
    file.write("icns", 4);
    file.write(reinterpret_cast<const char*>(&total), 4);
    file.write(body);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The application object is created before any QPainter or SVG rendering.
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_images <svg dir> <output dir>\n");
        return 2;
    }
    const QDir in(QString::fromLocal8Bit(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // mkpath also creates missing parents and succeeds if the directory already exists.
    QDir().mkpath(out.path());
    const QString logo = in.filePath(QStringLiteral("logo.svg"));
    const QString mark = in.filePath(QStringLiteral("logo-mark.svg"));
    const QString missing = in.filePath(QStringLiteral("not-found-image.svg"));

    bool ok = render(logo, QSize(512, 512), Qt::white).save(out.filePath(QStringLiteral("logo.jpg")), "JPEG", 92);
    // The && chain stops at the first failure, so later pictures are not attempted and the tool
    // exits with 1.
    ok = ok && render(mark, QSize(512, 512), Qt::transparent)
                   .save(out.filePath(QStringLiteral("logo-trans-no-font.png")), "PNG");
    ok = ok && render(missing, QSize(400, 300), Qt::white)
                   .save(out.filePath(QStringLiteral("not-found-image.jpg")), "JPEG", 90);
    // The icon is rendered from the full logo, not the mark, on a transparent background.
    ok = ok && write_icns(logo, out.filePath(QStringLiteral("logo.icns")));
    if (!ok) {
        std::fprintf(stderr, "render_images: could not render the pictures\n");
        return 1;
    }
    return 0;
}
