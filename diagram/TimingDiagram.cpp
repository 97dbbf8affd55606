/*
 * Draws the waveform model's rows for the visible time window and turns wheel, drag and key input
 * into changes of that window. SetInput and SetView both drop the cached model; Current recomputes
 * it lazily for the plot width, and paintEvent, the tooltip and the geometry queries all read that
 * one cache. Every geometry helper takes an area, so the same layout serves the widget and
 * Render's export at another size; Render computes its own model for the export width instead of
 * using the cache. Every view change passes through SetView, which clamps span and centre, and
 * fitted_ records whether the view is still the default so SetInput may refit it.
 */
#include "diagram/TimingDiagram.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "diagram/core/TimeText.h"
#include "ui/PlainText.h"

namespace {

// Width in pixels left of the plot for the row names and the overrun mark; the plot starts here.
constexpr int kGutter = 64;      // row names
constexpr int kRightMargin = 14;
constexpr double kMinSpan = 1e-9;  // a few steps of the finest resolution
constexpr double kMaxSpan = 1e5;
// Limit in seconds on the view's centre, either side of zero.
constexpr double kMaxTime = 1e6;
constexpr double kWheelStep = 0.8;  // span factor per wheel notch

QString Q(const std::string &s) { return QString::fromStdString(s); }

// 1, 2 or 5 times a power of ten, at least `raw`.
double NiceStep(double raw) {
  // raw must be positive. p is the power of ten at or below raw: for raw 3.7e-7, p is 1e-7 and the
  // loop returns 5e-7, the first of 1e-7, 2e-7 and 5e-7 not below raw.
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= raw) return m * p;
  return 10 * p;
}

QColor WarningColor() { return QColor(224, 64, 40); }

// Opaque blend of two colours: solid fills of whole-pixel rectangles take
// the painter's fast path, where translucent ones and long drawn lines are
// cut into spans (and, in the raster engine, handed to worker threads).
QColor Mix(const QColor &a, const QColor &b, double t) {
  // t = 0 gives a and t = 1 gives b; alpha is left at its default, so the result is opaque.
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// A vertical line of one pixel from y0 to y1, solid or dashed.
void VLine(QPainter &p, double x, int y0, int y1, const QColor &c, int dash = 0) {
  // x is floored to its pixel column; y1 is inclusive, so y0 == y1 draws one pixel.
  const int ix = int(std::floor(x));
  if (!dash) {
    p.fillRect(QRect(ix, y0, 1, y1 - y0 + 1), c);
    return;
  }
  // Dashes of `dash` pixels with equal gaps, the last cut at y1: with dash 2 from 0 to 9, pixels
  // 0–1, 4–5 and 8–9 are drawn.
  for (int y = y0; y <= y1; y += 2 * dash) p.fillRect(QRect(ix, y, 1, std::min(dash, y1 - y + 1)), c);
}

QString LevelWord(vm::Level l) {
  switch (l) {
    case vm::Level::High: return QStringLiteral("high");
    case vm::Level::Low: return QStringLiteral("low");
    // Every level other than High and Low, Band included, reads as busy.
    default: return QStringLiteral("busy");
  }
}

}  // namespace

TTimingDiagram::TTimingDiagram(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TimingDiagram"));
  // StrongFocus so the zoom and pan keys reach keyPressEvent; mouse tracking so the cursor line
  // follows the pointer with no button held.
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // PaintDiagram fills the whole area with Base first, so Qt need not clear the background.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::CrossCursor);
}

void TTimingDiagram::SetInput(const vm::TDiagramInput &input) {
  // An equal input changes nothing, sparing the cache, the view and DiagramChanged; the first
  // input is always taken.
  if (hasInput_ && input == input_) return;
  input_ = input;
  cache_.reset();
  hasInput_ = true;
  // FitDefault goes through SetView, which clears fitted_, and sets the flag again afterwards.
  if (fitted_) FitDefault();
  // The row count, and with it minimumSizeHint, may have changed.
  updateGeometry();
  update();
  Q_EMIT DiagramChanged();
}

void TTimingDiagram::SetView(double t0, double t1) {
  // Empty, reversed or non-finite windows are rejected and the old view kept. The span is clamped
  // to [1 ns, 1e5 s] and the centre to ±1e6 s, so a zoom past a limit keeps its centre but not its
  // requested edges.
  if (!(t1 > t0) || !std::isfinite(t0) || !std::isfinite(t1)) return;
  double span = std::clamp(t1 - t0, kMinSpan, kMaxSpan);
  const double mid = std::clamp((t0 + t1) / 2, -kMaxTime, kMaxTime);
  t0_ = mid - span / 2;
  t1_ = mid + span / 2;
  // Any call marks the view as the user's, even one from FitDefault, which then restores the flag.
  fitted_ = false;
  cache_.reset();
  update();
  Q_EMIT ViewChanged();
}

void TTimingDiagram::FitDefault() {
  const auto [a, b] = vm::DefaultDiagramView(input_);
  SetView(a, b);
  fitted_ = true;
}

void TTimingDiagram::ZoomAround(double t, double factor) {
  // Both distances from t to the window edges are scaled by factor, so the time at t keeps its x:
  // window [0, 10], t = 2, factor 0.8 gives [0.4, 8.4].
  SetView(t - (t - t0_) * factor, t + (t1_ - t) * factor);
}

void TTimingDiagram::PanBy(double fraction) {
  const double d = (t1_ - t0_) * fraction;
  SetView(t0_ + d, t1_ + d);
}

// One row before the channels plus ChannelCount clamped to 0..8; this sizes the bands whatever the
// model returns.
int TTimingDiagram::RowCount() const { return 1 + std::clamp(input_.ChannelCount, 0, 8); }

QRect TTimingDiagram::PlotRectIn(const QRect &area) const {
  // A strip of a font height plus 10 pixels above the plot holds the axis labels; width and height
  // are kept at least 1 because TimeAtX and the painting divide by the plot width.
  const int axis = fontMetrics().height() + 10;
  return QRect(area.left() + kGutter, area.top() + axis,
               std::max(1, area.width() - kGutter - kRightMargin),
               std::max(1, area.height() - axis - 4));
}

QRect TTimingDiagram::RowRectIn(const QRect &area, int row) const {
  const QRect plot = PlotRectIn(area);
  const int n = RowCount();
  // Equal bands by integer division, leftover pixels staying empty at the bottom; each band spans
  // the whole area width, so the alternate fill also covers the row names.
  const int h = std::max(1, plot.height() / n);
  return QRect(area.left(), plot.top() + row * h, area.width(), h);
}

QRect TTimingDiagram::ReadoutRectIn(const QRect &area, int row) const {
  const QFontMetrics fm(font());
  int w = 0;
  // Wide enough for the longest level word, so the read-out box keeps its size as the cursor
  // moves.
  for (vm::Level l : {vm::Level::High, vm::Level::Low, vm::Level::Band})
    w = std::max(w, fm.horizontalAdvance(LevelWord(l)));
  const QRect plot = PlotRectIn(area);
  const QRect band = RowRectIn(area, row);
  // At the plot's right edge in the band's text line: it ends a font height plus 3 below the band
  // top, above the high line at a font height plus 6.
  return QRect(plot.right() - w - 10, band.top() + 1, w + 8, fm.height() + 2);
}

QRect TTimingDiagram::LabelRectIn(const QRect &area, int row) const {
  const QRect plot = PlotRectIn(area);
  const QRect band = RowRectIn(area, row);
  // Labels stop 6 pixels before the read-out box, so a cursor read-out never covers them; on a
  // narrow plot the width falls to 0.
  const int right = ReadoutRectIn(area, row).left() - 6;
  return QRect(plot.left() + 4, band.top() + 2, std::max(0, right - plot.left() - 4), fontMetrics().height());
}

QString TTimingDiagram::LabelsOf(const vm::DiagramRow &row) {
  QStringList labels;
  for (const std::string &l : row.labels) labels << Q(l);
  // This full text is what DrawnLabels elides and the tooltip compares against.
  return labels.join(QStringLiteral("   "));
}

QString TTimingDiagram::DrawnLabels(int row) const {
  const vm::Diagram &d = Current();
  // A row outside the model gives an empty string.
  if (row < 0 || row >= int(d.rows.size())) return {};
  return fontMetrics().elidedText(LabelsOf(d.rows[size_t(row)]), Qt::ElideRight,
                                  LabelRect(row).width());
}

bool TTimingDiagram::event(QEvent *e) {
  // The whole of a row's labels, where they had to be cut short.
  if (e->type() == QEvent::ToolTip) {
    const QPoint at = static_cast<QHelpEvent *>(e)->pos();
    const vm::Diagram &d = Current();
    for (int r = 0; r < int(d.rows.size()); ++r) {
      if (!LabelRect(r).contains(at)) continue;
      const QString all = LabelsOf(d.rows[size_t(r)]);
      // Only a row whose labels were cut short gets a tooltip; elsewhere any tooltip is hidden and
      // the event is reported handled, so nothing else is shown.
      if (DrawnLabels(r) != all) {
        QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), vm::PlainToolTip(all), this);
        return true;
      }
    }
    QToolTip::hideText();
    e->ignore();
    return true;
  }
  return QWidget::event(e);
}

// Must match yh in PaintDiagram, a font height plus 6 below the band top; LowY likewise matches
// yl, 6 above the band bottom.
int TTimingDiagram::HighY(int row) const {
  const QRect r = RowRect(row);
  return r.top() + QFontMetrics(font()).height() + 6;
}

int TTimingDiagram::LowY(int row) const { return RowRect(row).bottom() - 6; }

QSize TTimingDiagram::minimumSizeHint() const {
  const int fh = fontMetrics().height();
  // Each row needs two font heights plus 18 pixels for its label line and the gap between high and
  // low; the axis strip adds a font height plus 14.
  return {kGutter + 320, fh + 14 + RowCount() * (2 * fh + 18)};
}

double TTimingDiagram::TimeAtX(double x) const {
  const QRect plot = PlotRect();
  // Linear mapping over the widget's own PlotRect, the inverse of XAtTime; neither applies to an
  // export area.
  return t0_ + (x - plot.left()) / plot.width() * (t1_ - t0_);
}

double TTimingDiagram::XAtTime(double t) const {
  const QRect plot = PlotRect();
  return plot.left() + (t - t0_) / (t1_ - t0_) * plot.width();
}

vm::Diagram TTimingDiagram::ComputeFor(const QRect &area) const {
  if (!hasInput_) return vm::Diagram{t0_, t1_, 0, {}, {}};
  return vm::ComputeDiagram(input_, t0_, t1_, PlotRectIn(area).width());
}

const vm::Diagram &TTimingDiagram::Current() const {
  // The model is computed for a number of pixel columns, so a change of plot width also makes it
  // stale; a change of height alone keeps it.
  if (!cache_ || cacheWidth_ != PlotRect().width()) {
    cache_ = ComputeFor(rect());
    cacheWidth_ = PlotRect().width();
  }
  return *cache_;
}

void TTimingDiagram::PaintDiagram(QPainter &p, const QRect &area, const vm::Diagram &d) const {
  const QPalette &pal = palette();
  const QColor text = pal.color(QPalette::Text);
  const QColor grey = pal.color(QPalette::Disabled, QPalette::Text);
  const QColor base = pal.color(QPalette::Base);
  // Grid colour 45% of the way from Base to Mid, kept opaque.
  const QColor grid = Mix(base, pal.color(QPalette::Mid), 0.45);
  p.fillRect(area, base);
  const QRect plot = PlotRectIn(area);
  const double span = t1_ - t0_;
  auto X = [&](double t) { return plot.left() + (t - t0_) / span * plot.width(); };
  const QFontMetrics fm(font());

  // Row bands, alternating so a row's label reads against its own trace.
  const int rows = d.rows.empty() ? 0 : int(d.rows.size());
  for (int r = 0; r < rows; ++r)
    if (r % 2) p.fillRect(RowRectIn(area, r), pal.color(QPalette::AlternateBase));

  // Time axis and grid.
  p.setPen(text);
  // About one grid line per 90 pixels: a 1 µs span over 900 pixels gives raw 1e-7 and a step of
  // 1e-7.
  const double step = NiceStep(span * 90 / plot.width());
  // k counts whole steps, so every line sits on a multiple of step.
  for (double k = std::ceil(t0_ / step); k * step <= t1_; k += 1) {
    // ceil can give -0.0 for k; the line at k = 0 is labelled with a plain 0.
    const double t = std::fabs(k) < 0.5 ? 0 : k * step;
    const double x = X(t);
    VLine(p, x, plot.top(), plot.bottom(), grid);
    VLine(p, x, plot.top() - 4, plot.top(), text);
    const QString label = Q(vm::FormatTimeShort(t));
    const int w = fm.horizontalAdvance(label);
    // Each label centres on its line but is kept inside the area, so the first and last stay
    // whole.
    p.drawText(QPointF(std::clamp(x - w / 2.0, double(area.left()), double(area.right() - w)),
                       area.top() + fm.ascent() + 2),
               label);
  }
  p.fillRect(QRect(plot.left(), plot.top(), plot.width(), 1), text);

  // With no rows only the axis, the grid and a hint are drawn.
  if (d.rows.empty()) {
    p.setPen(grey);
    p.drawText(plot, Qt::AlignCenter, tr("No settings to draw yet"));
    return;
  }

  // Period starts, where they are far enough apart to help the eye.
  const double period = input_.System.Period;
  // Dotted period lines only when periods lie at least 8 pixels apart, and none before time 0.
  if (period > 0 && period / span * plot.width() >= 8) {
    const QColor dots = Mix(base, pal.color(QPalette::Mid), 0.8);
    for (double k = std::max(0.0, std::ceil(t0_ / period)); k * period <= t1_; k += 1)
      VLine(p, X(k * period), plot.top(), plot.bottom(), dots, 2);
  }

  QFont bold = font();
  bold.setBold(true);
  for (int r = 0; r < rows; ++r) {
    const vm::DiagramRow &row = d.rows[size_t(r)];
    const QRect band = RowRectIn(area, r);
    const double yh = band.top() + fm.height() + 6;
    const double yl = band.bottom() - 6;
    const QColor ink = row.disabled ? grey : text;

    p.setFont(bold);
    p.setPen(ink);
    p.drawText(QRect(band.left() + 6, band.top(), kGutter - 8, band.height()),
               Qt::AlignLeft | Qt::AlignVCenter, Q(row.name));
    p.setFont(font());
    if (row.overrun) {
      p.setPen(Qt::NoPen);
      p.setBrush(WarningColor());
      // A red dot with "!" at the gutter's right end marks a row with an overrun.
      const QRectF dot(band.left() + kGutter - 18, band.center().y() - 6, 12, 12);
      p.drawEllipse(dot);
      p.setPen(Qt::white);
      p.drawText(dot, Qt::AlignCenter, QStringLiteral("!"));
      p.setBrush(Qt::NoBrush);
    }
    p.setPen(ink);
    const QRect labelRect = LabelRectIn(area, r);
    p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(LabelsOf(row), Qt::ElideRight, labelRect.width()));

    // Parts of pulses past the next period start.
    const QColor warn = Mix(base, WarningColor(), 0.3);
    for (const vm::Overrun &o : row.overruns) {
      // Each overrun is at least one pixel wide so a short one stays visible, and reaches 2 pixels
      // past the high and low lines.
      const int x0 = int(X(o.from)), x1 = std::max(int(X(o.to)), x0 + 1);
      p.fillRect(QRect(x0, int(yh) - 2, x1 - x0, int(yl - yh) + 4), warn);
    }

    // The trace, in whole-pixel rectangles (see Mix): level stretches,
    // the edges between them, and bands filled between low and high.
    const int th = row.disabled ? 1 : 2;
    // Disabled rows draw 1 pixel dashed strokes, enabled ones 2 pixel solid strokes.
    const int iyh = int(yh), iyl = int(yl);
    const QColor fill = Mix(base, ink, 0.3);
    auto px = [&](double t) { return int(std::floor(X(t))); };
    auto yOf = [&](vm::Level l) { return l == vm::Level::High ? iyh : iyl; };
    auto hseg = [&](int xa, int xb, int yy) {
      if (!row.disabled) {
        // Width xb - xa + th, so a stretch overlaps the edge strokes at both ends and the corners
        // close.
        p.fillRect(QRect(xa, yy - th / 2, xb - xa + th, th), ink);
        return;
      }
      // Dashes of 4 pixels every 7 pixels.
      for (int x = xa; x <= xb; x += 7) p.fillRect(QRect(x, yy, std::min(4, xb - x + 1), 1), ink);
    };
    auto vseg = [&](int x, int ya, int yb) {
      // A vertical edge between ya and yb in either order, lengthened by th to meet the level
      // strokes.
      p.fillRect(QRect(x - th / 2, std::min(ya, yb) - th / 2, th, std::abs(yb - ya) + th), ink);
    };
    // Walks the edges from the row's level at t0, each edge ending the stretch begun at the one
    // before. Entering Band only records where it starts; leaving it fills the band and draws its
    // top and bottom; between High and Low a vertical edge is drawn. No vertical stroke is drawn
    // into or out of a band.
    vm::Level cur = row.initial;
    int xPrev = px(t0_);
    int bandFrom = xPrev;
    auto closeBand = [&](int x) {
      p.fillRect(QRect(bandFrom, iyh, std::max(1, x - bandFrom), iyl - iyh), fill);
      hseg(bandFrom, x, iyh);
      hseg(bandFrom, x, iyl);
    };
    for (const vm::Edge &e : row.edges) {
      const int x = px(e.time);
      if (cur == vm::Level::Band) closeBand(x);
      else hseg(xPrev, x, yOf(cur));
      if (e.level == vm::Level::Band) bandFrom = x;
      else if (cur != vm::Level::Band) vseg(x, yOf(cur), yOf(e.level));
      xPrev = x;
      cur = e.level;
    }
    // Closes the last stretch at the window's right end.
    if (cur == vm::Level::Band) closeBand(px(t1_));
    else hseg(xPrev, px(t1_), yOf(cur));

    // Where the row shows no change, its nearest pulses out of view are
    // pointed to at the edges, with their times.
    const int ymid = (iyh + iyl) / 2;
    auto pointer = [&](double t, bool right) {
      const QString time = Q(vm::FormatTimeShort(t));
      const int w = fm.horizontalAdvance(time);
      // The arrow tip sits 1 pixel inside the plot and points outward; the time text is placed on
      // its inner side.
      const double tip = right ? plot.right() - 1 : plot.left() + 1;
      const double back = right ? tip - 7 : tip + 7;
      QPainterPath arrow;
      arrow.moveTo(tip, ymid);
      arrow.lineTo(back, ymid - 5);
      arrow.lineTo(back, ymid + 5);
      arrow.closeSubpath();
      p.fillPath(arrow, pal.color(QPalette::Highlight));
      const double x = right ? back - 4 - w : back + 4;
      const double y = row.inverted ? iyl - 4 : iyh + fm.ascent() + 2;  // clear of the idle line
      p.setPen(ink);
      p.drawText(QPointF(x, y), time);
    };
    // Disabled rows get no pointers.
    if (!row.disabled && row.pulseAfter) pointer(*row.pulseAfter, true);
    if (!row.disabled && row.pulseBefore) pointer(*row.pulseBefore, false);

    // A row that waits for the external input marks the run start.
    if (row.externalStart && t0_ <= 0 && 0 <= t1_) {
      // A small upward arrow just below the low line at time 0, drawn only when 0 is in view.
      const double x = X(0);
      QPainterPath arrow;
      arrow.moveTo(x, yl + 1);
      arrow.lineTo(x - 4, yl + 6);
      arrow.lineTo(x + 4, yl + 6);
      arrow.closeSubpath();
      p.fillPath(arrow, pal.color(QPalette::Highlight));
    }
  }
}

void TTimingDiagram::PaintCursor(QPainter &p, const vm::Diagram &d) const {
  // No cursor while the pointer is outside the widget, as leaveEvent resets it, or left or right
  // of the plot.
  if (!cursorX_) return;
  const QRect plot = PlotRect();
  const double x = *cursorX_;
  if (x < plot.left() || x > plot.right()) return;
  const QPalette &pal = palette();
  const QFontMetrics fm(font());
  VLine(p, x, plot.top(), plot.bottom(), pal.color(QPalette::Highlight));
  const double t = TimeAtX(x);
  auto tag = [&](const QString &s, const QRectF &box) {
    p.fillRect(box, pal.color(QPalette::ToolTipBase));
    p.setPen(pal.color(QPalette::ToolTipText));
    p.drawText(box, Qt::AlignCenter, s);
  };
  // The time on the axis strip beside the line, the levels in each row's
  // read-out place: none of them covers a trace.
  const QString time = Q(vm::FormatTimeShort(t));
  const int w = fm.horizontalAdvance(time) + 8;
  // The time tag goes right of the line unless it would pass the widget's right edge, else left;
  // it sits in the axis strip at the top.
  const double left = x + 4 + w > rect().right() ? x - 4 - w : x + 4;
  tag(time, QRectF(left, 0, w, fm.height() + 2));
  // Each row's level at the cursor time, in the box ReadoutRect keeps free of traces.
  for (size_t r = 0; r < d.rows.size(); ++r) tag(LevelWord(d.rows[r].LevelAt(t)), ReadoutRect(int(r)));
}

void TTimingDiagram::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const vm::Diagram &d = Current();
  // The cursor is painted here only, so it never appears in Render's exports.
  PaintDiagram(p, rect(), d);
  PaintCursor(p, d);
  // A 1 pixel Highlight frame marks keyboard focus.
  if (hasFocus()) {
    const QColor c = palette().color(QPalette::Highlight);
    const QRect r = rect();
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
  }
}

int TTimingDiagram::ProblemsHeight() const {
  const int lines = int(Current().problems.size());
  // One line per problem plus the heading, and 12 pixels of padding; 0 with no problems, so Render
  // adds no strip.
  return lines ? (lines + 1) * fontMetrics().height() + 12 : 0;
}

void TTimingDiagram::Render(QPainter &p, QSize size, bool withProblems) const {
  const int extra = withProblems ? ProblemsHeight() : 0;
  // The diagram gets the size less the problem strip, which is drawn below it.
  const QRect area(0, 0, size.width(), size.height() - extra);
  // The model for the picture's own width, so an export never draws more
  // (or fewer) edges than its pixels can show.
  const vm::Diagram d = ComputeFor(area);
  p.save();
  p.setFont(font());
  // Antialiasing is set for exports only; paintEvent does not set it.
  p.setRenderHint(QPainter::Antialiasing, true);
  PaintDiagram(p, area, d);
  if (extra) {
    const QFontMetrics fm(font());
    p.fillRect(QRect(0, area.bottom() + 1, size.width(), extra), palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Text));
    // The heading sits 6 pixels below the diagram, then one line per problem.
    double y = area.bottom() + 6 + fm.ascent();
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.drawText(QPointF(8, y), tr("Problems"));
    p.setFont(font());
    for (const std::string &line : d.problems) {
      y += fm.height();
      p.drawText(QPointF(8, y), Q(line));
    }
  }
  // The caller's painter gets back its own font, pen and hints.
  p.restore();
}

void TTimingDiagram::wheelEvent(QWheelEvent *e) {
  const QPoint delta = e->angleDelta();
  // The vertical wheel first, else the horizontal one; at 120 units a notch, a delta of 240 zooms
  // in by 0.8² = 0.64 and -120 zooms out by 1.25.
  const int notches = delta.y() ? delta.y() : delta.x();
  if (!notches) return;
  ZoomAround(TimeAtX(e->position().x()), std::pow(kWheelStep, notches / 120.0));
  e->accept();
}

void TTimingDiagram::mousePressEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton) return;
  // The view at press time is kept; each move pans from it, so rounding does not build up over a
  // drag.
  dragFrom_ = e->position().toPoint();
  dragT0_ = t0_;
  dragT1_ = t1_;
  setCursor(Qt::ClosedHandCursor);
}

void TTimingDiagram::mouseMoveEvent(QMouseEvent *e) {
  cursorX_ = e->position().x();
  if (dragFrom_ && (e->buttons() & Qt::LeftButton)) {
    // The pixels moved since the press, in seconds at the press-time scale; subtracting moves the
    // content with the pointer.
    const double dt = (e->position().x() - dragFrom_->x()) / PlotRect().width() * (dragT1_ - dragT0_);
    SetView(dragT0_ - dt, dragT1_ - dt);
  }
  // Repaints on every move for the cursor line, dragging or not.
  update();
}

void TTimingDiagram::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton) return;
  dragFrom_.reset();
  setCursor(Qt::CrossCursor);
}

void TTimingDiagram::mouseDoubleClickEvent(QMouseEvent *e) {
  // Returns to the default view and marks it fitted, so later inputs refit again.
  if (e->button() == Qt::LeftButton) FitDefault();
}

void TTimingDiagram::leaveEvent(QEvent *) {
  cursorX_.reset();
  update();
}

void TTimingDiagram::keyPressEvent(QKeyEvent *e) {
  const QRect plot = PlotRect();
  // Keyboard zoom pivots on the cursor time while the pointer is over the plot, else on the
  // window's centre.
  const double pivot = cursorX_ && *cursorX_ >= plot.left() && *cursorX_ <= plot.right()
                           ? TimeAtX(*cursorX_)
                           : (t0_ + t1_) / 2;
  switch (e->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Up: ZoomAround(pivot, kWheelStep); break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
    case Qt::Key_Down: ZoomAround(pivot, 1 / kWheelStep); break;
    case Qt::Key_Left: PanBy(-0.1); break;
    case Qt::Key_Right: PanBy(0.1); break;
    case Qt::Key_Home: FitDefault(); break;
    // Other keys go on to QWidget unhandled.
    default: QWidget::keyPressEvent(e); return;
  }
  e->accept();
}
