#pragma once
// A warning box that does not block the window: its text and buttons are
// those of a message box, and the program goes on (the user may edit, the
// program may settle the question itself) until a button is pressed. Under
// the text it can show a note with a button of its own (what waits, and a
// way to drop it), a line on what the program found, and an offer with
// "Connect" and "Keep Waiting". It may stay up after its wait has ended
// (the program tries again with it on show); a button pressed then is
// told by Answered.
#include <QDialog>
#include <QMessageBox>

#include "ui/Dialogs.h"

class QEventLoop;
class QLabel;
class QPushButton;
class QWidget;

namespace vm {

class WaitingBox : public QDialog {
  Q_OBJECT

 public:
  WaitingBox(QWidget *parent, const MessageRequest &req);

  // Shows the box and runs the window's events until a button is pressed
  // (that button) or Settle is called (NoButton); closed another way or
  // by the program's end: Cancel. The box stays on show: the caller closes
  // it. (A message hook is the caller's to ask, vm::AskMessageHook, before
  // anything is changed for the wait.)
  QMessageBox::StandardButton Wait();
  // The question has been answered by events: the wait ends.
  void Settle();
  bool Waiting() const { return FWaiting; }

  // The note under the text and its button; an empty text hides both.
  void SetNote(const QString &text, const QString &action = {});
  // The offer line and its two buttons; an empty text hides them.
  void SetOffer(const QString &text);
  // The line on what the program found; an empty text hides it.
  void SetStatus(const QString &text);
  const MessageRequest &Request() const { return FRequest; }
  QString Note() const;
  QString OfferText() const;

 Q_SIGNALS:
  void NoteAction();
  void ConnectChosen();
  void KeepWaitingChosen();
  // A button pressed (Cancel: closed) while no wait runs.
  void Answered(QMessageBox::StandardButton answer);

 private:
  void Finish(QMessageBox::StandardButton answer);
  void reject() override;

  MessageRequest FRequest;
  QLabel *FNote = nullptr;
  QLabel *FStatus = nullptr;
  QPushButton *FNoteButton = nullptr;
  QLabel *FOffer = nullptr;
  QPushButton *FConnect = nullptr;
  QPushButton *FKeepWaiting = nullptr;
  QMessageBox::StandardButton FAnswer = QMessageBox::NoButton;
  bool FWaiting = false;
  QEventLoop *FLoop = nullptr;
};

}  // namespace vm
