/*
 * Runs a modal port pick and the Abort/Retry warning. PickFrom builds a fresh TformPickPort, fills
 * its list and address field, records it as the current picker while exec() runs, and reads the
 * answer back from the dialog's own widgets. A typed address is preferred over the list, and the
 * list's text-change handler keeps the two consistent. AskPortRetry wraps the shared message box.
 */
#include "forms/PickPort.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <memory>

#include "serial/core/Transport.h"
#include "ui/Dialogs.h"

namespace {

// Function-local static QPointer: it becomes null by itself once the recorded dialog is destroyed,
// so Current() never hands out a dangling picker.
QPointer<TformPickPort> &CurrentPicker() {
  static QPointer<TformPickPort> p;
  return p;
}

}  // namespace

TformPickPort::TformPickPort(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("formPickPort"));
  setWindowTitle(QStringLiteral("Select Serial Port"));
  setModal(true);
  setFixedSize(240, 136);  // the address row sits under the original controls

  QFont bold(QStringLiteral("MS Sans Serif"));
  bold.setPixelSize(11);
  bold.setBold(true);
  setFont(bold);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Qt::black);
  pal.setColor(QPalette::ButtonText, Qt::black);
  setPalette(pal);

  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setGeometry(149, 14, 77, 27);
  OKBtn->setDefault(true);

  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setGeometry(149, 46, 77, 27);

  GroupBox1 = new QGroupBox(QStringLiteral("Serial Port"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 8, 130, 67);
  QFont regular(QStringLiteral("MS Sans Serif"));
  regular.setPixelSize(13);
  GroupBox1->setFont(regular);

  listPorts = new QComboBox(GroupBox1);  // selection only, no typing
  listPorts->setObjectName(QStringLiteral("listPorts"));
  listPorts->setEditable(false);
  listPorts->setGeometry(11, 25, 108, 24);

  labelAddress = new QLabel(QStringLiteral("Server address:"), this);
  labelAddress->setObjectName(QStringLiteral("labelAddress"));
  labelAddress->setGeometry(8, 82, 218, 16);
  labelAddress->setFont(regular);
  editAddress = new QLineEdit(this);
  editAddress->setObjectName(QStringLiteral("editAddress"));
  editAddress->setGeometry(8, 101, 218, 24);
  editAddress->setFont(regular);
  editAddress->setPlaceholderText(QStringLiteral("rfc2217://host:port"));
  // Choosing a listed port replaces a typed address; a listed address shows in full.
  connect(listPorts, &QComboBox::currentTextChanged, this, [this](const QString &text) {
    editAddress->setText(vm::serial::IsAddress(text.toStdString()) ? text : QString());
  });

  setTabOrder(OKBtn, CancelBtn);
  setTabOrder(CancelBtn, listPorts);
  setTabOrder(listPorts, editAddress);

  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TformPickPort::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  // screen() can be null, hence the primary screen as fallback; the frame rectangle is centred so
  // the title bar is included.
  if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(s->availableGeometry().center());
    move(r.topLeft());
  }
  OKBtn->setFocus(Qt::OtherFocusReason);
}

TformPickPort *TformPickPort::Current() { return CurrentPicker().data(); }

QString TformPickPort::PickFrom(QWidget *parent, const QStringList &ports, const QString &current) {
  auto dlg = std::make_unique<TformPickPort>(parent);
  // Watches the dialog during exec(): if the parent is destroyed meanwhile, the dialog goes with
  // it.
  QPointer<TformPickPort> guard(dlg.get());
  dlg->listPorts->addItems(ports);
  dlg->listPorts->setCurrentIndex(dlg->listPorts->findText(current));
  if (vm::serial::IsAddress(current.toStdString())) dlg->editAddress->setText(current);
  CurrentPicker() = dlg.get();
  const int answer = dlg->exec();
  if (!guard) {  // destroyed with its parent while it was open
    // The parent already deleted the dialog; releasing keeps the unique_ptr from deleting it a
    // second time.
    dlg.release();
    return {};
  }
  CurrentPicker() = nullptr;
  if (answer != QDialog::Accepted) return {};
  // Precedence: a non-blank typed address wins, then the selected list entry, else empty.
  if (const QString typed = dlg->editAddress->text().trimmed(); !typed.isEmpty()) return typed;
  if (dlg->listPorts->currentIndex() < 0) return {};
  return dlg->listPorts->currentText();
}

namespace vm {

bool AskPortRetry(QWidget *parent, const QString &text, const QString &detail) {
  MessageRequest req;
  req.icon = QMessageBox::Warning;
  req.title = QStringLiteral("Warning");
  req.text = text;
  req.informativeText = detail;
  req.buttons = QMessageBox::Abort | QMessageBox::Retry;
  // Closing the box or choosing Abort both yield false.
  return ShowMessage(parent, req) == QMessageBox::Retry;
}

}  // namespace vm
