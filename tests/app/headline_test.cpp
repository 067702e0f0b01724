// The start-up texts from the package base name, as a table.  Expected texts
// are code page 932 bytes (this file is compiled to code page 932).  The same
// names are started as packages in startup_test.cpp.
#include "app/headline.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using deziza::app::IsServerPackage;
using deziza::app::MakeHeadline;
using deziza::app::OsLine;

struct NameCase {
  const char* base_name;
  const char* headline;
  bool server;
};

const NameCase kNames[] = {
    {"atl24240415", "vevシステム更新2024【2024/04/15版】をインストールします", false},
    {"sym240415", "種目ファイル更新【2024/04/15版】をインストールします", false},
    {"sym240415srv", "種目ファイル更新【2024/04/15版】をインストールします", true},
    // Only lower-case prefixes make a headline.
    {"ATL24240415", "", false},
    {"Sym240415", "", false},
    {"", "", false},
    {"at", "", false},
    // Short names: the two-byte pieces are cut where the name ends.
    {"atl", "vevシステム更新20【20//版】をインストールします", false},
    {"atl2", "vevシステム更新202【20//版】をインストールします", false},
    {"atl242404", "vevシステム更新2024【2024/04/版】をインストールします", false},
    {"sym", "種目ファイル更新【20//版】をインストールします", false},
    {"sym24041", "種目ファイル更新【2024/04/1版】をインストールします", false},
    // Bytes past the pieces are not shown; the pieces are taken as they come.
    {"atl2424041599", "vevシステム更新2024【2024/04/15版】をインストールします", false},
    {"atl2424x415", "vevシステム更新2024【2024/x4/15版】をインストールします", false},
    // A double-byte character whose trail byte is 0x5C is copied whole when
    // it fills a piece.
    {"atl表24", "vevシステム更新20表【2024//版】をインストールします", false},
    // The server marker: the last three bytes (the whole name when shorter),
    // in any case.
    {"update_SRV", "", true},
    {"update_sRv", "", true},
    {"srv", "", true},
    {"SRV", "", true},
    {"sv", "", false},
    {"rv", "", false},
    {"atl24240415srvx", "vevシステム更新2024【2024/04/15版】をインストールします", false},
    {"srv.", "", false},
    {"ｓｒｖ", "", false},   // full-width letters are other characters
    {"xｓrv", "", false},    // the tail begins with a trail byte (0x93)
    {"アrv", "", false},     // ア is 83 41: its trail byte is no marker letter
    {"ピrv", "", true},      // ピ is 83 73: the last three bytes are "srv"
};

TEST(HeadlineTest, HeadlineAndServerMarkerFollowTheName) {
  for (const auto& c : kNames) {
    SCOPED_TRACE(c.base_name);
    EXPECT_EQ(MakeHeadline(c.base_name), c.headline);
    EXPECT_EQ(IsServerPackage(c.base_name), c.server);
  }
}

TEST(HeadlineTest, OsLineFollowsServerMarkerAndPlatformClass) {
  EXPECT_STREQ(OsLine(true, true), "OS:Windows Server 2003\r\n");
  EXPECT_STREQ(OsLine(true, false), "OS:Windows Server 2008 or Later\r\n");
  EXPECT_STREQ(OsLine(false, true), "OS:Windows XP\r\n");
  EXPECT_STREQ(OsLine(false, false), "OS:Windows Vista, 7 or Later\r\n");
}

}  // namespace
