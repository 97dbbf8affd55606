/*
 * A top-level window holding the timing diagram over a list of its problems, with buttons that
 * save the picture as SVG or PNG or copy it. Follow either links it to a live instrument, whose
 * change signals mark the input stale and queue one catch-up, or, in demo mode, adds a plan panel
 * whose edits feed the diagram directly. A catch-up runs only while the window shows and no
 * initialisation readback runs; showing or restoring the window tries again. Exports render the
 * diagram afresh at ExportSize with the problems below, and ProbeText and EdgesNear give text
 * dumps of the present model.
 */
#include "diagram/TimingDiagramForm.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QImageWriter>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSplitter>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/core/Numbers.h"
#include "diagram/DiagramPlanPanel.h"
#include "diagram/core/DemoPlan.h"
#include "instrument/Instrument.h"
#include "ui/Accessible.h"
#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"

namespace {

QString Seconds(double t) { return QString::fromStdString(vm::FormatFixed(t, 13)); }

QString RowFlags(const vm::DiagramRow &r) {
  // The row's initial level letter and each flag as 0 or 1, for ProbeText.
  return QStringLiteral("%1 disabled=%2 inverted=%3 merged=%4 external=%5 overrun=%6")
      .arg(QLatin1String(vm::LevelLetter(r.initial)))
      .arg(int(r.disabled))
      .arg(int(r.inverted))
      .arg(int(r.merged))
      .arg(int(r.externalStart))
      .arg(int(r.overrun));
}

vm::TDiagramInput InputOf(const TInstrument &instrument) {
  vm::TDiagramInput in;
  in.System = instrument.System();
  // The shot count draws nothing: a running counter must not redraw the
  // diagram at every status poll.
  in.System.ShotCount = 0;
  in.Channels = instrument.Channels();
  in.Limits = instrument.Limits();
  in.ChannelCount = instrument.ChannelCount();
  return in;
}

bool Fail(QString *error, const QString &why) {
  // Stores the reason when asked and returns false, so a caller can end with `ok || Fail(...)`.
  if (error) *error = why;
  return false;
}

}  // namespace

TTimingDiagramForm::TTimingDiagramForm(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("TimingDiagramForm"));
  setWindowTitle(QStringLiteral("Timing Diagram"));

  diagram_ = new TTimingDiagram(this);
  problems_ = new QListWidget(this);
  problems_->setObjectName(QStringLiteral("ProblemList"));
  // The list only shows text: it takes neither selection nor focus.
  problems_->setSelectionMode(QAbstractItemView::NoSelection);
  problems_->setFocusPolicy(Qt::NoFocus);

  auto *split = new QSplitter(Qt::Vertical, this);
  split->setObjectName(QStringLiteral("DiagramSplitter"));
  // Neither pane can collapse; added height goes to the diagram.
  split->setChildrenCollapsible(false);
  split->addWidget(diagram_);
  split->addWidget(problems_);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  split->setSizes({520, 90});

  saveSvg_ = new QPushButton(QStringLiteral("Save as SVG"), this);
  saveSvg_->setObjectName(QStringLiteral("SaveSvgBtn"));
  savePng_ = new QPushButton(QStringLiteral("Save as PNG"), this);
  savePng_->setObjectName(QStringLiteral("SavePngBtn"));
  copy_ = new QPushButton(QStringLiteral("Copy to Clipboard"), this);
  copy_->setObjectName(QStringLiteral("CopyBtn"));
  for (QPushButton *b : {saveSvg_, savePng_, copy_}) b->setAutoDefault(false);
  vm::SetAccessibleText(diagram_, QStringLiteral("Timing diagram"),
                        QStringLiteral("T0 and every channel's pulses over time. Plus and minus or "
                                       "up and down zoom, left and right pan, Home fits the view"));
  vm::SetAccessibleText(problems_, QStringLiteral("Problems of the settings"));
  vm::SetAccessibleText(saveSvg_, QStringLiteral("Save as SVG"),
                        QStringLiteral("Writes the diagram to an SVG picture file"));
  vm::SetAccessibleText(savePng_, QStringLiteral("Save as PNG"),
                        QStringLiteral("Writes the diagram to a PNG picture file"));
  vm::SetAccessibleText(copy_, QStringLiteral("Copy to Clipboard"),
                        QStringLiteral("Copies the diagram's picture to the clipboard"));
  connect(saveSvg_, &QPushButton::clicked, this, [this] { AskAndSave(true); });
  connect(savePng_, &QPushButton::clicked, this, [this] { AskAndSave(false); });
  connect(copy_, &QPushButton::clicked, this, [this] { CopyToClipboard(); });

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(saveSvg_);
  buttons->addWidget(savePng_);
  buttons->addWidget(copy_);
  buttons->addStretch(1);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(split, 1);
  layout->addLayout(buttons);

  // Each recompute refreshes the list; the call below fills it for the empty start.
  connect(diagram_, &TTimingDiagram::DiagramChanged, this, &TTimingDiagramForm::ShowProblems);
  ShowProblems();
  resize(1000, 680);
  diagram_->setFocus();
}

void TTimingDiagramForm::SetInput(const vm::TDiagramInput &input) { diagram_->SetInput(input); }

void TTimingDiagramForm::Follow(const TInstrument &instrument) {
  // Drops the links to any instrument followed before.
  if (instrument_) disconnect(instrument_, nullptr, this, nullptr);
  instrument_ = nullptr;
  // In demo mode no instrument is followed; the plan panel supplies the input.
  if (instrument.DemoMode()) {
    ShowPlan();
    return;
  }
  // Leaving demo mode removes a panel made before; deleting null does nothing.
  delete plan_;
  plan_ = nullptr;
  instrument_ = &instrument;
  connect(&instrument, &TInstrument::ChannelChanged, this, [this] { InstrumentChanged(); });
  connect(&instrument, &TInstrument::SystemChanged, this, [this] { InstrumentChanged(); });
  connect(&instrument, &TInstrument::ConfigurationRead, this, [this] { InstrumentChanged(); });
  connect(&instrument, &TInstrument::ChannelCountChanged, this, [this] { InstrumentChanged(); });
  connect(&instrument, &TInstrument::SettingsRestored, this, [this] { InstrumentChanged(); });
  // A change told while a readback still ran (its end, an error box it
  // waits on) is caught up once the readback is over.
  connect(&instrument, &TInstrument::BusyChanged, this, [this] {
    // Only a change missed while busy is caught up.
    if (stale_) InstrumentChanged();
  });
  // Takes the instrument's settings at once, or queues them until the window shows.
  InstrumentChanged();
}

void TTimingDiagramForm::ShowPlan() {
  if (!plan_) {
    // Made once, from the demo input, and placed between the splitter and the button row at layout
    // index 1.
    plan_ = new TDiagramPlanPanel(vm::DemoDiagramInput(), this);
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, plan_);
    connect(plan_, &TDiagramPlanPanel::Edited, this, [this] { SetInput(plan_->Input()); });
    // The diagram keeps the room it had; the panel adds its own.
    resize(size().expandedTo(plan_->sizeHint()) + QSize(0, plan_->sizeHint().height()));
  }
  // Each call shows the panel's present input, which may already be edited.
  SetInput(plan_->Input());
}

QRect TTimingDiagramForm::BesideGeometry(const QRect &mainFrame, const QSize &frame,
                                        const QRect &available, int minWidth) {
  // Within [lo, lo + room) when it fits, else at lo: the title bar stays reachable.
  auto inside = [](int v, int lo, int length, int room) { return std::max(lo, std::min(v, lo + room - length)); };
  const int y = inside(mainFrame.top(), available.top(), frame.height(), available.height());
  const int rightRoom = available.right() - mainFrame.right();
  const int leftRoom = mainFrame.left() - available.left();
  // Narrowed to the wider side's room, never below minWidth nor widened.
  const int width = std::min(frame.width(), std::max(minWidth, std::max(rightRoom, leftRoom)));
  if (width <= rightRoom) return {mainFrame.right() + 1, y, width, frame.height()};
  if (width <= leftRoom) return {mainFrame.left() - width, y, width, frame.height()};
  constexpr int kOffset = 40;
  return {inside(mainFrame.left() + kOffset, available.left(), frame.width(), available.width()),
          inside(mainFrame.top() + kOffset, available.top(), frame.height(), available.height()),
          frame.width(), frame.height()};
}

void TTimingDiagramForm::PlaceBeside(const QWidget &main) {
  const QScreen *screen = main.screen();
  if (!screen) return;
  // This window has no frame before it is first shown: take the main window's.
  const QSize margins = main.frameGeometry().size() - main.geometry().size();
  // Narrower than this, the time axis and the labels crowd each other.
  constexpr int kUsableWidth = 560;
  // BesideGeometry works in frame sizes, so the margins are added here and taken off again for
  // resize.
  const int minWidth = std::max(kUsableWidth, minimumSizeHint().width()) + margins.width();
  const QRect r =
      BesideGeometry(main.frameGeometry(), size() + margins, screen->availableGeometry(), minWidth);
  resize(r.size() - margins);
  move(r.topLeft());
}

// A hidden or minimized window takes no updates; it catches up when shown or restored.
bool TTimingDiagramForm::Showing() const { return isVisible() && !isMinimized(); }

void TTimingDiagramForm::InstrumentChanged() {
  // Any number of signals before the queued call runs collapse into one CatchUp; while not showing
  // only stale_ is set.
  stale_ = true;
  if (!Showing() || scheduled_) return;
  scheduled_ = true;
  // Queued so the instrument's signal handling ends before its state is read.
  QMetaObject::invokeMethod(this, [this] {
    scheduled_ = false;
    CatchUp();
  }, Qt::QueuedConnection);
}

void TTimingDiagramForm::CatchUp() {
  if (!stale_ || !instrument_ || !Showing()) return;
  // A readback dispatches events between its replies: the caches are half
  // read then. Its end tells the change, and the catch-up follows that.
  if (instrument_->Running(vm::Work::Initialisation)) return;
  // Cleared only once the input is actually taken.
  stale_ = false;
  // An input equal to the last leaves the diagram untouched, so a catch-up with no real change
  // neither recomputes nor refits.
  SetInput(InputOf(*instrument_));
}

void TTimingDiagramForm::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  // Laid out by now, so Tab can follow what the window shows.
  vm::OrderFocusByPage(this);
  CatchUp();  // before the first paint, so a reopened window never shows old settings
}

void TTimingDiagramForm::changeEvent(QEvent *e) {
  QWidget::changeEvent(e);
  // Restoring from minimized counts as showing again.
  if (e->type() == QEvent::WindowStateChange) CatchUp();
}

void TTimingDiagramForm::ShowProblems() {
  problems_->clear();
  // The problems come from the diagram's input itself, not from the drawn model.
  const std::vector<std::string> list = vm::DiagramProblems(diagram_->Input());
  for (const std::string &p : list) problems_->addItem(QString::fromStdString(p));
  if (list.empty()) {
    auto *none = new QListWidgetItem(tr("No problems found."), problems_);
    // With no flags the placeholder is greyed and inert.
    none->setFlags(Qt::NoItemFlags);
  }
}

QSize TTimingDiagramForm::ExportSize() const {
  // A window never shown has no size of its own yet: export at the
  // diagram's preferred size then.
  const QSize shown = diagram_->isVisible() ? diagram_->size() : diagram_->sizeHint();
  // Never below the diagram's minimum size, plus the problem strip Render draws under it.
  const QSize size = shown.expandedTo(diagram_->minimumSizeHint());
  return QSize(size.width(), size.height() + diagram_->ProblemsHeight());
}

bool TTimingDiagramForm::SaveSvg(const QString &path, QString *error) const {
  QSaveFile file(path);
  // QSaveFile writes aside and replaces the file only on commit, so a failed export leaves an old
  // file whole.
  if (!file.open(QIODevice::WriteOnly)) return Fail(error, file.errorString());
  const QSize size = ExportSize();
  QSvgGenerator svg;
  svg.setOutputDevice(&file);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setTitle(QStringLiteral("Timing Diagram"));
  {
    // The painter ends at the brace, finishing the SVG before the file's error state is read.
    QPainter p(&svg);
    diagram_->Render(p, size, true);
  }
  if (file.error() != QFileDevice::NoError) {
    const QString why = file.errorString();
    // Discards the partial output.
    file.cancelWriting();
    return Fail(error, why);
  }
  return file.commit() || Fail(error, file.errorString());
}

QImage TTimingDiagramForm::ExportImage() const {
  const QSize size = ExportSize();
  const qreal dpr = diagram_->devicePixelRatioF();
  // Sized in device pixels at the diagram's ratio, so the picture is as sharp as on screen while
  // Render still works in logical units.
  QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  // Filled first, as a new QImage's pixels are undefined.
  image.fill(diagram_->palette().color(QPalette::Base));
  {
    QPainter p(&image);
    diagram_->Render(p, size, true);
  }
  return image;
}

bool TTimingDiagramForm::SavePng(const QString &path, QString *error) const {
  const QImage image = ExportImage();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return Fail(error, file.errorString());
  QImageWriter writer(&file, "png");
  if (!writer.write(image)) {
    const QString why = writer.errorString();
    file.cancelWriting();
    return Fail(error, why);
  }
  return file.commit() || Fail(error, file.errorString());
}

void TTimingDiagramForm::CopyToClipboard() const {
  const QImage image = ExportImage();
  // The same picture the PNG export writes.
  QApplication::clipboard()->setImage(image);
}

void TTimingDiagramForm::AskAndSave(bool svg) {
  QFileDialog dialog(this, svg ? tr("Save as SVG") : tr("Save as PNG"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(svg ? tr("SVG picture (*.svg)") : tr("PNG picture (*.png)"));
  dialog.setDefaultSuffix(svg ? QStringLiteral("svg") : QStringLiteral("png"));
  dialog.selectFile(svg ? QStringLiteral("TimingDiagram.svg") : QStringLiteral("TimingDiagram.png"));
  const QString path = vm::ExecFileDialog(&dialog);
  // An empty path saves nothing.
  if (path.isEmpty()) return;
  QString why;
  // On failure a warning names the path and the reason Fail stored.
  if (svg ? SaveSvg(path, &why) : SavePng(path, &why)) return;
  vm::MessageRequest req;
  req.icon = QMessageBox::Warning;
  req.title = windowTitle();
  req.text = tr("Could not write %1: %2").arg(path, why);
  vm::ShowMessage(this, req);
}

QString TTimingDiagramForm::ProbeText() const {
  const vm::Diagram &d = diagram_->Current();
  // The first line holds the window's start and end in seconds and the model's column count.
  QString out = QStringLiteral("view %1 %2 %3\n").arg(Seconds(d.t0), Seconds(d.t1)).arg(d.columns);
  // At most 64 edges per row are listed, while the row line gives the full count.
  constexpr size_t kProbeEdges = 64;
  for (const vm::DiagramRow &r : d.rows) {
    // Row names lose their spaces, so each line splits on spaces into fields.
    out += QStringLiteral("row %1 %2 %3\n")
               .arg(QString::fromStdString(r.name).remove(' '), RowFlags(r))
               .arg(r.edges.size());
    QStringList edges;
    for (size_t i = 0; i < r.edges.size() && i < kProbeEdges; ++i)
      edges << Seconds(r.edges[i].time) + ':' + QLatin1String(vm::LevelLetter(r.edges[i].level));
    out += QStringLiteral("edges %1 %2\n").arg(QString::fromStdString(r.name).remove(' '), edges.join(' '));
  }
  for (const std::string &p : d.problems) out += QStringLiteral("problem %1\n").arg(QString::fromStdString(p));
  return out;
}

QString TTimingDiagramForm::EdgesNear(double t, double span) const {
  const vm::Diagram &d = diagram_->Current();
  QString out;
  for (const vm::DiagramRow &r : d.rows) {
    QStringList edges;
    // Every edge within span of t, both ends included, after the row's level at t.
    for (const vm::Edge &e : r.edges)
      if (std::abs(e.time - t) <= span)
        edges << Seconds(e.time) + ':' + QLatin1String(vm::LevelLetter(e.level));
    out += QStringLiteral("near %1 %2 %3\n")
               .arg(QString::fromStdString(r.name).remove(' '),
                    QLatin1String(vm::LevelLetter(r.LevelAt(t))), edges.join(' '));
  }
  return out;
}
