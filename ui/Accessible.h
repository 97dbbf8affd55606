#pragma once
// What screen readers and GUI test tools learn of a window's controls: the
// name and description of each control, and the keyboard focus order.
#include <QComboBox>
#include <QString>

class QWidget;

namespace vm {

// A drop-down list whose accessible name is its name, not its current text
// (which Qt's own interface reports as the name on Linux, so that ten lists
// would all be called "Disabled"); its text is its value.
class TNamedComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit TNamedComboBox(QWidget *parent = nullptr);
};

// The control's accessible name and description. An empty description takes
// the control's hint (the "hint" property the window descriptions keep), or
// its group box's, or else the name. An editable list's text field gets the
// same name: it is where the focus lands.
void SetAccessibleText(QWidget *control, const QString &name, const QString &description = {});

// Chains the focusable controls inside `root` so that Tab follows the page:
// rows from top to bottom, each row from left to right. A row is every
// control whose top lies above the bottom of the row's topmost control, so
// controls of neighbouring boxes that sit side by side share a row. The
// pages of a tab control follow their tab bar, page by page, each ordered
// the same way. Safe to call again after controls or pages were added.
void OrderFocusByPage(QWidget *root);

}  // namespace vm
