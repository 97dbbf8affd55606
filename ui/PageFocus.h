#pragma once
// The focus memory of a window's tab pages: which control had the focus on
// each page, so that coming back to a page puts the focus where the user
// left it.
#include <QList>
#include <QWidget>
#include <utility>
#include <vector>

class QTabWidget;

namespace vm {

// One tab widget and its memory: one entry per page, null for none.
using PageFocusMemory = std::pair<QTabWidget *, QList<QWidget *> *>;

// Page switches from the keyboard or the program give no click first, so the
// memories also follow the focus itself: each time the focus leaves a control
// of `window` that lies on a page, the control is noted for that page (a
// switch takes the focus away from the old page first). Nothing is noted
// while `*restoring` is set. The connection lives as long as `context`,
// which must go before the memories do.
void WatchPageFocus(QObject *context, QWidget *window, std::vector<PageFocusMemory> pages,
                    const bool *restoring);

// Notes the control of `window` that has the focus (or none) for `page`.
void RememberPageFocus(QWidget *window, QList<QWidget *> &memory, int page);

// Gives the focus back to the control noted for `page`. A control that has
// since been disabled or hidden cannot take it: the page's own choice stands.
// `*restoring` is set while the focus moves.
void RestorePageFocus(const QList<QWidget *> &memory, int page, bool *restoring);

}  // namespace vm
