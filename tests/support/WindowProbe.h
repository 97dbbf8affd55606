#pragma once
// A read-only view of the main window and its instrument for the end-to-end
// driver. Off unless the environment variable VM5200_PROBE_DIR names a
// folder: then, whenever the file "request" appears there, the window writes
// "window.txt" (every named control's place on the screen, every value the
// controls show, the instrument's caches and queue, and the timing diagram's
// rows once its window exists) and removes the request.
// Nothing is ever changed. Built only into the end-to-end tests' copy of the
// program (target VM5200_GUI_probe, build/probe/VM5200_GUI), never into the
// product.
class TInstrument;
class TMainForm;

void InstallWindowProbe(TMainForm &w, const TInstrument &instrument);
