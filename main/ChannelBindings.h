#pragma once
// The window's side of the channel page table (forms::kChannelArrayTable):
// the rows whose edit is more than storing the control's value name their
// own handler here; every other row that shows a setting is edited by
// TMainForm::PlainChannelEdit. Everything else (which control, where, how it
// looks, which setting, which event) is the page table's.
#include <cstddef>
#include <utility>

#include "forms/ChannelControls.h"
#include "main/Main.h"

struct TChannelHandler {
  std::size_t row;  // in forms::kChannelArrayTable
  TMainForm::ListHandler handler;
};

inline constexpr TChannelHandler kChannelHandlers[] = {
    {forms::RowOf("ChDelayAdj"), &TMainForm::SetChannelDelay},
    {forms::RowOf("ChWidthAdj"), &TMainForm::SetChannelWidth},
    {forms::RowOf("ChModeSel"), &TMainForm::SetChannelMode},
    {forms::RowOf("ChOutputModeSel"), &TMainForm::SetChannelOuputMode},
    {forms::RowOf("ChMuxSelect"), &TMainForm::SetChannelMux},
    {forms::RowOf("ChControlModeSel"), &TMainForm::ChControlModeSel1Change},
    {forms::RowOf("ChPhaseSyncSel"), &TMainForm::ChPhaseSyncSel1Change},
    {forms::RowOf("ChSyncSourceSel"), &TMainForm::SetChannelSyncSource},
    {forms::RowOf("ChReArmBtn"), &TMainForm::ReArmChannel},
};

// The handler of row k of the page table: its own, else the plain edit for
// a row that shows a setting, else none.
constexpr TMainForm::ListHandler ChannelHandler(std::size_t k) {
  for (const TChannelHandler &h : kChannelHandlers)
    if (h.row == k) return h.handler;
  return forms::kChannelArrayTable[k].setting ? &TMainForm::PlainChannelEdit : nullptr;
}

// Every row that is no setting has a handler of its own. (Rows are compared,
// not handlers: a member pointer's test against null is no constant
// expression under the undefined-behaviour sanitizer.)
constexpr bool EveryRowHandled() {
  for (std::size_t k = 0; k < forms::kChannelRows; ++k) {
    if (forms::kChannelArrayTable[k].setting) continue;
    bool own = false;
    for (const TChannelHandler &h : kChannelHandlers) own = own || h.row == k;
    if (!own) return false;
  }
  return true;
}
static_assert(EveryRowHandled(), "channel page: a control without a handler");
