#pragma once
// A bare port answered with the window's boxes, as the main window answers
// its instrument's port: the Abort/Retry box, the notice, the pick.
#include <QWidget>

#include "forms/PickPort.h"
#include "serial/VMComPort.h"
#include "ui/Dialogs.h"

inline QWidget *PortBoxParent(QObject *owner) {
  for (QObject *o = owner; o; o = o->parent())
    if (o->isWidgetType()) return static_cast<QWidget *>(o);
  return nullptr;
}

inline void InstallPortDialogs(TVMComPort &port) {
  port.SetUserAnswers(
      [](QObject *owner, const TPortQuestion &q) {
        if (q.Kind == TPortQuestion::pqNotice) {
          vm::ShowInfo(PortBoxParent(owner), q.Text);
          return false;
        }
        return vm::AskPortRetry(PortBoxParent(owner), q.Text, q.Detail);
      },
      [](QObject *owner, const QStringList &ports, const QString &current) {
        return TformPickPort::PickFrom(PortBoxParent(owner), ports, current);
      });
}
