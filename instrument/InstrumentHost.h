#pragma once
// TInstrumentHost: what the instrument asks of whoever runs it, in the middle
// of its work: the port's troubles, the manual pick, the instrument lost.
// The main window answers with its boxes; a program without windows answers
// with a policy of its own. Each question is asked inside the work that
// raised it, which waits for the answer (the event loop runs meanwhile).
#include <QString>
#include <QStringList>
#include <vector>

#include "instrument/core/SettingChanges.h"

class TInstrumentHost {
 public:
  virtual ~TInstrumentHost() = default;
  // The port could not be opened, or a reply did not come in time: `text`,
  // with the reason in `detail`. True: try again.
  virtual bool RetryPort(const QString &text, const QString &detail) = 0;
  // A plain notice about the port ("Port is in use -- operation aborted").
  virtual void PortNotice(const QString &text) = 0;
  // The manual pick: the ports that open now ("COM<n>", an address) and the
  // one to preselect. The entry chosen, or "" when the user cancelled.
  virtual QString PickPort(const QStringList &ports, const QString &current) = 0;
  // A reply did not come in time (the port is purged already): the host
  // restarts, ends the program or carries on.
  virtual void CommunicationLost() = 0;
  // The status poll found the port gone (an unplugged adapter).
  virtual void PortLost() = 0;
  // Start-up found no instrument (Start): true goes on in demonstration
  // mode; otherwise the host ends or restarts the program, or gives up.
  virtual bool NoInstrumentFound() { return false; }
  // While the instrument is looked for (TInstrument::AwaitReturn) the
  // host's question about the loss waits: the user's answer (a code of the
  // host's own, never 0), or 0 once the instrument came back (the host
  // ends its wait on InstrumentBack).
  virtual int WaitWhileAway() { return 0; }
  // The question is no longer needed (answered, or the readback after the
  // return has been asked for).
  virtual void CloseLossQuestion() {}
  // The instrument came back with other settings than the panel had before
  // the loss (`changes`: before and now). True: the panel's are sent again
  // ahead of the held edits. No one to ask: the instrument's are kept.
  virtual bool OfferPanelSettings(const std::vector<vm::SnapshotChange> &changes) {
    (void)changes;
    return false;
  }
};
