#include "app/shell/status_icon.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace shell {
namespace {

QPixmap DrawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal unit = size / 16.0;

  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x2b, 0x2d, 0x42));
  painter.drawRoundedRect(QRectF(0.5 * unit, 0.5 * unit, 15 * unit, 15 * unit), 3.5 * unit,
                          3.5 * unit);

  // The letter: a vertical bar and a half ring to its right.
  QPainterPath letter;
  letter.setFillRule(Qt::OddEvenFill);
  letter.addRect(QRectF(4 * unit, 3.5 * unit, 2 * unit, 9 * unit));
  QPainterPath outer;
  outer.moveTo(5 * unit, 3.5 * unit);
  outer.arcTo(QRectF(1.5 * unit, 3.5 * unit, 11 * unit, 9 * unit), 90, -180);
  outer.closeSubpath();
  QPainterPath inner;
  inner.moveTo(5 * unit, 5.5 * unit);
  inner.arcTo(QRectF(3 * unit, 5.5 * unit, 7 * unit, 5 * unit), 90, -180);
  inner.closeSubpath();
  painter.setBrush(QColor(0xf2, 0xf2, 0xf2));
  painter.drawPath(letter.united(outer.subtracted(inner)));
  return pixmap;
}

}  // namespace

QIcon StatusIcon() {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(DrawIcon(size));
  return icon;
}

}  // namespace shell
