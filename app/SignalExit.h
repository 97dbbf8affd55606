#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, kill, Ctrl+C in the starting
// terminal) end the panel the way "Exit" does, so the port is closed, its
// lock file removed and the log closed, instead of the process dying with
// them left behind.
//
// The handler itself only writes a byte to a socket pair (all a signal
// handler may safely do); the event loop reads it and calls the end. During
// an exchange that happens inside the reply wait, like any other event: the
// end only requests termination, and everything stays alive until the
// outermost loop has returned.
#include <QObject>
#include <functional>

class QSocketNotifier;

class TSignalExit : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; `end` runs on the event loop, once per signal
  // received (it must tolerate being asked more than once).
  explicit TSignalExit(std::function<void()> end, QObject *parent = nullptr);
  ~TSignalExit() override;
  bool Installed() const { return FNotifier != nullptr; }

 private:
  void Receive();
  std::function<void()> FEnd;
  QSocketNotifier *FNotifier = nullptr;
};
