// LoadSystemLibrary on POSIX: a driver library comes through the dynamic
// loader's search path only, never from the current directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/win32_api.h"
#include "tests/board/sim_board.h"
#include "tests/support/preloaded_library.h"

namespace {

constexpr const char* DriverLibraries[] = {"nvapi.dll", "atipdlxx.dll"};

// The export each driver library is first asked for.
const char* FirstExport(const std::string& library) {
  return library == "nvapi.dll" ? "nvapi_QueryInterface" : "ATIDL_GetMVPUStatus";
}

class SystemLibrary : public board_test::SimBoardTest, public testing::WithParamInterface<const char*> {};

TEST_P(SystemLibrary, ComesFromTheSearchPath) {
  LoadScenario("{}");
  HMODULE library = LoadSystemLibrary(GetParam());
  ASSERT_NE(library, nullptr);
  EXPECT_NE(GetProcAddress(library, FirstExport(GetParam())), nullptr);
  EXPECT_TRUE(FreeLibrary(library));
}

INSTANTIATE_TEST_SUITE_P(Drivers, SystemLibrary, testing::ValuesIn(DriverLibraries));

// Run with no stand-in on the loader's search path.
class AbsentSystemLibrary : public SystemLibrary {
protected:
  void SetUp() override {
    SystemLibrary::SetUp();
    LoadScenario("{}");
    ASSERT_FALSE(stand_ins::Findable(GetParam())) << "run with LD_LIBRARY_PATH empty";
    directory_ = std::filesystem::temp_directory_path() / ("rxflash-system-library-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory_);
    std::filesystem::create_symlink(std::filesystem::path(SIM_LIBS_DIR) / GetParam(), directory_ / GetParam());
  }

  void TearDown() override {
    std::filesystem::remove_all(directory_);
    SystemLibrary::TearDown();
  }

  std::filesystem::path directory_;
};

TEST_P(AbsentSystemLibrary, IsNotTakenFromTheCurrentDirectory) {
  board_test::CurrentDirectory here(directory_);
  EXPECT_EQ(LoadSystemLibrary(GetParam()), nullptr);
  // The copy itself loads when named by its path.
  HMODULE copy = LoadLibraryA((directory_ / GetParam()).c_str());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(GetProcAddress(copy, FirstExport(GetParam())), nullptr);
  EXPECT_TRUE(FreeLibrary(copy));
}

INSTANTIATE_TEST_SUITE_P(Absent, AbsentSystemLibrary, testing::ValuesIn(DriverLibraries));

} // namespace
