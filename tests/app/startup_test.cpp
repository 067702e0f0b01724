// Start-up as the operator sees it: the package is copied under a file name,
// started, and its headline, OS line and process PATH are read back from the
// running installer.  Expected texts are code page 932 bytes (this file is
// compiled to code page 932).
#include <gtest/gtest.h>

#include <string>

#include "driver.hpp"

namespace drive = deziza::drive;

namespace {

constexpr const char* kModern = "OS:Windows Vista, 7 or Later\r\n";
constexpr const char* kModernServer = "OS:Windows Server 2008 or Later\r\n";
constexpr const char* kLegacy = "OS:Windows XP\r\n";
constexpr const char* kLegacyServer = "OS:Windows Server 2003\r\n";
constexpr const char* kModernRoot = "C:/Voriv32/pgm";
constexpr const char* kLegacyRoot = "C:/Program Files/$$$";

struct StartupCase {
  const char* base_name;
  const char* wine_version;  // "" for the prefix's own (Windows 7, major 6)
  const char* headline;
  const char* os_line;
  const char* path;
};

const StartupCase kCases[] = {
    {"atl24240415", "", "vevシステム更新2024【2024/04/15版】をインストールします", kModern, kModernRoot},
    {"atl24240415", "winxp64", "vevシステム更新2024【2024/04/15版】をインストールします", kLegacy,
     kLegacyRoot},
    {"sym240415srv", "winxp64", "種目ファイル更新【2024/04/15版】をインストールします", kLegacyServer,
     kLegacyRoot},
    {"sym240415", "", "種目ファイル更新【2024/04/15版】をインストールします", kModern, kModernRoot},
    // Only lower-case prefixes make a headline.
    {"ATL24240415", "", "", kModern, kModernRoot},
    {"Sym240415", "", "", kModern, kModernRoot},
    // Short names: the two-byte pieces are cut where the name ends.
    {"atl2", "", "vevシステム更新202【20//版】をインストールします", kModern, kModernRoot},
    {"atl", "", "vevシステム更新20【20//版】をインストールします", kModern, kModernRoot},
    {"sym24041", "", "種目ファイル更新【2024/04/1版】をインストールします", kModern, kModernRoot},
    // The bytes are taken as they come.
    {"atl2424x415", "", "vevシステム更新2024【2024/x4/15版】をインストールします", kModern, kModernRoot},
    // The server marker: the last three bytes, case-insensitive.
    {"update_SRV", "", "", kModernServer, kModernRoot},
    {"update_SRV", "winxp64", "", kLegacyServer, kLegacyRoot},
    {"srv", "", "", kModernServer, kModernRoot},
    {"sv", "", "", kModern, kModernRoot},
    {"atl24240415srvx", "", "vevシステム更新2024【2024/04/15版】をインストールします", kModern,
     kModernRoot},
    {"ｓｒｖ", "", "", kModern, kModernRoot},  // full-width: other characters
    // A double-byte character whose trail byte is 0x5C ("表") is no folder
    // separator; N(3) is that character.
    {"atl表24", "", "vevシステム更新20表【2024//版】をインストールします", kModern, kModernRoot},
};

TEST(StartupTest, HeadlineOsLineAndPathFollowTheFileName) {
  const std::string folder = drive::MakeScratchFolder("deziza-startup-");
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.base_name) + " / " + (*c.wine_version ? c.wine_version : "win7"));
    const std::string exe_name = std::string(c.base_name) + ".exe";
    // A folder per case: names differing in case only are one file on Windows.
    const std::string start = folder + "\\" + std::to_string(index++);
    drive::SetWineVersion(exe_name, c.wine_version);
    std::string exe = drive::CopyPackage(DEZIZA_EXE, start, exe_name);
    drive::Installer installer(exe, start);
    installer.WaitForDialog();
    EXPECT_EQ(installer.ControlText(1002), c.headline)
        << drive::Hex(installer.ControlText(1002));
    EXPECT_EQ(installer.ControlText(1001), c.os_line);
    EXPECT_EQ(installer.EnvironmentVariable("PATH").value_or("<unset>"), c.path);
    EXPECT_TRUE(installer.Close()) << "the installer did not close by itself";
    EXPECT_EQ(installer.ExitCode(), 0u);
    drive::SetWineVersion(exe_name, "");
  }
}

}  // namespace
