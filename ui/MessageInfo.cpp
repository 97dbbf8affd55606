/*
 * Builds the progress window and switches it between a plain state that ignores input and a
 * cancellable state, in which Cancel sets the flag the replay loop polls. BeginCancellable clears
 * any flag left by an earlier replay, so it must come before each replay, and EndCancellable after
 * it.
 */
#include "ui/MessageInfo.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/PlainText.h"

TMessageForm::TMessageForm(QWidget *parent) : QWidget(parent, Qt::Dialog) {
  setObjectName(QStringLiteral("MessageForm"));
  setWindowTitle(QStringLiteral("Initializing"));
  auto *layout = new QVBoxLayout(this);
  MessageLabel = new QLabel(QStringLiteral("Loading. Please wait..."), this);
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  vm::PlainLabel(MessageLabel);
  MessageLabel->setAlignment(Qt::AlignCenter);
  layout->addWidget(MessageLabel);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->hide();
  layout->addWidget(CancelBtn, 0, Qt::AlignHCenter);
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    FCancelRequested = true;
    CancelBtn->setEnabled(false);  // once is enough; the replay stops after its line
  });
  resize(260, 80);
  setEnabled(false);  // shows progress only; takes no input
}

// The whole form must be enabled again, since the constructor disabled it and a disabled parent
// leaves Cancel unclickable.
void TMessageForm::BeginCancellable() {
  FCancelRequested = false;
  CancelBtn->setEnabled(true);
  CancelBtn->show();
  setEnabled(true);
}

void TMessageForm::EndCancellable() {
  CancelBtn->hide();
  setEnabled(false);
}

TMessageForm::~TMessageForm() = default;
