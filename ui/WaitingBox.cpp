/*
 * Builds a non-modal message box and runs a nested event loop, so a caller can wait for an answer
 * while the window keeps working. Wait sets FWaiting and FLoop; Finish, reached from the standard
 * buttons, reject or Settle, stores the answer and quits that loop. Once the wait is over, Finish
 * reports the button through Answered instead. The note, status and offer rows are made in the
 * constructor; after that their setters only refill them and show or hide them.
 */
#include "ui/WaitingBox.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace vm {

WaitingBox::WaitingBox(QWidget *parent, const MessageRequest &req) : QDialog(parent), FRequest(req) {
  setObjectName(QStringLiteral("WaitingBox"));
  setWindowTitle(req.title);
  setModal(false);
  setWindowModality(Qt::NonModal);

  auto *top = new QHBoxLayout;
  if (req.icon != QMessageBox::NoIcon) {
    auto *icon = new QLabel(this);
    // Any other icon value falls back to the warning pixmap.
    QStyle::StandardPixmap kind = QStyle::SP_MessageBoxWarning;
    if (req.icon == QMessageBox::Critical) kind = QStyle::SP_MessageBoxCritical;
    if (req.icon == QMessageBox::Information) kind = QStyle::SP_MessageBoxInformation;
    if (req.icon == QMessageBox::Question) kind = QStyle::SP_MessageBoxQuestion;
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(kind, nullptr, this).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
  }
  auto *text = new QLabel(req.text, this);
  text->setObjectName(QStringLiteral("WaitingText"));
  text->setTextFormat(Qt::PlainText);
  if (!req.informativeText.isEmpty()) {
    // Why, under the question (a dropped connection's reason).
    auto *why = new QLabel(req.informativeText, this);
    why->setObjectName(QStringLiteral("WaitingDetail"));
    why->setTextFormat(Qt::PlainText);
    why->setWordWrap(true);
    auto *texts = new QVBoxLayout;
    texts->addWidget(text);
    texts->addWidget(why);
    top->addLayout(texts, 1);
  } else {
    top->addWidget(text, 1);
  }

  FNote = new QLabel(this);
  FNote->setObjectName(QStringLiteral("WaitingNote"));
  FNote->setTextFormat(Qt::PlainText);
  FNoteButton = new QPushButton(this);
  FNoteButton->setObjectName(QStringLiteral("WaitingNoteButton"));
  FNoteButton->setAutoDefault(false);
  auto *note = new QHBoxLayout;
  note->addWidget(FNote, 1);
  note->addWidget(FNoteButton);

  FStatus = new QLabel(this);
  FStatus->setObjectName(QStringLiteral("WaitingStatus"));
  FStatus->setTextFormat(Qt::PlainText);
  FStatus->setWordWrap(true);

  FOffer = new QLabel(this);
  FOffer->setObjectName(QStringLiteral("WaitingOffer"));
  FOffer->setTextFormat(Qt::PlainText);
  FConnect = new QPushButton(QStringLiteral("Connect"), this);
  FConnect->setObjectName(QStringLiteral("WaitingConnect"));
  FConnect->setAutoDefault(false);
  FKeepWaiting = new QPushButton(QStringLiteral("Keep Waiting"), this);
  FKeepWaiting->setObjectName(QStringLiteral("WaitingKeep"));
  FKeepWaiting->setAutoDefault(false);
  auto *offer = new QHBoxLayout;
  offer->addWidget(FOffer, 1);
  offer->addWidget(FConnect);
  offer->addWidget(FKeepWaiting);

  auto *buttons = new QDialogButtonBox(this);
  for (const auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Ignore, QMessageBox::Ok})
    if (req.buttons & b) {
      // The cast relies on QMessageBox and QDialogButtonBox sharing the values of these standard
      // buttons.
      QPushButton *p = buttons->addButton(QDialogButtonBox::StandardButton(int(b)));
      connect(p, &QPushButton::clicked, this, [this, b] { Finish(b); });
    }

  auto *all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(note);
  all->addWidget(FStatus);
  all->addLayout(offer);
  all->addWidget(buttons);
  // Empty texts hide the optional rows, so a fresh box shows only its text and buttons.
  SetNote({});
  SetStatus({});
  SetOffer({});

  connect(FNoteButton, &QPushButton::clicked, this, &WaitingBox::NoteAction);
  connect(FConnect, &QPushButton::clicked, this, &WaitingBox::ConnectChosen);
  // Keep Waiting hides the offer row before telling listeners.
  connect(FKeepWaiting, &QPushButton::clicked, this, [this] {
    SetOffer({});
    Q_EMIT KeepWaitingChosen();
  });
}

void WaitingBox::SetNote(const QString &text, const QString &action) {
  FNote->setText(text);
  FNote->setVisible(!text.isEmpty());
  FNoteButton->setText(action);
  FNoteButton->setVisible(!text.isEmpty() && !action.isEmpty());
}

void WaitingBox::SetOffer(const QString &text) {
  FOffer->setText(text);
  // The casts give the initializer list one element type.
  for (QWidget *w : {static_cast<QWidget *>(FOffer), static_cast<QWidget *>(FConnect),
                     static_cast<QWidget *>(FKeepWaiting)})
    w->setVisible(!text.isEmpty());
  // Resizes the box to fit the rows now visible.
  adjustSize();
}

void WaitingBox::SetStatus(const QString &text) {
  FStatus->setText(text);
  FStatus->setVisible(!text.isEmpty());
  adjustSize();
}

QString WaitingBox::Note() const { return FNote->isHidden() ? QString() : FNote->text(); }
QString WaitingBox::OfferText() const { return FOffer->isHidden() ? QString() : FOffer->text(); }

QMessageBox::StandardButton WaitingBox::Wait() {
  // Ended by the program's end (every event loop is told to quit) unless a
  // button or Settle says otherwise.
  FAnswer = QMessageBox::Cancel;
  FWaiting = true;
  show();
  raise();
  // QPointer notices if the box is deleted while the loop runs; then no member may be touched, so
  // the answer is Cancel.
  QPointer<WaitingBox> self(this);
  QEventLoop loop;
  // FLoop lets Finish quit this loop from a button handler.
  FLoop = &loop;
  loop.exec();
  if (!self) return QMessageBox::Cancel;
  FLoop = nullptr;
  FWaiting = false;
  return FAnswer;
}

void WaitingBox::Finish(QMessageBox::StandardButton answer) {
  // With no wait running, the answer cannot be returned from Wait, so it goes out as a signal.
  if (!FWaiting) {
    Q_EMIT Answered(answer);
    return;
  }
  FAnswer = answer;
  if (FLoop) FLoop->quit();
}

void WaitingBox::Settle() {
  // Does nothing outside a wait, so Settle never emits Answered.
  if (FWaiting) Finish(QMessageBox::NoButton);
}

// Escape and the window's close button both end here; because QDialog::reject is not called, the
// box does not hide.
void WaitingBox::reject() { Finish(QMessageBox::Cancel); }

}  // namespace vm
