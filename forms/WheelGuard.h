#pragma once
// Drop-down lists that send a setting on every change must not change under
// a wheel turned only to scroll past them: Qt hands the wheel to the widget
// under the pointer, so a resting pointer would step the list and send each
// step to the instrument. A guarded control takes wheel steps only while it
// has keyboard focus; otherwise the wheel goes on to the widget beneath it.
class QWidget;

namespace forms {

// Also drops wheel focus from the control's policy, or the wheel itself
// would give it the focus it is checked for.
void TakeWheelOnlyWithFocus(QWidget *control);

}  // namespace forms
