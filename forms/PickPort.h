#pragma once
// TformPickPort: the modal "Select Serial Port" dialog of the manual pick,
// and the box through which the port asks its user to retry.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TformPickPort : public QDialog {
  Q_OBJECT
 public:
  explicit TformPickPort(QWidget *parent = nullptr);

  QPushButton *OKBtn = nullptr;
  QPushButton *CancelBtn = nullptr;
  QGroupBox *GroupBox1 = nullptr;
  QComboBox *listPorts = nullptr;  // entries "COM<n>" (and a server's address)
  // A serial-device server's address typed by the user ("rfc2217://HOST:PORT",
  // "socket://HOST:PORT"); when filled it is the choice.
  QLabel *labelAddress = nullptr;
  QLineEdit *editAddress = nullptr;

  // The picker while a pick runs, otherwise null.
  static TformPickPort *Current();
  // Runs the modal pick over `ports` with `current` preselected; the chosen
  // entry, or an empty text on Cancel.
  static QString PickFrom(QWidget *parent, const QStringList &ports, const QString &current);

 protected:
  void showEvent(QShowEvent *e) override;
};

namespace vm {
// The port's Abort/Retry question (an open error, a reply time-out): `text`
// with `detail` under it, in a warning box. True on Retry.
bool AskPortRetry(QWidget *parent, const QString &text, const QString &detail);
}  // namespace vm
