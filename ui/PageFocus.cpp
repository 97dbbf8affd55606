/*
 * Keeps, for each tab page, the control that last held the focus. WatchPageFocus notes each
 * control as the focus leaves it, RememberPageFocus notes the current one on demand, and
 * RestorePageFocus puts it back. The restoring flag is shared between them so that a restore's own
 * focus change is not recorded.
 */
#include "ui/PageFocus.h"

#include <QApplication>
#include <QTabWidget>

namespace vm {

namespace {
void Note(QList<QWidget *> &memory, int page, QWidget *w) {
  // Pages may be noted out of order, so the list grows with nulls: page 3 on an empty list gives
  // [null, null, null, w].
  if (memory.size() <= page) memory.resize(page + 1, nullptr);
  memory[page] = w;
}
}  // namespace

void WatchPageFocus(QObject *context, QWidget *window, std::vector<PageFocusMemory> pages,
                    const bool *restoring) {
  QObject::connect(qApp, &QApplication::focusChanged, context,
                   [window, pages = std::move(pages), restoring](QWidget *old, QWidget *) {
                     if (!old || old->window() != window || *restoring) return;
                     for (const auto &[pc, memory] : pages) {
                       if (!pc) continue;
                       for (int i = 0; i < pc->count(); ++i)
                         if (pc->widget(i)->isAncestorOf(old)) {
                           Note(*memory, i, old);
                           return;
                         }
                     }
                   });
}

void RememberPageFocus(QWidget *window, QList<QWidget *> &memory, int page) {
  if (page < 0) return;
  QWidget *focus = QApplication::focusWidget();
  Note(memory, page, focus && focus->window() == window ? focus : nullptr);
}

void RestorePageFocus(const QList<QWidget *> &memory, int page, bool *restoring) {
  if (page < 0 || page >= memory.size()) return;
  QWidget *w = memory[page];
  if (w && w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus) {
    *restoring = true;
    w->setFocus(Qt::OtherFocusReason);
    *restoring = false;
  }
}

}  // namespace vm
