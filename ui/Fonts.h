#pragma once
// Fonts the windows' descriptions share.
#include <QFont>

namespace vm {

// Tahoma at a pixel height (the design's negative font heights).
inline QFont Tahoma(int pixelHeight) {
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(pixelHeight);
  return f;
}

}  // namespace vm
