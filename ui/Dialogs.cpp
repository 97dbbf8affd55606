/*
 * Keeps two process-wide hooks, one for message boxes and one for input boxes, as function-local
 * statics. ShowMessage and ShowInput call the installed hook when there is one and otherwise open
 * a real Qt dialog. The Set functions swap in a new hook and return the previous one.
 */
#include "ui/Dialogs.h"

#include <QInputDialog>
#include <QLineEdit>

#include "ui/PlainText.h"

namespace vm {

static MessageHook &messageHook() {
  static MessageHook h;
  return h;
}
static InputHook &inputHook() {
  static InputHook h;
  return h;
}

MessageHook SetMessageHook(MessageHook hook) {
  MessageHook old = messageHook();
  messageHook() = std::move(hook);
  return old;
}

InputHook SetInputHook(InputHook hook) {
  InputHook old = inputHook();
  inputHook() = std::move(hook);
  return old;
}

// Lets a caller consult the hook alone, with no box shown as a fallback.
std::optional<QMessageBox::StandardButton> AskMessageHook(const MessageRequest &req) {
  if (!messageHook()) return std::nullopt;
  return messageHook()(req);
}

QMessageBox::StandardButton ShowMessage(QWidget *parent, const MessageRequest &req) {
  if (messageHook()) return messageHook()(req);
  QMessageBox box(req.icon, req.title, req.text, req.buttons, parent);
  if (!req.informativeText.isEmpty()) box.setInformativeText(req.informativeText);
  if (!req.detailedText.isEmpty()) box.setDetailedText(req.detailedText);
  // The texts often quote the instrument, a file or the network.
  box.setTextFormat(Qt::PlainText);
  PlainLabels(&box);
  // The int from exec is cast back to the pressed StandardButton.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowInfo(QWidget *parent, const QString &text) {
  MessageRequest r;
  // The title is fixed; only the text varies.
  r.title = QStringLiteral("VM5200_GUI");
  r.text = text;
  ShowMessage(parent, r);
}

QString ShowInput(QWidget *parent, const QString &title, const QString &prompt,
                  const QString &initial, bool *ok, bool password) {
  // The hook receives only the title, the prompt and ok; the initial text and the password flag do
  // not reach it.
  if (inputHook()) return inputHook()(title, prompt, ok);
  return QInputDialog::getText(parent, title, prompt,
                               password ? QLineEdit::Password : QLineEdit::Normal, initial, ok);
}

}  // namespace vm
