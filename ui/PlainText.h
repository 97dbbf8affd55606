#pragma once
// What the instrument, a file, the user's notes or the network sends is shown
// as written, never read as markup: a rich-text widget loads whatever an
// <img> names (any local file; a FIFO blocks the program for good) and lays
// out whatever else the text asks for.
//
// Every QLabel of the program shows plain text: each is made so when it is
// first polished (before it is sized or shown) by a filter installed with the
// application, so a new label cannot forget it. A label that is meant to show
// markup says so with setTextFormat(Qt::RichText) and must then be given only
// the program's own text. Tool tips are drawn by Qt's own label, which reads
// markup whenever Qt::mightBeRichText says so: they go through PlainToolTip.
#include <QString>

class QLabel;
class QWidget;

namespace vm {

// `label` shows its text as written. Returns it.
QLabel *PlainLabel(QLabel *label);
// Every label inside `w` (a message box's text and informative text) shows
// its text as written.
void PlainLabels(QWidget *w);
// The tool tip that shows `text` as written: `text` itself unless Qt would
// take it for markup, else the same text with its markup escaped.
QString PlainToolTip(const QString &text);

}  // namespace vm
