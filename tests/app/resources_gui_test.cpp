/*
 * Checks the images shipped with the app: each opens at its expected size and alpha state and
 * holds a real picture. The icns file is parsed by hand to check its three PNG entries. A missing
 * external image must throw.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QtEndian>

#include "util/images.h"
#include "utils/resources.h"

namespace tobrask {
namespace {

// Each shipped picture must decode and match its listed width, height and alpha channel.
TEST(ShippedPictures, EveryPictureOpensAtItsSize) {
    struct Case { const char* name; int width; int height; bool alpha; };
    const Case cases[] = {
        {"logo.jpg", 512, 512, false},
        {"logo-trans-no-font.png", 512, 512, true},
        {"not-found-image.jpg", 400, 300, false},
    };
    QDir().mkpath(QStringLiteral(TOBRASK_SCREENSHOT_DIR));
    for (const auto& c : cases) {
        const QImage image = open_builtin_image(c.name);
        ASSERT_FALSE(image.isNull()) << c.name;
        EXPECT_EQ(image.size(), QSize(c.width, c.height)) << c.name;
        EXPECT_EQ(image.hasAlphaChannel(), c.alpha) << c.name;
        // A drawn mark, not a blank square: the picture holds many colours.
        QSet<QRgb> colours;
        // Samples every seventh pixel in both directions. A 512×512 picture gives 74×74 samples,
        // and more than four distinct colours must appear among them.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 4) << c.name;
    }
    EXPECT_EQ(open_not_found_image().size(), QSize(400, 300));
}

TEST(ShippedPictures, IcnsHoldsThreePngSizes) {
    QFile file(QString::fromStdString(builtin_image_path("logo.icns").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Reads a 32-bit big-endian value at a byte offset, the form the icns header and entry lengths
    // use.
    auto be32 = [&](qsizetype at) { return qFromBigEndian<quint32>(bytes.constData() + at); };
    ASSERT_GT(bytes.size(), 8);
    EXPECT_EQ(bytes.left(4), QByteArray("icns"));
    // The second header word is the whole file length.
    EXPECT_EQ(be32(4), static_cast<quint32>(bytes.size()));
    QStringList types;
    // Entries follow the 8-byte header. Each is a 4-byte type and a 4-byte length that counts
    // those 8 bytes, so the loop steps by that length and stops when no full entry header is left.
    for (qsizetype at = 8; at + 8 <= bytes.size(); at += be32(at + 4)) {
        const QString type = QString::fromLatin1(bytes.mid(at, 4));
        types << type;
        const QImage image = QImage::fromData(bytes.mid(at + 8, be32(at + 4) - 8), "PNG");
        // ic07 must decode as 128 px and ic08 as 256 px; any other type is held to 512 px.
        const int expected = type == QStringLiteral("ic07") ? 128 : type == QStringLiteral("ic08") ? 256 : 512;
        EXPECT_EQ(image.size(), QSize(expected, expected)) << type.toStdString();
    }
    // Exactly three entries, in this order.
    EXPECT_EQ(types, (QStringList{QStringLiteral("ic07"), QStringLiteral("ic08"), QStringLiteral("ic09")}));
}

TEST(ExternalImage, MissingFileFails) {
    EXPECT_THROW(open_external_image("/nonexistent/picture.jpg"), std::runtime_error);
}

}  // namespace
}  // namespace tobrask
