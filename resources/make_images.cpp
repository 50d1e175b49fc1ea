// Draws the login window's background picture and the program icon.
//
// Run by hand after a change of design; its outputs (background.jpg, icon.png) are kept in the
// repository beside it and compiled into the program by images.qrc:
//   QT_QPA_PLATFORM=offscreen build/bin/acctcheck_make_images resources
// The picture is 568 x 392 pixels: a banner above, plain light grey below, where the login
// window's controls sit. The window shows only its left 532 pixels, so the motif stays there.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

constexpr int kWidth = 568;
constexpr int kHeight = 392;
constexpr int kBannerHeight = 196;
const QColor kGrey(240, 240, 240);

// An open ledger: two pages with ruled lines, the spine at `centre`.
void drawLedger(QPainter& p, QPointF centre, double pageWidth, double pageHeight) {
  const QColor paper(250, 250, 245);
  const QColor rule(120, 150, 200);
  for (int side : {-1, 1}) {
    QPainterPath page;
    const double outer = centre.x() + side * pageWidth;
    page.moveTo(centre.x(), centre.y() - pageHeight / 2 + 6);
    page.quadTo(centre.x() + side * pageWidth / 2, centre.y() - pageHeight / 2 - 4, outer,
                centre.y() - pageHeight / 2);
    page.lineTo(outer, centre.y() + pageHeight / 2);
    page.quadTo(centre.x() + side * pageWidth / 2, centre.y() + pageHeight / 2 - 10, centre.x(),
                centre.y() + pageHeight / 2 - 2);
    page.closeSubpath();
    p.setPen(QPen(QColor(30, 60, 120), 1.5));
    p.setBrush(paper);
    p.drawPath(page);
    p.setPen(QPen(rule, 1));
    for (int line = 1; line <= 6; ++line) {
      const double y = centre.y() - pageHeight / 2 + line * pageHeight / 7.5 + 4;
      p.drawLine(QPointF(centre.x() + side * 8, y), QPointF(outer - side * 8, y));
    }
  }
}

void drawMagnifier(QPainter& p, QPointF lensCentre, double radius) {
  p.setPen(QPen(QColor(90, 60, 30), radius / 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(lensCentre + QPointF(radius * 0.7, radius * 0.7),
             lensCentre + QPointF(radius * 1.8, radius * 1.8));
  p.setPen(QPen(QColor(200, 205, 215), radius / 5));
  p.setBrush(QColor(200, 230, 255, 110));
  p.drawEllipse(lensCentre, radius, radius);
}

QImage background() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(kGrey);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient band(0, 0, 0, kBannerHeight);
  band.setColorAt(0, QColor(20, 60, 140));
  band.setColorAt(1, QColor(70, 130, 210));
  p.fillRect(0, 0, kWidth, kBannerHeight, band);
  p.fillRect(0, kBannerHeight, kWidth, 3, QColor(240, 170, 40));

  drawLedger(p, QPointF(110, 100), 60, 90);
  drawMagnifier(p, QPointF(140, 112), 26);

  QFont title;
  title.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("宋体")});
  title.setPixelSize(30);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(200, 60, 320, 44), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("建立年度帐检测工具"));
  QFont subtitle = title;
  subtitle.setPixelSize(16);
  subtitle.setBold(false);
  p.setFont(subtitle);
  p.setPen(QColor(220, 232, 250));
  p.drawText(QRect(202, 108, 320, 26), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("账套字段长度与版本检测"));
  return image;
}

QImage icon() {
  constexpr int kSize = 64;
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 50, 110), 2));
  p.setBrush(QColor(40, 100, 190));
  p.drawRoundedRect(QRectF(8, 4, 44, 56), 4, 4);
  p.setBrush(QColor(250, 250, 245));
  p.drawRect(QRectF(16, 10, 32, 44));
  p.setPen(QPen(QColor(120, 150, 200), 2));
  for (int y = 18; y <= 46; y += 7) p.drawLine(20, y, 44, y);
  p.setPen(QPen(QColor(30, 160, 60), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath check;
  check.moveTo(28, 40);
  check.lineTo(38, 52);
  check.lineTo(58, 24);
  p.drawPath(check);
  return image;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: acctcheck_make_images OUTPUT_DIR\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!background().save(out.filePath(QStringLiteral("background.jpg")), "JPEG", 92) ||
      !icon().save(out.filePath(QStringLiteral("icon.png")), "PNG")) {
    std::fprintf(stderr, "acctcheck_make_images: cannot write to %s\n", argv[1]);
    return 1;
  }
  return 0;
}
