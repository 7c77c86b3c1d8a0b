// What every stand-in library shares: tracing its own load and unload under
// its file name, and the exports the tool binds but must never call.
#pragma once

#include "sim/board_model.h"

// Names this stand-in; put once at namespace scope of its source.
#define SIM_STANDIN(fileName)                                                                                          \
  namespace {                                                                                                          \
  constexpr char StandinFile[] = fileName;                                                                             \
  SIM_ON_LOAD void StandinLoaded() {                                                                                   \
    sim::model::LibraryLoaded(StandinFile);                                                                            \
  }                                                                                                                    \
  SIM_ON_UNLOAD void StandinUnloaded() {                                                                               \
    sim::model::LibraryUnloaded(StandinFile);                                                                          \
  }                                                                                                                    \
  }

// An export that is bound by name and never called; a call is traced.
#define SIM_UNCALLED(name)                                                                                             \
  SIM_EXPORT void name() {                                                                                             \
    sim::model::UncalledExport(StandinFile, #name);                                                                    \
  }
