#pragma once
// The window's side of each per-channel control array: which member of the
// window holds it and which handler its event calls. Row k binds row k of
// forms::kChannelArrayTable (name, kind and setting of the array), so the
// arrays are filled, connected and shown from these two tables alone.
#include <cstddef>
#include <tuple>
#include <utility>

#include "forms/ChannelControls.h"
#include "main/Main.h"

template <class T>
struct TChannelBinding {
  using Control = T;
  TControlArray<T> TMainForm::*array;
  void (TMainForm::*handler)(QObject *) = nullptr;  // none for a group box
};

inline constexpr auto kChannelBindings = std::tuple{
    TChannelBinding<QCheckBox>{&TMainForm::ChEnablebox, &TMainForm::SetChEnableState},
    TChannelBinding<TPlusSpinEdit>{&TMainForm::ChDelayAdj, &TMainForm::SetChannelDelay},
    TChannelBinding<TPlusSpinEdit>{&TMainForm::ChWidthAdj, &TMainForm::SetChannelWidth},
    TChannelBinding<QComboBox>{&TMainForm::ChModeSel, &TMainForm::SetChannelMode},
    TChannelBinding<TPlusSpinEdit>{&TMainForm::ChBurstAdj, &TMainForm::SetChannelBurst},
    TChannelBinding<TPlusSpinEdit>{&TMainForm::ChDutyOnAdj, &TMainForm::SetChannelDCOn},
    TChannelBinding<TPlusSpinEdit>{&TMainForm::ChDutyOffAdj, &TMainForm::SetChannelDCOff},
    TChannelBinding<TPlusSpinEdit>{&TMainForm::ChWaitCountAdj, &TMainForm::SetChannelWaitCount},
    TChannelBinding<QComboBox>{&TMainForm::ChOutputModeSel, &TMainForm::SetChannelOuputMode},
    TChannelBinding<QComboBox>{&TMainForm::ChPolaritySel, &TMainForm::SetChannelPolarity},
    TChannelBinding<TPlusSpinEdit>{&TMainForm::ChAmplitudeAdj, &TMainForm::SetChAmplitude},
    TChannelBinding<QListWidget>{&TMainForm::ChMuxSelect, &TMainForm::SetChannelMux},
    TChannelBinding<QComboBox>{&TMainForm::ChControlModeSel, &TMainForm::ChControlModeSel1Change},
    TChannelBinding<QComboBox>{&TMainForm::ChPhaseSyncSel, &TMainForm::ChPhaseSyncSel1Change},
    TChannelBinding<QComboBox>{&TMainForm::ChGateModeSel, &TMainForm::SetChannelGateMode},
    TChannelBinding<QComboBox>{&TMainForm::ChGateLogicSel, &TMainForm::ChGateLogicSel1Change},
    TChannelBinding<QComboBox>{&TMainForm::ChSyncSourceSel, &TMainForm::SetChannelSyncSource},
    TChannelBinding<QGroupBox>{&TMainForm::ChAmplitudeAdjGrp},
    TChannelBinding<QGroupBox>{&TMainForm::ChBurstCountGrp},
    TChannelBinding<QGroupBox>{&TMainForm::ChDutyOnGrp},
    TChannelBinding<QGroupBox>{&TMainForm::ChDutyOffGrp},
    TChannelBinding<QPushButton>{&TMainForm::ChReArmBtn, &TMainForm::ReArmChannel},
};
inline constexpr std::size_t kChannelBindingCount = std::tuple_size_v<decltype(kChannelBindings)>;
static_assert(kChannelBindingCount == forms::kChannelArrayTable.size(),
              "channel bindings: one row per row of forms::kChannelArrayTable");

// Calls f(k, row) for every row k of the binding, in the table's order.
template <class F>
void ForEachChannelBinding(F &&f) {
  [&]<std::size_t... K>(std::index_sequence<K...>) {
    (f(K, std::get<K>(kChannelBindings)), ...);
  }(std::make_index_sequence<kChannelBindingCount>{});
}
