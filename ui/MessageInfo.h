#pragma once
// TMessageForm: the small progress window ("Initializing") shown while the
// configuration or the calibration is read. It takes no input, except while
// a file is replayed: then a Cancel button lets the user stop the replay.
#include <QWidget>

class QLabel;
class QPushButton;

class TMessageForm : public QWidget {
  Q_OBJECT
 public:
  explicit TMessageForm(QWidget *parent = nullptr);
  ~TMessageForm() override;
  QLabel *MessageLabel = nullptr;
  QPushButton *CancelBtn = nullptr;  // shown only between BeginCancellable and EndCancellable

  // A replay that may be stopped: shows Cancel (enabled, not yet pressed).
  void BeginCancellable();
  // Back to the plain progress window.
  void EndCancellable();
  // Whether Cancel was pressed since BeginCancellable; the replay loop asks
  // after the events it dispatches.
  bool CancelRequested() const { return FCancelRequested; }

 private:
  bool FCancelRequested = false;
};
