// Loads and unloads of the stand-ins, and calls of exports never to be called.
#include <cstring>

#include "sim/board.h"
#include "sim/board_model.h"

namespace sim::model {

namespace {

// The tool frees the register library when a command is done with it; the
// driver libraries stay loaded until the process ends.
constexpr char RegisterLibrary[] = "KAV.DLL";

} // namespace

void LibraryLoaded(const char* lib) {
  TheBoard().Record({{"call", "library_loaded"}, {"lib", lib}, {"exiting", ProcessExiting()}});
}

void LibraryUnloaded(const char* lib) {
  Board& board = TheBoard();
  nlohmann::json entry = {{"call", "library_unloaded"}, {"lib", lib}, {"exiting", ProcessExiting()}};
  if (std::strcmp(lib, RegisterLibrary) == 0) {
    // The mapping lives in the library: a new load starts unmapped.
    board.MappedChip.reset();
    board.ChipInfo = nullptr;
    board.ChipsFound = 0;
  } else if (!ProcessExiting()) {
    Board::MarkAnomaly(entry, "early_unload");
  }
  board.Record(std::move(entry));
}

void LibraryLeftLoaded(const char* lib) {
  nlohmann::json entry = {{"call", "library_left_loaded"}, {"lib", lib}};
  if (std::strcmp(lib, RegisterLibrary) == 0) {
    // The tool's end-of-process release should have freed it while exit ran
    // the handlers, before the process's end unmaps what is left.
    Board::MarkAnomaly(entry, "never_freed");
  }
  TheBoard().Record(std::move(entry));
}

void UncalledExport(const char* lib, const char* name) {
  nlohmann::json entry = {{"call", "uncalled_export"}, {"lib", lib}, {"name", name}};
  Board::MarkAnomaly(entry, "uncalled_export");
  TheBoard().Record(std::move(entry));
}

} // namespace sim::model
