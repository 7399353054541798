/*
 * Checks two helpers for fetching pictures from a phone: drawing a link as a QR code, which is
 * decoded again to prove it readable, and turning a download header into a base name for a file.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "PhoneTransfer.h"
#include "QrDecode.h"

namespace {

std::string decode(const QImage& qr, int modules) { return decodeQrWithMargin(qr, modules); }

}  // namespace

TEST(QrCode, RendersAt240WithoutBorderAndDecodes) {
  const QString text = "https://svc.example/transfer?id=AB12";
  const QImage qr = renderQrCode(text);
  // Stops here on a null image, which has no pixels to read below.
  ASSERT_FALSE(qr.isNull());
  EXPECT_EQ(qr.size(), QSize(240, 240));
  EXPECT_FALSE(qr.hasAlphaChannel());
  // No border: the finder pattern's dark corner is the very first pixel.
  EXPECT_EQ(qGray(qr.pixel(0, 0)), 0);
  // Finder patterns sit in three corners only, so the bottom right one is not checked.
  EXPECT_EQ(qGray(qr.pixel(239, 0)), 0);
  EXPECT_EQ(qGray(qr.pixel(0, 239)), 0);
  // Version 3 at level L holds this text: 29 modules.
  EXPECT_EQ(decode(qr, 29), text.toStdString());
}

TEST(PhonePictureName, KeepsSafeNamesAndNeutralisesHostileOnes) {
  struct Case {
    const char* header;
    const char* expected;
  };
  // Together the rows show the steps: take what follows "=", or the whole header without one, drop
  // everything up to the last slash or backslash, cut at the first dot, and keep only ASCII
  // letters, digits and underscores. If nothing is left, as with ".hidden", the name is "phone".
  const Case cases[] = {
      {"attachment; filename=ab12_front_3.jpg", "ab12_front_3"},
      {"attachment; filename=photo.small.jpg", "photo"},
      {"attachment; filename=../../x_front_1", "x_front_1"},
      {"attachment; filename=..\\..\\evil_side_2.png", "evil_side_2"},
      {"attachment; filename=/etc/passwd", "passwd"},
      {"attachment; filename=a b;c$_side_9.png", "abc_side_9"},
      {"attachment; filename=.hidden", "phone"},
      {"attachment; filename=", "phone"},
      {"noequals", "noequals"},
      {"attachment; filename=照片_front_1.jpg", "_front_1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(phonePictureBaseName(QString::fromUtf8(c.header)).toStdString(), c.expected)
        << c.header;
}
